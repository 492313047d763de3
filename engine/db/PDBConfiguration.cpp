#include "engine/db/PDBConfiguration.h"

#include "engine/db/DBStatusCodes.h"

namespace TQ::PDB {
namespace {

constexpr std::string_view kWriteQueueKeys[] = {"size", "interval"};
constexpr std::string_view kConfigurationKeys[] = {"method",           "write_queue",   "inventory",
                                                   "shortnames",       "catalogs",      "pending_operations",
                                                   "cache_persistent", "cache_volatile"};
constexpr std::string_view kMethodNames[] = {"ignore", "replace", "merge"};

template <std::size_t N>
int KeyIndex(const std::string_view (&keys)[N], std::string_view key)
{
    for (std::size_t i = 0; i < N; ++i)
        if (keys[i] == key) return static_cast<int>(i);
    return -1;
}

// A missing key becomes the record's own code, naming the record.
CX::Status MissingKey(const CX::Status& status, const char* typeName)
{
    if (status.code != CX::StatusCode::NotFound) return status;
    return CX::Status::FromFormat(DBStatusCode::ConfigurationKeyMissing, "{1} : {2}", typeName, status.message);
}

template <class Mask>
void SetBit(Mask& mask, std::uint32_t index, bool set)
{
    if (set)
        mask = static_cast<Mask>(mask | (1u << index));
    else
        mask = static_cast<Mask>(mask & ~(1u << index));
}

}  // namespace

void WriteQueue::Reset()
{
    size = kDefaultSize;
    interval = kDefaultInterval;
}

bool WriteQueue::IsFieldSet(std::string_view key) const
{
    int index = KeyIndex(kWriteQueueKeys, key);
    return index >= 0 && IsFieldSet(static_cast<std::uint32_t>(index));
}

bool WriteQueue::IsFieldSet(std::uint32_t index) const { return index < FieldCount() && (fieldMask >> index) & 1u; }

CX::Status WriteQueue::SetFieldSet(std::string_view key, bool set)
{
    int index = KeyIndex(kWriteQueueKeys, key);
    if (index < 0) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    return SetFieldSet(static_cast<std::uint32_t>(index), set);
}

CX::Status WriteQueue::SetFieldSet(std::uint32_t index, bool set)
{
    if (index >= FieldCount()) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    SetBit(fieldMask, index, set);
    return CX::Status::Ok();
}

void WriteQueue::SetAllFields(bool set) { fieldMask = set ? 3u : 0u; }

CX::Status WriteQueue::Read(CX::SimpleBuffers::ISerializer& serializer, std::string_view key)
{
    Reset();
    fieldMask = 0;
    CX::Status status = serializer.BeginObject(key);
    if (status.IsError()) return status;
    status = serializer.ReadUInt32("size", size);
    if (status.IsError()) return MissingKey(status, TypeName());
    fieldMask |= 1u;
    status = serializer.ReadUInt32("interval", interval);
    if (status.IsError()) return MissingKey(status, TypeName());
    fieldMask |= 2u;
    return serializer.EndObject();
}

CX::Status WriteQueue::Write(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) const
{
    CX::Status status = serializer.BeginObject(key);
    if (status.IsOk()) status = serializer.WriteUInt32("size", size);
    if (status.IsOk()) status = serializer.WriteUInt32("interval", interval);
    if (status.IsOk()) status = serializer.EndObject();
    return status;
}

void Configuration::Reset()
{
    method = Method::Ignore;
    writeQueue.Reset();
    inventory = shortnames = catalogs = pendingOperations = cachePersistent = cacheVolatile = true;
}

bool Configuration::IsFieldSet(std::string_view key) const
{
    int index = KeyIndex(kConfigurationKeys, key);
    return index >= 0 && IsFieldSet(static_cast<std::uint32_t>(index));
}

bool Configuration::IsFieldSet(std::uint32_t index) const { return index < FieldCount() && (fieldMask >> index) & 1u; }

CX::Status Configuration::SetFieldSet(std::string_view key, bool set)
{
    int index = KeyIndex(kConfigurationKeys, key);
    if (index < 0) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    return SetFieldSet(static_cast<std::uint32_t>(index), set);
}

CX::Status Configuration::SetFieldSet(std::uint32_t index, bool set)
{
    if (index >= FieldCount()) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    SetBit(fieldMask, index, set);
    return CX::Status::Ok();
}

void Configuration::SetAllFields(bool set) { fieldMask = set ? 0xFFu : 0u; }

CX::Status Configuration::Read(CX::SimpleBuffers::ISerializer& serializer, std::string_view key)
{
    Reset();
    fieldMask = 0;
    CX::Status status = serializer.BeginObject(key);
    if (status.IsError()) return status;

    CX::String methodText;
    status = serializer.ReadText("method", methodText);
    if (status.IsError()) return MissingKey(status, TypeName());
    int methodIndex = KeyIndex(kMethodNames, std::string_view(methodText.data(), methodText.size()));
    if (methodIndex < 0) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    method = static_cast<Method>(methodIndex);
    fieldMask |= 1u << 0;

    status = writeQueue.Read(serializer, "write_queue");
    if (status.IsError()) return MissingKey(status, TypeName());
    fieldMask |= 1u << 1;

    bool* switches[] = {&inventory, &shortnames, &catalogs, &pendingOperations, &cachePersistent, &cacheVolatile};
    for (std::uint32_t i = 0; i < 6; ++i) {
        status = serializer.ReadBool(kConfigurationKeys[i + 2], *switches[i]);
        if (status.IsError()) return MissingKey(status, TypeName());
        fieldMask = static_cast<std::uint8_t>(fieldMask | (1u << (i + 2)));
    }
    return serializer.EndObject();
}

CX::Status Configuration::Write(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) const
{
    auto methodIndex = static_cast<std::uint32_t>(method);
    CX::Status status = serializer.BeginObject(key);
    if (status.IsError()) return status;
    if (methodIndex > 2) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    status = serializer.WriteText("method", kMethodNames[methodIndex]);
    if (status.IsOk()) status = writeQueue.Write(serializer, "write_queue");
    const bool switches[] = {inventory, shortnames, catalogs, pendingOperations, cachePersistent, cacheVolatile};
    for (std::uint32_t i = 0; i < 6 && status.IsOk(); ++i)
        status = serializer.WriteBool(kConfigurationKeys[i + 2], switches[i]);
    if (status.IsOk()) status = serializer.EndObject();
    return status;
}

}  // namespace TQ::PDB
