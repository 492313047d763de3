#include "engine/cert/CatalogProcessor.h"

#include <new>
#include <string_view>

#include "cx/log/Logger.h"
#include "engine/cert/CatalogReadAhead.h"
#include "engine/cert/CertStatusCodes.h"
#include "engine/db/DBModule.h"
#include "engine/db/DBStatusCodes.h"
#include "engine/support/EngineLog.h"
#include "engine/support/FileSystemHelper.h"
#include "engine/support/HandleGuard.h"
#include "engine/support/PathText.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/System.h"

namespace {

constexpr const char* kChannel = "SPD";
// Synchronise and read attributes: identity queries need no data access.
constexpr Platform::DWORD kIdentityAccess = Platform::SYNCHRONIZE | Platform::FILE_READ_ATTRIBUTES;
constexpr std::u16string_view kGuidFolderPattern = u"{????????????????????????????????????}";
// Catalogs read ahead of the store; their decoded members wait in memory.
constexpr std::size_t kMaxReadAhead = 16;

bool IsDirectory(const Platform::WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & Platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The log says what failed; the caller decides whether the run can go on.
void LogStoreFailure(const char* operation, const CX::Status& status)
{
    if (status.IsError())
        EngineLog::Write(CX::Log::LevelError, kChannel, "{1} failed with error code {2}, msg '{3}'", operation,
                         status.code, status.message);
}

// The system directory at whatever length it has: its size is asked for first.
bool ReadSystemDirectory(CX::WString& directory)
{
    Platform::UINT needed = Platform::GetSystemDirectoryW(nullptr, 0);
    if (needed == 0) return false;
    directory.assign(needed, u'\0');
    Platform::UINT length = Platform::GetSystemDirectoryW(directory.data(), needed);
    if (length == 0 || length >= needed) return false;
    directory.resize(length);
    return true;
}

}  // namespace

CX::Status CatalogProcessor::Init(TQ::DBModule* dbModule, const char16_t* catalogsDirectory)
{
    CX::Util::Timer totalTimer;
    CX::Util::Timer phaseTimer;
    CX::Log::Logger& logger = CX::Log::Logger::Instance();

    dbModule_ = dbModule;
    readBuffer_.reset(new (std::nothrow) CX::Util::DynMemPool(0));
    if (!readBuffer_) return CX::Status::FromText(CX::StatusCode::OutOfMemory, "Error create DynMemPool");

    (void)phaseTimer.Restart();  // timings only: a counter that cannot be read gives 0
    CX::Status status = dbModule_->BeginProcessCatFiles();
    LogStoreFailure("BeginProcessCatFiles", status);
    // Switched off, the store refuses every call and the run goes on without catalogs.
    if (status.IsError() && status.code != TQ::DBStatusCode::CatalogsDisabled) return Fail(status, false, true);
    if (logger.IsEnabled(CX::Log::LevelInfo))
        EngineLog::Write(CX::Log::LevelInfo, kChannel, "BeginProcessCatFiles {1:.5}", phaseTimer.ElapsedSeconds());

    if (catalogsDirectory != nullptr) {
        status = ProcessRoot(CX::ToWString(catalogsDirectory), false);
    } else {
        CX::WString systemDirectory;
        if (!ReadSystemDirectory(systemDirectory))
            return Fail(CX::Status::FromFormat(CX::StatusCode::NotFound, "GetSystemDirectoryW error {1}",
                                               Platform::GetLastError()),
                        true);
        CX::WString catalogRoot = PathText::Join(systemDirectory, u"CatRoot");
        catalogRoot.push_back(Platform::kPathSeparator);
        status = ProcessRoot(catalogRoot, true);
    }
    if (status.IsError()) return Fail(status, true);

    if (logger.IsEnabled(CX::Log::LevelInfo))
        EngineLog::Write(CX::Log::LevelInfo, kChannel,
                         "ProcessCatFiles CatQueryInfo:{1:.5} DB:{2:.5} CatRead:{3:.5} Enum:{4:.5}", catalogQueryTime_,
                         databaseTime_, catalogReadTime_, enumerationTime_);

    (void)phaseTimer.Restart();  // timings only: a counter that cannot be read gives 0
    status = dbModule_->EndProcessCatFiles();
    LogStoreFailure("EndProcessCatFiles", status);
    // A run that could not be stored is rolled back by the store; its lookups would answer from
    // the catalogs of an earlier run.
    if (status.IsError() && status.code != TQ::DBStatusCode::CatalogsDisabled) return Fail(status, false, true);
    if (logger.IsEnabled(CX::Log::LevelInfo))
        EngineLog::Write(CX::Log::LevelInfo, kChannel, "EndProcessCatFiles {1:.5}", phaseTimer.ElapsedSeconds());

    readBuffer_.reset();
    if (logger.IsEnabled(CX::Log::LevelInfo))
        EngineLog::Write(CX::Log::LevelInfo, kChannel, "Init {1:.5}", totalTimer.ElapsedSeconds());
    return CX::Status::Ok();
}

CX::Status CatalogProcessor::Fail(const CX::Status& status, bool abandonRun, bool storeFault)
{
    storeFailed_ = storeFault;
    // Nothing of the run is stored: the store keeps what the last finished run left.
    if (abandonRun) dbModule_->AbandonProcessCatFiles();
    readBuffer_.reset();
    runFailure_ = status;
    return status;
}

CX::Status CatalogProcessor::ProcessRoot(const CX::WString& root, bool systemRoot)
{
    CX::Util::Timer phaseTimer;
    TQ::FileSystemHelper& helper = TQ::FileSystemHelper::Instance();

    CX::WString volumeName;
    CX::Status status = helper.GetVolumeName(root.c_str(), volumeName);
    if (status.IsError()) return status;

    std::uint64_t journal = 0;
    {
        HandleGuard volume(helper.OpenVolume(root.c_str()));
        if (volume.Get() == nullptr)
            return CX::Status::FromFormat(CertStatusCode::OpenFailed, "Open drive for {1}", root);
        status = helper.GetUsnJournalId(volume.Get(), journal);
    }
    if (status.IsError()) return status;
    const auto journalId = static_cast<std::int64_t>(journal);

    if (!systemRoot) return ProcessDirectory(root, volumeName, journalId);

    CX::Log::Logger& logger = CX::Log::Logger::Instance();
    if (logger.IsEnabled(CX::Log::LevelInfo))
        EngineLog::Write(CX::Log::LevelInfo, kChannel, "Get drive info {1:.5}", phaseTimer.ElapsedSeconds());

    CX::WString pattern = PathText::Join(root, kGuidFolderPattern);
    (void)enumerationTimer_.Restart();  // timings only: a counter that cannot be read gives 0
    Platform::WIN32_FIND_DATAW entry{};
    FindGuard search(Platform::FindFirstFileW(pattern.c_str(), &entry));
    if (!search.Valid()) {
        // A system without a catalog root, or with no catalog folder in it, has no catalogs.
        const Platform::DWORD error = Platform::GetLastError();
        if (error == Platform::ERROR_FILE_NOT_FOUND || error == Platform::ERROR_PATH_NOT_FOUND) return CX::Status::Ok();
        return FolderUnreadable(root, error);
    }
    do {
        if (!IsDirectory(entry)) continue;
        enumerationTime_ += enumerationTimer_.ElapsedSeconds();
        status = ProcessDirectory(PathText::Join(root, entry.cFileName), volumeName, journalId);
        if (status.IsError()) return status;
        (void)enumerationTimer_.Restart();  // timings only: a counter that cannot be read gives 0
    } while (Platform::FindNextFileW(search.Get(), &entry));
    const Platform::DWORD endError = Platform::GetLastError();
    if (endError != Platform::ERROR_NO_MORE_FILES) return FolderUnreadable(root, endError);
    return CX::Status::Ok();
}

CX::Status CatalogProcessor::ProcessDirectory(const CX::WString& directory, const CX::WString& volumeName,
                                              std::int64_t journalId)
{
    CX::WString pattern = PathText::Join(directory, u"*.cat");
    (void)enumerationTimer_.Restart();  // timings only: a counter that cannot be read gives 0
    Platform::WIN32_FIND_DATAW entry{};
    FindGuard search(Platform::FindFirstFileW(pattern.c_str(), &entry));
    if (!search.Valid()) {
        // A folder without catalogs empties the store; one that cannot be read must not.
        const Platform::DWORD error = Platform::GetLastError();
        if (error == Platform::ERROR_FILE_NOT_FOUND) return CX::Status::Ok();
        return FolderUnreadable(directory, error);
    }
    // Catalogs are registered with the store here as they are found; the new ones are read and
    // decoded on a second thread, and their members stored from this one. Each is opened by its
    // name from the folder's handle, which spares walking the whole path again per catalog.
    TQ::FileSystemHelper& helper = TQ::FileSystemHelper::Instance();
    HandleGuard folder(helper.CanOpenBelow() ? TQ::FileSystemHelper::OpenDirectory(directory.c_str()) : nullptr);
    CatalogReadAhead readAhead(readBuffer_.get());
    const bool readingAhead = readAhead.Start();
    do {
        if (IsDirectory(entry)) continue;
        enumerationTime_ += enumerationTimer_.ElapsedSeconds();
        CX::WString path = PathText::Join(directory, entry.cFileName);
        if (!readingAhead) {
            // As on the read-ahead path, a catalog that cannot be registered or read is skipped.
            (void)ProcessCatalogFile(path, volumeName, journalId);
        } else if (RegisterCatalogFile(path, volumeName, journalId, folder.Get(), entry.cFileName,
                                       TQ::UnchangedStatus::CodeOnly)
                       .IsOk()) {
            readAhead.Submit(path);
            StoreReadCatalogs(readAhead, kMaxReadAhead);
        }
        (void)enumerationTimer_.Restart();  // timings only: a counter that cannot be read gives 0
    } while (Platform::FindNextFileW(search.Get(), &entry));
    const Platform::DWORD endError = Platform::GetLastError();
    StoreReadCatalogs(readAhead, 0);
    if (endError != Platform::ERROR_NO_MORE_FILES) return FolderUnreadable(directory, endError);
    return CX::Status::Ok();
}

CX::Status CatalogProcessor::FolderUnreadable(const CX::WString& folder, Platform::DWORD error)
{
    return CX::Status::FromFormat(CertStatusCode::OpenFailed,
                                  "Cannot read the catalog folder {1}, error {2}: name a folder that exists and can be "
                                  "read; the catalog store is left as it was",
                                  folder, error);
}

void CatalogProcessor::Unregister(const CX::WString& path)
{
    // Taken back, the catalog is read again on the next run instead of standing in the store
    // with no or only some of its members.
    LogStoreFailure("Unregistering a catalog", dbModule_->RemoveCatalog(path.c_str()));
}

void CatalogProcessor::StoreReadCatalogs(CatalogReadAhead& readAhead, std::size_t keepPending)
{
    while (std::unique_ptr<CatalogReadAhead::Catalog> catalog = readAhead.Take(readAhead.Pending() > keepPending)) {
        if (catalog->status.IsError()) {
            Unregister(catalog->path);
            continue;
        }
        CX::Util::Timer timer;
        StoreMembers(catalog->path, catalog->members);
        catalogReadTime_ += catalog->seconds + timer.ElapsedSeconds();
    }
}

CX::Status CatalogProcessor::ProcessCatalogFile(const CX::WString& path, const CX::WString& volumeName,
                                                std::int64_t journalId)
{
    CX::Status status = RegisterCatalogFile(path, volumeName, journalId);
    if (status.IsError()) return status;  // 33: stored unchanged, nothing to read

    CX::Util::Timer timer;
    status = ReadCatalogMembers(path);
    if (status.IsOk()) catalogReadTime_ += timer.ElapsedSeconds();
    return status;
}

CX::Status CatalogProcessor::RegisterCatalogFile(const CX::WString& path, const CX::WString& volumeName,
                                                 std::int64_t journalId, Platform::HANDLE folder, const char16_t* name,
                                                 TQ::UnchangedStatus unchanged)
{
    CX::Util::Timer timer;
    std::uint64_t fileId = 0;
    std::uint64_t usn = 0;
    Platform::HANDLE opened =
        folder && name ? TQ::FileSystemHelper::Instance().OpenBelow(folder, name, kIdentityAccess) : nullptr;
    // Where an open below the folder's handle is refused, the whole path may still reach the catalog.
    if (opened == nullptr) opened = TQ::FileSystemHelper::OpenFile(path.c_str(), kIdentityAccess);
    HandleGuard file(opened);
    if (file.Get() == nullptr) return CX::Status::FromFormat(CertStatusCode::OpenFailed, "Open file {1}", path);

    CX::Status status = TQ::FileSystemHelper::GetFileIdAndUsn(path.c_str(), file.Get(), fileId, usn);
    if (status.IsError()) return status;
    catalogQueryTime_ += timer.ElapsedSeconds();

    (void)timer.Restart();  // timings only: a counter that cannot be read gives 0
    status = dbModule_->AddCatalog(volumeName.c_str(), journalId, static_cast<std::int64_t>(fileId),
                                   static_cast<std::int64_t>(usn), path.c_str(), unchanged);
    databaseTime_ += timer.ElapsedSeconds();
    return status;
}

CX::Status CatalogProcessor::ReadCatalogMembers(const CX::WString& path)
{
    // Outside Init (a direct call) there is no shared buffer to reuse.
    CX::Util::DynMemPool ownBuffer(0);
    CatalogMembers members;
    CX::Status status = members.Read(path, readBuffer_ ? *readBuffer_ : ownBuffer);
    if (status.IsOk())
        StoreMembers(path, members);
    else
        Unregister(path);
    return status;
}

void CatalogProcessor::StoreMembers(const CX::WString& path, const CatalogMembers& members)
{
    const std::vector<TQ::CatalogHash>& hashes = members.Hashes();
    CX::Status status =
        dbModule_->AddCatalogHashes(path.c_str(), hashes.data(), static_cast<std::uint32_t>(hashes.size()));
    if (status.IsError()) {
        EngineLog::Write(CX::Log::LevelError, kChannel,
                         "Storing the members of {1} failed with error code {2}, msg '{3}'", path, status.code,
                         status.message);
        Unregister(path);
    }
}

CX::Status CatalogProcessor::GetCatalogByHash(const std::uint8_t* hash, std::uint32_t length, CX::WString& catalogPath)
{
    // After a run that could not be stored, the store holds another run's catalogs.
    if (runFailure_.IsError()) return runFailure_;
    return dbModule_->GetCatalogByHash(hash, length, catalogPath);
}
