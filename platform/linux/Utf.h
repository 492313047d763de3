#pragma once
// UTF-8 / UTF-16 transcoding used inside the platform layer. Malformed input is replaced with
// U+FFFD rather than rejected, as the platform's documented conversion does without flags.
#include <string>
#include <string_view>

namespace Platform::Detail {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// A path given by a caller (either separator accepted) as the file system expects it:
// UTF-8 with "/" between components.
std::string ToNativePath(std::u16string_view path);
std::string ToNativePath(const char16_t* path);

}  // namespace Platform::Detail
