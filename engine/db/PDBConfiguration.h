#pragma once
// The persistent-database configuration a host hands to DBModule::Configure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cx/simplebuffers/ISimpleBuffer.h"

namespace TQ::PDB {

// Which of a record's fields were present when it was read, by each field's index in the
// record's key table.
template <class Mask, std::size_t Count>
class FieldMaskedRecord : public CX::SimpleBuffers::ISimpleBuffer {
public:
    Mask fieldMask = 0;

    std::uint32_t FieldCount() const override { return Count; }
    bool IsFieldSet(std::string_view key) const override
    {
        const int index = KeyIndex(key);
        return index >= 0 && IsFieldSet(static_cast<std::uint32_t>(index));
    }
    bool IsFieldSet(std::uint32_t index) const override { return index < Count && (fieldMask >> index) & 1u; }
    CX::Status SetFieldSet(std::string_view key, bool set) override
    {
        const int index = KeyIndex(key);
        if (index < 0) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
        return SetFieldSet(static_cast<std::uint32_t>(index), set);
    }
    CX::Status SetFieldSet(std::uint32_t index, bool set) override
    {
        if (index >= Count) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
        fieldMask = static_cast<Mask>(set ? fieldMask | (1u << index) : fieldMask & ~(1u << index));
        return CX::Status::Ok();
    }
    void SetAllFields(bool set) override { fieldMask = static_cast<Mask>(set ? (1u << Count) - 1u : 0u); }

protected:
    explicit FieldMaskedRecord(const std::string_view (&keys)[Count]) : keys_(keys) {}

private:
    int KeyIndex(std::string_view key) const
    {
        for (std::size_t i = 0; i < Count; ++i)
            if (keys_[i] == key) return static_cast<int>(i);
        return -1;
    }

    const std::string_view* keys_;
};

inline constexpr std::string_view kWriteQueueKeys[] = {"size", "interval"};
inline constexpr std::string_view kConfigurationKeys[] = {"method",           "write_queue",   "inventory",
                                                          "shortnames",       "catalogs",      "pending_operations",
                                                          "cache_persistent", "cache_volatile"};

// When the write thread empties its queues.
class WriteQueue : public FieldMaskedRecord<std::uint32_t, 2> {
public:
    static constexpr std::uint32_t kDefaultSize = 10000;
    static constexpr std::uint32_t kDefaultInterval = 500;

    WriteQueue() : FieldMaskedRecord(kWriteQueueKeys) {}

    std::uint32_t size = kDefaultSize;          // entries at which a queue is emptied at once
    std::uint32_t interval = kDefaultInterval;  // write-thread period in milliseconds

    const char* TypeName() const override { return "TQ.PDB.WriteQueue"; }
    void Reset() override;
    CX::Status Read(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) override;
    CX::Status Write(CX::SimpleBuffers::ISerializer& serializer, std::string_view key) const override;
};

enum class Method : std::uint32_t { Ignore = 0, Replace = 1, Merge = 2 };

class Configuration : public FieldMaskedRecord<std::uint8_t, 8> {
public:
    Configuration() : FieldMaskedRecord(kConfigurationKeys) {}

    Method method = Method::Ignore;
    WriteQueue writeQueue;
    bool inventory = true;
    bool shortnames = true;
    bool catalogs = true;
    bool pendingOperations = true;
    bool cachePersistent = true;
    bool cacheVolatile = true;

    const char* TypeName() const override { return "TQ.PDB.Configuration"; }
    void Reset() override;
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
