#pragma once
// The outcome of every fallible operation: a code (0 = success) and a single-line message of at most
// 1023 bytes. Fallible operations return a Status by value; nothing here throws or allocates, so a
// Status can report an exhausted heap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cx/Format.h"
#include "cx/StatusCode.h"

namespace CX {

class [[nodiscard]] Status {
public:
    static constexpr std::size_t kMessageSize = 1024;
    static constexpr std::size_t kMaxMessageLength = kMessageSize - 1;

    std::uint32_t code;
    char message[kMessageSize];  // bytes after the NUL are unspecified

    Status() : code(StatusCode::Success) { message[0] = 0; }

    static Status Ok() { return Status(); }

    // A status carrying the given text, cut after 1023 bytes.
    static Status FromText(std::uint32_t code, std::string_view text)
    {
        Status status;
        status.Set(code, text);
        return status;
    }

    // A status whose message is formatted with numbered placeholders; see Format.
    template <class... Args>
    static Status FromFormat(std::uint32_t code, const char* format, const Args&... args)
    {
        Status status;
        status.Format(code, format, args...);
        return status;
    }

    bool IsOk() const { return code == StatusCode::Success; }
    bool IsError() const { return code != StatusCode::Success; }

    // Text longer than 1023 bytes is cut; a null text gives an empty message.
    Status& Set(std::uint32_t newCode, const char* text);
    Status& Set(std::uint32_t newCode, std::string_view text);

    // The code always stands; a format that fails or does not fit leaves the message empty.
    template <class... Args>
    Status& Format(std::uint32_t newCode, const char* format, const Args&... args)
    {
        code = newCode;
        if (FormatToBuffer(message, kMaxMessageLength, format, args...) != StatusCode::Success) message[0] = 0;
        return *this;
    }
};

}  // namespace CX
