#include "engine/cert/CatalogProcessor.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <new>
#include <string_view>

#include "cx/log/Logger.h"
#include "engine/cert/CertStatusCodes.h"
#include "engine/cert/FileSystemHelper.h"
#include "engine/cert/PathText.h"
#include "engine/db/DBModule.h"
#include "engine/db/DBStatusCodes.h"
#include "platform/Crypt.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/System.h"

namespace {

constexpr const char* kChannel = "SPD";
constexpr Platform::DWORD kShareAll = Platform::FILE_SHARE_READ | Platform::FILE_SHARE_WRITE | Platform::FILE_SHARE_DELETE;
// Synchronise and read attributes: identity queries need no data access.
constexpr Platform::DWORD kIdentityAccess = Platform::SYNCHRONIZE | Platform::FILE_READ_ATTRIBUTES;
constexpr std::u16string_view kGuidFolderPattern = u"{????????????????????????????????????}";

class HandleGuard {
public:
    // An invalid handle is held as none, so that one test covers both ways of failing.
    explicit HandleGuard(Platform::HANDLE handle = nullptr)
        : handle_(handle == Platform::INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    ~HandleGuard() { Reset(); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    Platform::HANDLE Get() const { return handle_; }
    void Reset()
    {
        if (handle_ != nullptr) Platform::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    Platform::HANDLE handle_;
};

class FindGuard {
public:
    explicit FindGuard(Platform::HANDLE handle) : handle_(handle) {}
    ~FindGuard()
    {
        if (Valid()) Platform::FindClose(handle_);
    }
    FindGuard(const FindGuard&) = delete;
    FindGuard& operator=(const FindGuard&) = delete;
    bool Valid() const { return handle_ != Platform::INVALID_HANDLE_VALUE && handle_ != nullptr; }
    Platform::HANDLE Get() const { return handle_; }

private:
    Platform::HANDLE handle_;
};

class TrustListGuard {
public:
    explicit TrustListGuard(const Platform::CTL_CONTEXT* context) : context_(context) {}
    ~TrustListGuard()
    {
        if (context_ != nullptr) Platform::CertFreeCTLContext(context_);
    }
    TrustListGuard(const TrustListGuard&) = delete;
    TrustListGuard& operator=(const TrustListGuard&) = delete;
    const Platform::CTL_CONTEXT* Get() const { return context_; }

private:
    const Platform::CTL_CONTEXT* context_;
};

struct Member {
    std::uint32_t offset;
    std::uint32_t length;
};

bool IsDirectory(const Platform::WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & Platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int HexDigitValue(std::uint8_t low, std::uint8_t high)
{
    if (high != 0) return -1;
    if (low >= '0' && low <= '9') return low - '0';
    if (low >= 'A' && low <= 'F') return low - 'A' + 10;
    if (low >= 'a' && low <= 'f') return low - 'a' + 10;
    return -1;
}

// The text form holds two UTF-16 hexadecimal digits per hash byte (four bytes), possibly followed by
// a NUL that the rounding drops. Identifiers with other characters give no hash.
bool DecodeHexMember(const Platform::BYTE* identifier, Platform::DWORD size, std::uint8_t* hash, std::uint32_t& length)
{
    length = size / 4;
    for (std::uint32_t i = 0; i < length; ++i) {
        const Platform::BYTE* unit = identifier + 4 * i;
        int high = HexDigitValue(unit[0], unit[1]);
        int low = HexDigitValue(unit[2], unit[3]);
        if (high < 0 || low < 0) return false;
        hash[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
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

    phaseTimer.Restart();
    dbModule_->BeginProcessCatFiles();
    if (logger.IsEnabled(CX::Log::LevelInfo))
        logger.LogInfo(kChannel, "BeginProcessCatFiles {1:.5}", phaseTimer.ElapsedSeconds());

    CX::Status status;
    if (catalogsDirectory != nullptr) {
        status = ProcessRoot(CX::ToWString(catalogsDirectory), false);
    } else {
        char16_t systemDirectory[260] = {};
        if (Platform::GetSystemDirectoryW(systemDirectory, 260) == 0) {
            readBuffer_.reset();
            return CX::Status::FromFormat(CX::StatusCode::NotFound, "GetSystemDirectoryW error {1}",
                                          Platform::GetLastError());
        }
        CX::WString catalogRoot = PathText::Join(systemDirectory, u"CatRoot");
        catalogRoot.push_back(Platform::kPathSeparator);
        status = ProcessRoot(catalogRoot, true);
    }
    if (status.IsError()) {
        // The run stays unfinished: its transaction is never committed and the store keeps its old contents.
        readBuffer_.reset();
        return status;
    }

    if (logger.IsEnabled(CX::Log::LevelInfo))
        logger.LogInfo(kChannel, "ProcessCatFiles CatQueryInfo:{1:.5} DB:{2:.5} CatRead:{3:.5} Enum:{4:.5}",
                       catalogQueryTime_, databaseTime_, catalogReadTime_, enumerationTime_);

    phaseTimer.Restart();
    dbModule_->EndProcessCatFiles();
    if (logger.IsEnabled(CX::Log::LevelInfo))
        logger.LogInfo(kChannel, "EndProcessCatFiles {1:.5}", phaseTimer.ElapsedSeconds());

    readBuffer_.reset();
    if (logger.IsEnabled(CX::Log::LevelInfo)) logger.LogInfo(kChannel, "Init {1:.5}", totalTimer.ElapsedSeconds());
    return CX::Status::Ok();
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
        if (volume.Get() == nullptr) return CX::Status::FromFormat(CertStatusCode::OpenFailed, "Open drive for {1}", root);
        status = helper.GetUsnJournalId(volume.Get(), journal);
    }
    if (status.IsError()) return status;
    const auto journalId = static_cast<std::int64_t>(journal);

    if (!systemRoot) {
        ProcessDirectory(root, volumeName, journalId);
        return CX::Status::Ok();
    }

    CX::Log::Logger& logger = CX::Log::Logger::Instance();
    if (logger.IsEnabled(CX::Log::LevelInfo))
        logger.LogInfo(kChannel, "Get drive info {1:.5}", phaseTimer.ElapsedSeconds());

    CX::WString pattern = PathText::Join(root, kGuidFolderPattern);
    enumerationTimer_.Restart();
    Platform::WIN32_FIND_DATAW entry{};
    FindGuard search(Platform::FindFirstFileW(pattern.c_str(), &entry));
    if (!search.Valid()) return CX::Status::Ok();
    do {
        if (!IsDirectory(entry)) continue;
        enumerationTime_ += enumerationTimer_.ElapsedSeconds();
        ProcessDirectory(PathText::Join(root, entry.cFileName), volumeName, journalId);
        enumerationTimer_.Restart();
    } while (Platform::FindNextFileW(search.Get(), &entry));
    return CX::Status::Ok();
}

void CatalogProcessor::ProcessDirectory(const CX::WString& directory, const CX::WString& volumeName,
                                        std::int64_t journalId)
{
    CX::WString pattern = PathText::Join(directory, u"*.cat");
    enumerationTimer_.Restart();
    Platform::WIN32_FIND_DATAW entry{};
    FindGuard search(Platform::FindFirstFileW(pattern.c_str(), &entry));
    if (!search.Valid()) return;
    do {
        if (IsDirectory(entry)) continue;
        enumerationTime_ += enumerationTimer_.ElapsedSeconds();
        ProcessCatalogFile(PathText::Join(directory, entry.cFileName), volumeName, journalId);
        enumerationTimer_.Restart();
    } while (Platform::FindNextFileW(search.Get(), &entry));
}

CX::Status CatalogProcessor::ProcessCatalogFile(const CX::WString& path, const CX::WString& volumeName,
                                                std::int64_t journalId)
{
    CX::Util::Timer timer;
    TQ::FileSystemHelper& helper = TQ::FileSystemHelper::Instance();

    std::uint64_t fileId = 0;
    std::uint64_t usn = 0;
    {
        HandleGuard file(Platform::CreateFileW(path.c_str(), kIdentityAccess, kShareAll, nullptr, Platform::OPEN_EXISTING,
                                               Platform::FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (file.Get() == nullptr) return CX::Status::FromFormat(CertStatusCode::OpenFailed, "Open file {1}", path);

        CX::Status status = helper.GetFileId(file.Get(), fileId);
        if (status.IsOk()) status = helper.GetFileUsn(path.c_str(), file.Get(), usn);
        if (status.IsError()) return status;
        catalogQueryTime_ += timer.ElapsedSeconds();

        timer.Restart();
        status = dbModule_->AddCatalog(volumeName.c_str(), journalId, static_cast<std::int64_t>(fileId),
                                       static_cast<std::int64_t>(usn), path.c_str());
        databaseTime_ += timer.ElapsedSeconds();
        if (status.IsError()) return status;  // 33: stored unchanged, nothing to read
    }

    timer.Restart();
    CX::Status status = ReadCatalogMembers(path);
    if (status.IsOk()) catalogReadTime_ += timer.ElapsedSeconds();
    return status;
}

CX::Status CatalogProcessor::ReadCatalogMembers(const CX::WString& path)
{
    HandleGuard file(TQ::FileSystemHelper::Instance().OpenFileForRead(path.c_str()));
    if (file.Get() == nullptr)
        return CX::Status::FromFormat(CertStatusCode::OpenFailed, "Open {1} failed with error {2}", path,
                                      Platform::GetLastError());

    Platform::LARGE_INTEGER size{};
    if (!Platform::GetFileSizeEx(file.Get(), &size))
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "GetFileSizeEx failed with error {1}",
                                      Platform::GetLastError());
    // Catalogs of 4 GiB or more are refused before the buffer is sized for them.
    if (size.u.HighPart != 0) {
        Platform::SetLastError(Platform::ERROR_NOT_ENOUGH_MEMORY);
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Read {1} failed with error {2}", path,
                                      Platform::GetLastError());
    }

    // Outside Init (a direct call) there is no shared buffer to reuse.
    CX::Util::DynMemPool ownBuffer(0);
    CX::Util::DynMemPool& buffer = readBuffer_ ? *readBuffer_ : ownBuffer;
    CX::Status status = buffer.Resize(size.u.LowPart);
    if (status.IsError()) return status;

    Platform::DWORD bytesRead = 0;
    if (!Platform::ReadFile(file.Get(), buffer.GetData(), size.u.LowPart, &bytesRead, nullptr) ||
        bytesRead != size.u.LowPart)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Read {1} failed with error {2}", path,
                                      Platform::GetLastError());

    // The trust list refers to the buffer's bytes, which stay untouched while it lives.
    TrustListGuard trustList(static_cast<const Platform::CTL_CONTEXT*>(Platform::CertCreateContext(
        Platform::CERT_STORE_CTL_CONTEXT, Platform::X509_ASN_ENCODING | Platform::PKCS_7_ASN_ENCODING,
        static_cast<const Platform::BYTE*>(buffer.GetData()), size.u.LowPart,
        Platform::CERT_CREATE_CONTEXT_NOCOPY_FLAG | Platform::CERT_CREATE_CONTEXT_SORTED_FLAG, nullptr)));
    if (trustList.Get() == nullptr)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "CertCreateContext for {1} failed with error {2}",
                                      path, Platform::GetLastError());

    const char* algorithm = trustList.Get()->pCtlInfo->SubjectAlgorithm.pszObjId;
    if (algorithm == nullptr) algorithm = "";
    const bool hexMembers = std::strcmp(algorithm, kHexMemberAlgorithm) == 0;
    if (!hexMembers && std::strcmp(algorithm, kRawMemberAlgorithm) != 0)
        return CX::Status::FromFormat(CX::StatusCode::InvalidArgument, "Wrong SubjectAlgorithm {1}", algorithm);

    // Members are stored in byte order: neighbouring inserts then meet neighbouring pages of the
    // store's hash index instead of random ones.
    std::vector<Member> members;
    CX::Util::DynMemPool scratch(0);  // never overlaps the catalog's bytes
    void* cursor = nullptr;
    Platform::CRYPT_DER_BLOB identifier{};
    while (Platform::CertEnumSubjectInSortedCTL(trustList.Get(), &cursor, &identifier, nullptr)) {
        std::uint32_t length = hexMembers ? identifier.cbData / 4 : identifier.cbData;
        if (length == 0) continue;
        std::uint32_t offset = scratch.GetSize();
        if (scratch.Grow(length).IsError()) continue;
        auto* hash = static_cast<std::uint8_t*>(scratch.GetData()) + offset;
        if (hexMembers) {
            if (!DecodeHexMember(identifier.pbData, identifier.cbData, hash, length)) {
                scratch.Resize(offset);
                continue;
            }
        } else {
            std::memcpy(hash, identifier.pbData, length);
        }
        members.push_back({offset, length});
    }
    const auto* base = static_cast<const std::uint8_t*>(scratch.GetData());
    std::sort(members.begin(), members.end(), [base](const Member& a, const Member& b) {
        return std::lexicographical_compare(base + a.offset, base + a.offset + a.length, base + b.offset,
                                            base + b.offset + b.length);
    });
    std::vector<TQ::CatalogHash> hashes;
    hashes.reserve(members.size());
    for (const Member& member : members) hashes.push_back({base + member.offset, member.length});
    dbModule_->AddCatalogHashes(path.c_str(), hashes.data(), static_cast<std::uint32_t>(hashes.size()));
    return CX::Status::Ok();
}

CX::Status CatalogProcessor::GetCatalogByHash(const std::uint8_t* hash, std::uint32_t length, CX::WString& catalogPath)
{
    return dbModule_->GetCatalogByHash(hash, length, catalogPath);
}
