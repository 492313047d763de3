#pragma once
// A codec between bytes and narrow text.
#include <cstdint>

#include "cx/Status.h"
#include "cx/String.h"

namespace CX::Str {

class IBinStr {
public:
    virtual ~IBinStr() = default;

    // Replaces the string's content with the text of the bytes.
    virtual Status ToString(const std::uint8_t* bytes, std::uint32_t length, String& text) = 0;
    // Writes the text into output (capacity characters) without a NUL.
    virtual Status Encode(const std::uint8_t* bytes, std::uint32_t length, char* output, std::uint32_t capacity) = 0;
    // Writes the bytes of a text into output (capacity bytes).
    virtual Status Decode(const char* text, std::uint32_t textLength, std::uint8_t* output, std::uint32_t capacity) = 0;
    virtual std::uint64_t GetStrLenFromBinSize(const std::uint8_t* bytes, std::uint32_t length) = 0;
    virtual std::uint32_t GetBinSizeFromStrLen(const char* text, std::uint32_t textLength) = 0;

    // Appends the text of the bytes; the string is unchanged on failure.
    virtual Status AppendString(const std::uint8_t* bytes, std::uint32_t length, String& text);
};

}  // namespace CX::Str
