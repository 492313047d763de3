// Arbitrary format strings and UTF-16 arguments through the formatting engine, and arbitrary text
// through the UTF and hexadecimal conversions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cx/Format.h"
#include "cx/str/HexBinStr.h"
#include "cx/str/UtfConvert.h"

namespace {

// Format strings are the program's own constants; a field width in the millions is not one of
// them, and would only measure how long padding a string to gigabytes takes.
bool HasHugeNumber(std::string_view format)
{
    std::size_t run = 0;
    for (char c : format) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 6) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t split = size / 2;
    std::string format(reinterpret_cast<const char*>(data), split);
    if (HasHugeNumber(format)) return 0;
    std::u16string wide;
    for (std::size_t i = split; i + 1 < size; i += 2)
        wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    CX::String out;
    CX::FormatToString(out, format.c_str(), 42u, -7, std::uint64_t{1} << 40, 3.25, "text", wide, wide.c_str(),
                       std::uint16_t{9});
    char buffer[64];
    CX::FormatToBuffer(buffer, sizeof buffer - 1, format.c_str(), wide, 1e300, -0.0);

    // Only that the conversions survive any input matters here, not whether they succeed.
    CX::String narrow;
    (void)CX::Str::WideToUtf8(std::u16string_view(wide), narrow);
    CX::WString back;
    (void)CX::Str::Utf8ToWide(format.c_str(), back);

    std::uint8_t bytes[32];
    (void)CX::Str::HexBinStr().Decode(format.data(), static_cast<std::uint32_t>(format.size()), bytes, sizeof bytes);
    return 0;
}
