#pragma once
// The persistent-database configuration a host hands to DBModule::Configure.
#include <cstdint>
#include <string_view>

#include "cx/simplebuffers/ISimpleBuffer.h"

namespace TQ::PDB {

// When the write thread empties its queues.
class WriteQueue : public CX::SimpleBuffers::ISimpleBuffer {
public:
    static constexpr std::uint32_t kDefaultSize = 10000;
    static constexpr std::uint32_t kDefaultInterval = 500;

    std::uint32_t size = kDefaultSize;          // entries at which a queue is emptied at once
    std::uint32_t interval = kDefaultInterval;  // write-thread period in milliseconds
    std::uint32_t fieldMask = 0;

    const char* TypeName() const override { return "TQ.PDB.WriteQueue"; }
    void Reset() override;
    std::uint32_t FieldCount() const override { return 2; }
    bool IsFieldSet(std::string_view key) const override;
    bool IsFieldSet(std::uint32_t index) const override;
    CX::Status SetFieldSet(std::string_view key, bool set) override;
    CX::Status SetFieldSet(std::uint32_t index, bool set) override;
    void SetAllFields(bool set) override;
    CX::Status Read(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) override;
    CX::Status Write(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) const override;
};

enum class Method : std::uint32_t { Ignore = 0, Replace = 1, Merge = 2 };

class Configuration : public CX::SimpleBuffers::ISimpleBuffer {
public:
    Method method = Method::Ignore;
    WriteQueue writeQueue;
    bool inventory = true;
    bool shortnames = true;
    bool catalogs = true;
    bool pendingOperations = true;
    bool cachePersistent = true;
    bool cacheVolatile = true;
    std::uint8_t fieldMask = 0;

    const char* TypeName() const override { return "TQ.PDB.Configuration"; }
    void Reset() override;
    std::uint32_t FieldCount() const override { return 8; }
    bool IsFieldSet(std::string_view key) const override;
    bool IsFieldSet(std::uint32_t index) const override;
    CX::Status SetFieldSet(std::string_view key, bool set) override;
    CX::Status SetFieldSet(std::uint32_t index, bool set) override;
    void SetAllFields(bool set) override;
    CX::Status Read(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) override;
    CX::Status Write(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) const override;
};

}  // namespace TQ::PDB

namespace TQ {

// The part of a host's configuration root that the database module reads.
struct ConfigurationRoot {
    bool pdbSet = false;  // whether the field "pdb" is present
    PDB::Configuration pdb;
};

}  // namespace TQ
