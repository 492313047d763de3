#pragma once
// Hexadecimal text, two characters per byte, high nibble first, upper case.
#include <cstdint>

#include "cx/str/IBinStr.h"

namespace CX::Str {

class HexBinStr : public IBinStr {
public:
    static constexpr std::uint32_t kUpperCase = 2;

    explicit HexBinStr(std::uint32_t unused = 0);

    Status ToString(const std::uint8_t* bytes, std::uint32_t length, String& text) override;
    Status Encode(const std::uint8_t* bytes, std::uint32_t length, char* output, std::uint32_t capacity) override;
    // "A"-"F" and "a"-"f" are 10-15; any other character counts as its code minus 48, unchecked.
    Status Decode(const char* text, std::uint32_t textLength, std::uint8_t* output, std::uint32_t capacity) override;
    std::uint64_t GetStrLenFromBinSize(const std::uint8_t* bytes, std::uint32_t length) override;
    std::uint32_t GetBinSizeFromStrLen(const char* text, std::uint32_t textLength) override;

private:
    std::uint32_t case_;
};

}  // namespace CX::Str
