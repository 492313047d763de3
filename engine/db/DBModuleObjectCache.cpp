// Object cache and volumes: write types 0 to 4, 24 and 25, and the engine's
// "cache_default" notification.
#include <sqlite3.h>

#include "engine/db/DBLocks.h"
#include "engine/db/DBLog.h"
#include "engine/db/DBModule.h"
#include "engine/db/WriteBind.h"
#include "engine/support/PathText.h"

namespace TQ {
namespace {

constexpr std::int64_t kProviderCache = 1;
constexpr std::int64_t kOperationDefault = 0x10;
constexpr std::int64_t kRelevantActions = 0x1 | 0x4 | 0x8;
constexpr std::size_t kFieldPath = 11;
constexpr std::size_t kFieldVolume = 13;

}  // namespace

std::array<std::uint8_t, 8> PackVersion(const VersionParts& version)
{
    const std::uint16_t* p = version.parts;
    std::uint64_t value = static_cast<std::uint64_t>(p[0]) << 48 | static_cast<std::uint64_t>(p[1]) << 32 |
                          static_cast<std::uint64_t>(p[3]) << 16 | static_cast<std::uint64_t>(p[2]);
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

VersionParts UnpackVersion(const std::uint8_t* blob8)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | blob8[i];
    VersionParts version;
    version.parts[0] = static_cast<std::uint16_t>(value >> 48);
    version.parts[1] = static_cast<std::uint16_t>(value >> 32);
    version.parts[2] = static_cast<std::uint16_t>(value);
    version.parts[3] = static_cast<std::uint16_t>(value >> 16);
    return version;
}

int DBModule::SQLInsertObject(const ObjectRecord& object, bool withProperties)
{
    sqlite3_stmt* statement = writeStatements_[WsInsertObject];
    const auto fileVersion = PackVersion(object.fileVersion);
    const auto productVersion = PackVersion(object.productVersion);

    int rc = WriteBind::Int(statement, 1, object.fileType);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 7, static_cast<std::int64_t>(object.fileSize));
    if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, 8, object.fingerprint.data(), object.fingerprint.size());
    if (withProperties) {
        if (rc == SQLITE_OK) rc = WriteBind::Text(statement, 2, object.fileDescription);
        if (rc == SQLITE_OK) rc = WriteBind::Text(statement, 3, object.productName);
        if (rc == SQLITE_OK) rc = WriteBind::Text(statement, 4, object.publisher);
        if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, 5, fileVersion.data(), fileVersion.size());
        if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, 6, productVersion.data(), productVersion.size());
        if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 9, object.signingLevel);
        if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 10, static_cast<std::int64_t>(object.signature));
    } else {
        for (int index : {2, 3, 4, 5, 6, 9, 10})
            if (rc == SQLITE_OK) rc = sqlite3_bind_null(statement, index);
    }
    if (rc == SQLITE_OK) rc = StepWrite(WsInsertObject);
    if (rc != SQLITE_OK || !withProperties) return rc;
    return SQLInsertObjectThumbprints(object);
}

int DBModule::SQLInsertObjectThumbprints(const ObjectRecord& object)
{
    sqlite3_stmt* thumbprint = writeStatements_[WsInsertObjectThumbprint];
    sqlite3_stmt* link = writeStatements_[WsInsertObjectThumbprintXref];
    for (std::size_t signature = 0; signature < object.signatures.size(); ++signature) {
        const auto& chain = object.signatures[signature];
        for (std::size_t certificate = 0; certificate < chain.size(); ++certificate) {
            const Digest& digest = chain[certificate];
            int rc = WriteBind::Blob(thumbprint, 1, digest.data(), digest.size());
            if (rc == SQLITE_OK) rc = StepWrite(WsInsertObjectThumbprint);
            // Position: signature index in the high half, place in the chain in the low half.
            std::int64_t level = static_cast<std::int64_t>(signature) * 65536 + static_cast<std::int64_t>(certificate);
            if (rc == SQLITE_OK) rc = WriteBind::Int(link, 1, level);
            if (rc == SQLITE_OK) rc = WriteBind::Blob(link, 2, object.fingerprint.data(), object.fingerprint.size());
            if (rc == SQLITE_OK) rc = WriteBind::Blob(link, 3, digest.data(), digest.size());
            if (rc == SQLITE_OK) rc = StepWrite(WsInsertObjectThumbprintXref);
            if (rc != SQLITE_OK) return rc;
        }
    }
    return SQLITE_OK;
}

int DBModule::SQLInsertVolume(const ObjectRecord& object, std::int64_t flags)
{
    sqlite3_stmt* volume = writeStatements_[WsInsertVolume];
    sqlite3_stmt* location = writeStatements_[WsInsertPersistentCache];
    int rc = SQLITE_OK;
    for (const auto& entry : object.locations) {
        const ObjectLocation& place = entry.second;
        if (!place.present) continue;
        CX::WString guid;
        if (PathText::ExtractGuid(place.devicePath, guid).IsError()) continue;

        rc = WriteBind::Text(volume, 1, guid);
        if (rc == SQLITE_OK) rc = WriteBind::Int(volume, 2, place.journalId);
        if (rc == SQLITE_OK) rc = StepWrite(WsInsertVolume);
        if (rc != SQLITE_OK) DBLog::Write(CX::Log::LevelError, "SQLInsertVolume error {1}", rc);

        rc = WriteBind::Int(location, 1, place.fileId);
        if (rc == SQLITE_OK) rc = WriteBind::Int(location, 2, place.usn);
        if (rc == SQLITE_OK) rc = WriteBind::Text(location, 3, place.path);
        if (rc == SQLITE_OK) rc = WriteBind::Int(location, 4, flags);
        if (rc == SQLITE_OK) rc = WriteBind::Blob(location, 5, object.fingerprint.data(), object.fingerprint.size());
        if (rc == SQLITE_OK) rc = WriteBind::Text(location, 6, guid);
        if (rc == SQLITE_OK) rc = WriteBind::Int(location, 7, place.journalId);
        if (rc == SQLITE_OK) rc = StepWrite(WsInsertPersistentCache);
        if (rc != SQLITE_OK) return rc;
    }
    return rc;
}

int DBModule::SQLUpdateObject(const ObjectRecord& object)
{
    sqlite3_stmt* statement = writeStatements_[WsUpdateObject];
    const auto fileVersion = PackVersion(object.fileVersion);
    const auto productVersion = PackVersion(object.productVersion);
    int rc = WriteBind::Text(statement, 1, object.fileDescription);
    if (rc == SQLITE_OK) rc = WriteBind::Text(statement, 2, object.productName);
    if (rc == SQLITE_OK) rc = WriteBind::Text(statement, 3, object.publisher);
    if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, 4, fileVersion.data(), fileVersion.size());
    if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, 5, productVersion.data(), productVersion.size());
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 6, object.signingLevel);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 7, object.signature & 0xFF);
    if (rc == SQLITE_OK) rc = WriteBind::Blob(statement, 8, object.fingerprint.data(), object.fingerprint.size());
    if (rc == SQLITE_OK) rc = StepWrite(WsUpdateObject);
    if (rc != SQLITE_OK) return rc;
    return SQLInsertObjectThumbprints(object);
}

int DBModule::SQLUpdateUsn(const UsnUpdateRecord& record)
{
    CX::WString guid;
    if (PathText::ExtractGuid(record.devicePath, guid).IsError()) return SQLITE_OK;
    sqlite3_stmt* statement = writeStatements_[WsUpdateUsn];
    int rc = WriteBind::Int(statement, 1, record.usn);
    if (rc == SQLITE_OK) rc = WriteBind::Text(statement, 2, guid);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 3, record.journalId);
    if (rc == SQLITE_OK) rc = WriteBind::Int(statement, 4, record.fileId);
    if (rc == SQLITE_OK) rc = WriteBind::Text(statement, 5, record.path);
    return rc == SQLITE_OK ? StepWrite(WsUpdateUsn) : rc;
}

int DBModule::RunVolumeDelete(std::uint32_t type, const VolumeRecord& volume)
{
    if (type == WriteDeleteVolumeCache) DBLog::Write(CX::Log::LevelDebug, "Deleting volume {1}", volume.devicePath);
    CX::WString guid;
    if (PathText::ExtractGuid(volume.devicePath, guid).IsError()) return SQLITE_OK;
    WriteStatement which = type == WriteDeleteVolume ? WsDeleteVolume : WsDeleteVolumeCache;
    int rc = WriteBind::Text(writeStatements_[which], 1, guid);
    return rc == SQLITE_OK ? StepWrite(which) : rc;
}

int DBModule::OnCacheDefaultNotification(const EngineNotification* notification, void* context)
{
    auto* module = static_cast<DBModule*>(context);
    if (!notification || !module) return 0;
    if (DBLog::Allows(CX::Log::LevelDebug))
        DBLog::Write(CX::Log::LevelDebug, "OnCacheDefaultNotification name:{1} provider:{2} oper:{3} actions:{4}",
                     notification->name ? notification->name : "", notification->provider, notification->operation,
                     notification->actions);
    if (notification->provider != kProviderCache || notification->operation != kOperationDefault ||
        (notification->actions & kRelevantActions) == 0 || !notification->fields[kFieldPath])
        return 0;

    const char16_t* volume = notification->fields[kFieldVolume];
    const char16_t* path = notification->fields[kFieldPath];
    if (!module->IsCacheVolatileEnabled()) return 0;
    auto* record = new (std::nothrow) TextPairRecord();
    if (!record) return 0;
    if (volume) record->first = volume;
    record->second = path;
    LockGuard guard(module->writeLock_);
    (void)module->QueueWrite(WriteCacheDefault, record);
    return 0;
}

}  // namespace TQ
