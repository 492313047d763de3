#pragma once
// A keyed reader and writer of structured values, supplied by the host. A read
// of a missing key fails with StatusCode::NotFound.
#include <cstdint>
#include <string_view>

#include "cx/Status.h"
#include "cx/String.h"

namespace CX::SimpleBuffers {

class ISerializer {
public:
    virtual ~ISerializer() = default;
    virtual Status BeginObject(std::string_view key) = 0;
    virtual Status EndObject() = 0;
    virtual Status ReadUInt32(std::string_view key, std::uint32_t& value) = 0;
    virtual Status WriteUInt32(std::string_view key, std::uint32_t value) = 0;
    virtual Status ReadBool(std::string_view key, bool& value) = 0;
    virtual Status WriteBool(std::string_view key, bool value) = 0;
    virtual Status ReadText(std::string_view key, String& value) = 0;
    virtual Status WriteText(std::string_view key, std::string_view value) = 0;
};

}  // namespace CX::SimpleBuffers
