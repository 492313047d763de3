#pragma once
// Small path-text rules shared by the verifier, the catalog processor and the list mode.
#include <string_view>

#include "cx/String.h"
#include "platform/Paths.h"

namespace PathText {

inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// ASCII case-insensitive prefix test; the prefixes the system tests are ASCII.
inline bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i], b = prefix[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    return true;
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

}  // namespace PathText
