#include "cx/str/HexBinStr.h"

#include <new>
#include <stdexcept>

namespace CX::Str {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef0123456789ABCDEF";

int NibbleValue(char c)
{
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return static_cast<unsigned char>(c) - 48;
}

}  // namespace

HexBinStr::HexBinStr(std::uint32_t) : case_(kUpperCase) {}

std::uint64_t HexBinStr::GetStrLenFromBinSize(const std::uint8_t*, std::uint32_t length)
{
    return std::uint64_t{length} * 2;
}

std::uint32_t HexBinStr::GetBinSizeFromStrLen(const char*, std::uint32_t textLength) { return textLength / 2; }

Status HexBinStr::Encode(const std::uint8_t* bytes, std::uint32_t length, char* output, std::uint32_t capacity)
{
    if (std::uint64_t{length} * 2 > capacity) {
        return Status::FromText(StatusCode::BufferTooSmall, "Output buffer to small. See GetStrLenFromBinSize");
    }
    if (length != 0 && (bytes == nullptr || output == nullptr))
        return Status::FromText(StatusCode::InvalidArgument, "");
    const char* table = kHexDigits + (case_ == kUpperCase ? 16 : 0);
    for (std::uint32_t i = 0; i < length; ++i) {
        output[2 * i] = table[bytes[i] >> 4];
        output[2 * i + 1] = table[bytes[i] & 0xF];
    }
    return Status::Ok();
}

Status HexBinStr::Decode(const char* text, std::uint32_t textLength, std::uint8_t* output, std::uint32_t capacity)
{
    if (textLength % 2 != 0) {
        return Status::FromText(StatusCode::InvalidArgument, "cStrInputLen must be a multiple of two");
    }
    if (textLength / 2 > capacity) {
        return Status::FromText(StatusCode::BufferTooSmall, "Output buffer to small. See GetBinSizeFromStrLen");
    }
    if (textLength != 0 && (text == nullptr || output == nullptr))
        return Status::FromText(StatusCode::InvalidArgument, "");
    for (std::uint32_t i = 0; i < textLength / 2; ++i) {
        int high = NibbleValue(text[2 * i]);
        int low = NibbleValue(text[2 * i + 1]);
        output[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Status::Ok();
}

Status HexBinStr::ToString(const std::uint8_t* bytes, std::uint32_t length, String& text)
{
    std::uint64_t textLength = GetStrLenFromBinSize(bytes, length);
    if (textLength > 0xFFFFFFFFu) {
        return Status::FromText(StatusCode::BufferTooSmall, "Output buffer to small. See GetStrLenFromBinSize");
    }
    try {
        text.assign(textLength, '\0');
    } catch (const std::bad_alloc&) {
        return Status::FromFormat(StatusCode::OutOfMemory, "Failed to allocate {1} bytes", textLength);
    } catch (const std::length_error&) {
        return Status::FromFormat(StatusCode::OutOfMemory, "Failed to allocate {1} bytes", textLength);
    }
    return Encode(bytes, length, text.data(), static_cast<std::uint32_t>(textLength));
}

}  // namespace CX::Str
