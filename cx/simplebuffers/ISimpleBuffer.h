#pragma once
// A record of named fields that remembers which fields were given, and can be
// read from and written to a serializer under a key.
#include <cstdint>
#include <string_view>

#include "cx/Status.h"
#include "cx/simplebuffers/ISerializer.h"

namespace CX::SimpleBuffers {

class ISimpleBuffer {
public:
    virtual ~ISimpleBuffer() = default;
    virtual const char* TypeName() const = 0;
    // Restores the defaults; the field mask is left as it is.
    virtual void Reset() = 0;
    virtual std::uint32_t FieldCount() const = 0;
    virtual bool IsFieldSet(std::string_view key) const = 0;
    virtual bool IsFieldSet(std::uint32_t index) const = 0;
    // Unknown key or index: StatusCode::InvalidArgument with an empty message.
    virtual Status SetFieldSet(std::string_view key, bool set) = 0;
    virtual Status SetFieldSet(std::uint32_t index, bool set) = 0;
    virtual void SetAllFields(bool set) = 0;
    virtual Status Read(ISerializer& serializer, std::string_view key) = 0;
    virtual Status Write(ISerializer& serializer, std::string_view key) const = 0;
};

}  // namespace CX::SimpleBuffers
