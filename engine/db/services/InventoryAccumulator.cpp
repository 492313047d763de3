#include "engine/db/services/InventoryAccumulator.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "cx/log/Levels.h"
#include "cx/log/Logger.h"
#include "cx/str/HexBinStr.h"
#include "engine/cert/FileSystemHelper.h"
#include "engine/db/DBModule.h"
#include "engine/db/WriteRecords.h"
#include "engine/db/services/ColumnRead.h"
#include "engine/modules/ICertificateModule.h"
#include "engine/modules/IPathModule.h"
#include "engine/support/EngineLog.h"
#include "engine/support/HandleGuard.h"

namespace TQ {
namespace {

constexpr const char* kChannel = "DBInventory";
// Read data, attributes and extended attributes, with synchronisation.
constexpr Platform::DWORD kFactsAccess = 0x100089;
constexpr std::size_t kFixedPaths = 256;
constexpr std::size_t kFixedSigners = 16;
constexpr std::size_t kFixedThumbprints = 256;

enum Column {
    ColId,
    ColType,
    ColDescription,
    ColProduct,
    ColPublisher,
    ColFileVersion,
    ColProductVersion,
    ColSize,
    ColFingerprint,
    ColSigningLevel,
    ColVolume,
    ColPath,
    ColThumbprint,
    ColSignerLevel
};

template <class... Args>
void Log(std::uint32_t level, const char* format, const Args&... args)
{
    EngineLog::Write(level, kChannel, format, args...);
}

bool DebugEnabled() { return CX::Log::Logger::Instance().IsEnabled(CX::Log::LevelDebug); }

// Upper-case hexadecimal digits of bytes as UTF-16.
CX::WString HexText(const std::uint8_t* bytes, std::uint32_t length)
{
    char narrow[2 * 40 + 1];
    CX::WString text;
    if (length > 40) return text;
    CX::Str::HexBinStr hex(CX::Str::HexBinStr::kUpperCase);
    if (hex.Encode(bytes, length, narrow, sizeof narrow).IsError()) return text;
    text.assign(narrow, narrow + 2 * length);
    return text;
}

void ReadVersion(sqlite3_stmt* row, int column, std::uint16_t (&words)[4])
{
    const std::uint8_t* blob = ColumnBlobOfSize(row, column, 8);
    VersionParts parts = blob ? UnpackVersion(blob) : VersionParts{};
    std::memcpy(words, parts.parts, sizeof words);
}

}  // namespace

std::uint32_t InventoryAccumulator::FileTypeBit(std::int64_t storedType)
{
    switch (storedType) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 4: return 8;
    default: return 1;
    }
}

std::uint32_t InventoryAccumulator::SigningLevelBit(std::int64_t storedLevel)
{
    static constexpr std::int64_t kLevels[] = {0, 1, 2, 4, 6, 7, 8, 11, 12, 14};
    for (std::uint32_t bit = 0; bit < std::size(kLevels); ++bit)
        if (kLevels[bit] == storedLevel) return 1u << bit;
    return 1;
}

InventoryAccumulator::InventoryAccumulator(const Modules& modules, InventoryCallback callback, void* context)
    : modules_(modules), callback_(callback), context_(context)
{}

bool InventoryAccumulator::OnRow(sqlite3_stmt* row)
{
    if (rows_ != 0 && sqlite3_column_int64(row, ColId) != id_) {
        bool goOn = HandOver();
        rows_ = 0;
        lastLevel_ = -1;
        paths_.clear();
        signers_.clear();
        current_.clear();
        if (!goOn) return false;
    }
    pathMade_ = false;
    if (rows_ == 0) StartObject(row);
    AddPath(row);
    AddThumbprint(row);
    ++rows_;
    return true;
}

bool InventoryAccumulator::Finish() { return rows_ == 0 || HandOver(); }

void InventoryAccumulator::StartObject(sqlite3_stmt* row)
{
    id_ = sqlite3_column_int64(row, ColId);
    typeBit_ = FileTypeBit(sqlite3_column_int64(row, ColType));
    size_ = sqlite3_column_int64(row, ColSize);
    fingerprint_.clear();
    description_.clear();
    productName_.clear();
    publisher_.clear();
    std::memset(fileVersion_, 0, sizeof fileVersion_);
    std::memset(productVersion_, 0, sizeof productVersion_);
    levelBit_ = 1;
    lastRawPath_.clear();
    lastVolume_.clear();
    if (const std::uint8_t* hash = ColumnBlobOfSize(row, ColFingerprint, 32)) {
        std::uint8_t bytes[40];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(size_) >> (8 * i));
        std::memcpy(bytes + 8, hash, 32);
        fingerprint_ = HexText(bytes, sizeof bytes);
    }
    if (sqlite3_column_type(row, ColDescription) == SQLITE_NULL) {
        FillInFromFile(row);
        return;
    }
    description_ = CX::ToWString(ColumnText16(row, ColDescription));
    productName_ = CX::ToWString(ColumnText16(row, ColProduct));
    publisher_ = CX::ToWString(ColumnText16(row, ColPublisher));
    ReadVersion(row, ColFileVersion, fileVersion_);
    ReadVersion(row, ColProductVersion, productVersion_);
    levelBit_ = SigningLevelBit(sqlite3_column_int64(row, ColSigningLevel));
    if (DebugEnabled())
        Log(CX::Log::LevelDebug, "OnObjectHandler {1} filever {2}.{3}.{4}.{5} filedesc {6}", ColumnText16(row, ColPath),
            fileVersion_[0], fileVersion_[1], fileVersion_[2], fileVersion_[3], description_);
}

CX::WString InventoryAccumulator::FullPath(std::u16string_view volumeGuid, std::u16string_view path)
{
    CX::WString full;
    CX::WString guid = CX::ToWString(volumeGuid);
    if (modules_.path && modules_.path->GetVolumeDesignatorFromVolumeGUID(guid.c_str(), full).IsOk()) {
        full.append(path);
        return full;
    }
    full.assign(u"\\\\?\\Volume");
    full.append(volumeGuid).append(u"\\").append(path);
    return full;
}

void InventoryAccumulator::AddPath(sqlite3_stmt* row)
{
    if (pathMade_) return;
    std::u16string_view volume = ColumnText16(row, ColVolume);
    std::u16string_view path = ColumnText16(row, ColPath);
    // The query orders an object's rows by path, so a path's repeats under further signers follow it.
    if (rows_ != 0 && path == std::u16string_view(lastRawPath_) && volume == std::u16string_view(lastVolume_)) return;
    lastRawPath_.assign(path);
    lastVolume_.assign(volume);
    paths_.push_back(FullPath(volume, path));
}

void InventoryAccumulator::AddThumbprint(sqlite3_stmt* row)
{
    const std::uint8_t* thumbprint = ColumnBlobOfSize(row, ColThumbprint, 32);
    std::int64_t level = static_cast<std::int32_t>(sqlite3_column_int64(row, ColSignerLevel));
    if (!thumbprint || level <= lastLevel_) return;
    if ((level >> 16) != (lastLevel_ >> 16) && !current_.empty()) CloseGroup();
    current_.push_back(HexText(thumbprint, 32));
    lastLevel_ = level;
}

void InventoryAccumulator::CloseGroup()
{
    signers_.push_back(std::move(current_));
    current_.clear();
}

void InventoryAccumulator::FillInFromFile(sqlite3_stmt* row)
{
    std::u16string_view volume = ColumnText16(row, ColVolume);
    CX::WString full;
    if (!modules_.path) {
        Log(CX::Log::LevelError, "NULL helper module {1}", full);
        Log(CX::Log::LevelError, "Not enought data to update object {1}", full);
        return;
    }
    CX::Status status = modules_.path->GetVolumeDesignatorFromVolumeGUID(CX::ToWString(volume).c_str(), full);
    if (status.IsError()) {
        Log(CX::Log::LevelError, "GetVolumeDesignatorFromVolumeGUID {1} error {2} {3}", CX::WString(), status.code,
            status.message);
        Log(CX::Log::LevelError, "Not enought data to update object {1}", CX::WString());
        return;
    }
    full.append(ColumnText16(row, ColPath));
    paths_.push_back(full);
    lastRawPath_.assign(ColumnText16(row, ColPath));
    lastVolume_.assign(volume);
    pathMade_ = true;

    auto record = std::make_unique<ObjectRecord>();
    int facts = 0;
    VersionInfo info;
    status = FileSystemHelper::GetVersionInfo(full.c_str(), info);
    if (status.IsOk()) {
        description_ = info.fileDescription;
        productName_ = info.productName;
        publisher_ = info.companyName;
        std::memcpy(fileVersion_, info.fileVersion.data(), sizeof fileVersion_);
        std::memcpy(productVersion_, info.productVersion.data(), sizeof productVersion_);
        ++facts;
        if (DebugEnabled())
            Log(CX::Log::LevelDebug, "GetPEFileInfo {1} filever {2}.{3}.{4}.{5}", full, fileVersion_[0],
                fileVersion_[1], fileVersion_[2], fileVersion_[3]);
    } else {
        Log(CX::Log::LevelError, "OnObjectHandler {1} GetPEFileInfo error {2} {3}", full, status.code, status.message);
    }

    HandleGuard file(FileSystemHelper::OpenFile(full.c_str(), kFactsAccess));
    if (file.Valid()) {
        std::uint32_t level = 0;
        status = FileSystemHelper::Instance().GetCachedSigning(file.Get(), nullptr, &level);
        // A platform without a signing-level cache has none to read: level 0 is its answer, not a failure.
        if (status.code == CX::StatusCode::NotInitialized) status = CX::Status::Ok();
        if (status.IsError()) level = 0;
        record->signingLevel = static_cast<std::int32_t>(level);
        levelBit_ = SigningLevelBit(level);
        if (status.IsOk()) ++facts;
    }

    if (modules_.certificates) {
        bool isSigned = false;
        SignatureResultList results;
        if (modules_.certificates->VerifyFile(full.c_str(), isSigned, &results).IsOk()) {
            ++facts;
            record->signature = isSigned ? 1 : 0;
        }
        for (const SignatureResult& result : results) {
            if (!current_.empty()) CloseGroup();
            std::vector<Digest> chain;
            for (const Thumbprint& thumbprint : result.thumbprints) {
                current_.push_back(HexText(thumbprint.data(), 32));
                chain.push_back(thumbprint);
            }
            record->signatures.push_back(std::move(chain));
        }
    }

    const std::uint8_t* fingerprint = ColumnBlobOfSize(row, ColFingerprint, 32);
    // An update finds its object by the fingerprint; without one it would find none.
    if (facts != 3 || !modules_.database || !fingerprint) {
        Log(CX::Log::LevelError, "Not enought data to update object {1}", full);
        return;
    }
    std::memcpy(record->fingerprint.data(), fingerprint, 32);
    record->fileSize = static_cast<std::uint64_t>(size_);
    record->fileType = static_cast<std::int32_t>(sqlite3_column_int64(row, ColType));
    record->fileDescription = description_;
    record->productName = productName_;
    record->publisher = publisher_;
    std::memcpy(record->fileVersion.parts, fileVersion_, sizeof fileVersion_);
    std::memcpy(record->productVersion.parts, productVersion_, sizeof productVersion_);
    (void)modules_.database->QueueWriteRecord(WriteUpdateObject, record.release());
}

bool InventoryAccumulator::HandOver()
{
    CloseGroup();  // the group being collected joins the signers even when it is empty
    std::sort(paths_.begin(), paths_.end());
    paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());

    std::size_t thumbprintCount = 0;
    for (const Group& group : signers_) thumbprintCount += group.size();

    // Small objects are laid out on the stack; only larger ones need the heap.
    const char16_t* fixedPaths[kFixedPaths];
    InventorySigner fixedSigners[kFixedSigners];
    const char16_t* fixedThumbprints[kFixedThumbprints];
    std::vector<const char16_t*> heapPaths, heapThumbprints;
    std::vector<InventorySigner> heapSigners;
    const char16_t** pathArray = fixedPaths;
    InventorySigner* signerArray = fixedSigners;
    const char16_t** thumbprintArray = fixedThumbprints;
    if (paths_.size() > kFixedPaths) pathArray = (heapPaths.resize(paths_.size()), heapPaths.data());
    if (signers_.size() > kFixedSigners) signerArray = (heapSigners.resize(signers_.size()), heapSigners.data());
    if (thumbprintCount > kFixedThumbprints)
        thumbprintArray = (heapThumbprints.resize(thumbprintCount), heapThumbprints.data());

    for (std::size_t i = 0; i < paths_.size(); ++i) pathArray[i] = paths_[i].c_str();
    std::size_t next = 0;
    for (std::size_t i = 0; i < signers_.size(); ++i) {
        signerArray[i].thumbprints = thumbprintArray + next;
        signerArray[i].count = static_cast<std::uint32_t>(signers_[i].size());
        for (const CX::WString& thumbprint : signers_[i]) thumbprintArray[next++] = thumbprint.c_str();
    }

    InventoryObject object;
    object.fileType = typeBit_;
    object.fileSize = size_;
    object.fingerprint = fingerprint_.c_str();
    object.fileDescription = description_.c_str();
    object.productName = productName_.c_str();
    object.publisher = publisher_.c_str();
    std::memcpy(object.fileVersion, fileVersion_, sizeof fileVersion_);
    std::memcpy(object.productVersion, productVersion_, sizeof productVersion_);
    object.pathCount = static_cast<std::uint32_t>(paths_.size());
    object.paths = pathArray;
    object.signerCount = static_cast<std::uint32_t>(signers_.size());
    object.signers = signerArray;
    object.signingLevel = levelBit_;
    return callback_(&object, context_) == 0;
}

}  // namespace TQ
