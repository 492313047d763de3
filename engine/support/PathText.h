#pragma once
// Small path-text rules shared by the verifier, the catalog processor, the object cache and the
// list mode.
#include <string_view>

#include "cx/Status.h"
#include "cx/String.h"
#include "platform/Paths.h"

namespace PathText {

inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Case is folded for ASCII letters only: every prefix and suffix the system compares is ASCII.
inline char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

inline bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool StartsWithNoCase(const char16_t* text, std::u16string_view prefix)
{
    return text != nullptr && StartsWithNoCase(std::u16string_view(text), prefix);
}

inline bool IsDevicePath(std::u16string_view path) { return StartsWithNoCase(path, u"\\Device\\"); }

// The second part appended to the first, with a separator between them unless the first already
// ends in one.
inline CX::WString Join(std::u16string_view first, std::u16string_view second)
{
    CX::WString joined(first.data(), first.size());
    if (joined.empty() || !IsSeparator(joined.back())) joined.push_back(Platform::kPathSeparator);
    joined.append(second.data(), second.size());
    return joined;
}

// The first "{...}" of the text, which must be 38 characters from brace to brace.
CX::Status ExtractGuid(std::u16string_view text, CX::WString& guid);

}  // namespace PathText
