#include "engine/db/PDBConfiguration.h"

#include <algorithm>
#include <iterator>

#include "engine/db/DBStatusCodes.h"

namespace TQ::PDB {
namespace {

constexpr std::string_view kMethodNames[] = {"ignore", "replace", "merge"};

// A missing key becomes the record's own code, naming the record.
CX::Status MissingKey(const CX::Status& status, const char* typeName)
{
    if (status.code != CX::StatusCode::NotFound) return status;
    return CX::Status::FromFormat(DBStatusCode::ConfigurationKeyMissing, "{1} : {2}", typeName, status.message);
}

}  // namespace

void WriteQueue::Reset()
{
    size = kDefaultSize;
    interval = kDefaultInterval;
}

CX::Status WriteQueue::Read(CX::SimpleBuffers::ISerializer& serializer, std::string_view key)
{
    Reset();
    fieldMask = 0;
    CX::Status status = serializer.BeginObject(key);
    if (status.IsError()) return status;
    status = serializer.ReadUInt32("size", size);
    if (status.IsError()) return MissingKey(status, TypeName());
    fieldMask |= 1u << 0;
    status = serializer.ReadUInt32("interval", interval);
    if (status.IsError()) return MissingKey(status, TypeName());
    fieldMask |= 1u << 1;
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

CX::Status Configuration::Read(CX::SimpleBuffers::ISerializer& serializer, std::string_view key)
{
    Reset();
    fieldMask = 0;
    CX::Status status = serializer.BeginObject(key);
    if (status.IsError()) return status;

    CX::String methodText;
    status = serializer.ReadText("method", methodText);
    if (status.IsError()) return MissingKey(status, TypeName());
    const auto* name = std::find(std::begin(kMethodNames), std::end(kMethodNames),
                                 std::string_view(methodText.data(), methodText.size()));
    if (name == std::end(kMethodNames)) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    method = static_cast<Method>(name - std::begin(kMethodNames));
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
