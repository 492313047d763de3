#pragma once
// Conversion of one formatting argument into text, used by the formatting engine.
#include <cstddef>
#include <cstdint>

#include "cx/Format.h"

namespace CX::Detail {

inline constexpr std::size_t kArgumentBufferSize = 8192;

enum class Radix : std::uint8_t { Decimal = 0, LowerHex = 1, UpperHex = 2 };

// Writes the decimal digits of value at the end of a buffer of at least 20 bytes; returns the count.
std::size_t WriteDecimal(std::uint64_t value, char* bufferEnd);

// Writes exactly digits hexadecimal digits of value into out.
void WriteHex(std::uint64_t value, unsigned digits, Radix radix, char* out);

// Converts a numeric or UTF-16 argument into buffer (kArgumentBufferSize bytes) and stores the text's
// start and length. Narrow text is not copied: text points into the argument. Returns 0 or
// InvalidArgument.
std::uint32_t ConvertArgument(const FormatArg& arg, Radix radix, std::uint32_t precision, char* buffer,
                              const char*& text, std::size_t& length);

}  // namespace CX::Detail
