#pragma once
// UTF-8 <-> UTF-16 through the platform's conversion. Malformed input is replaced, not rejected.
#include <string_view>

#include "cx/Status.h"
#include "cx/String.h"

namespace CX::Str {

// Buffer form. Without output, stores the needed length in wide characters (NUL included) in
// length. With output, length is its capacity on entry: the text is converted when the needed length
// fits (else BufferTooSmall) and length receives the needed length either way.
Status Utf8ToWide(const char* text, char16_t* output, std::uint32_t& length);

// Buffer form. wideLength -1 means NUL-terminated (the NUL is converted and counted); otherwise no NUL
// is added. Without output, stores the needed byte count in length; with output, length is its
// capacity on entry, as above.
Status WideToUtf8(const char16_t* text, int wideLength, char* output, std::uint32_t& length);

// String forms: the output receives the text without a trailing NUL; on failure it is unchanged.
Status Utf8ToWide(const char* text, WString& output);
Status WideToUtf8(const char16_t* text, int wideLength, String& output);

// Views need no NUL; an empty view gives an empty string.
Status Utf8ToWide(std::string_view text, WString& output);
Status WideToUtf8(std::u16string_view text, String& output);

}  // namespace CX::Str
