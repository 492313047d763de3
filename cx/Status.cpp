#include "cx/Status.h"

#include <cstring>

namespace CX {

Status& Status::Set(std::uint32_t newCode, const char* text)
{
    return Set(newCode, text ? std::string_view(text) : std::string_view());
}

Status& Status::Set(std::uint32_t newCode, std::string_view text)
{
    code = newCode;
    std::size_t length = text.size() < kMaxMessageLength ? text.size() : kMaxMessageLength;
    if (length) std::memcpy(message, text.data(), length);
    message[length] = 0;
    return *this;
}

}  // namespace CX
