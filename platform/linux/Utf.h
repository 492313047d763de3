#pragma once
// UTF-8 / UTF-16 transcoding at the seam between Linux names (any bytes but "/" and NUL) and the
// wide strings above. Nothing is lost: a byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC00 + byte (U+DC80..U+DCFF) and turns back into that byte.
#include <string>
#include <string_view>

namespace Platform::Detail {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// A name or path the file system hands up. A "\" in it is part of a name here, so it travels as
// U+DC5C: every "\" in a wide path is then a separator the caller wrote, and the path reopens as
// exactly the file that was named.
std::u16string NativeToWide(std::string_view native);

// A path given by a caller as the file system expects it: "\" and "/" between components become
// "/", U+DC5C becomes "\" again and escaped bytes their own byte.
std::string ToNativePath(std::u16string_view path);
std::string ToNativePath(const char16_t* path);

}  // namespace Platform::Detail
