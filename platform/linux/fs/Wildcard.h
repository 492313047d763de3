#pragma once
// File-name patterns as the platform's directory enumeration matches them: "*" matches any run
// of characters (also none), "?" exactly one UTF-16 unit, anything else itself without regard to
// case. Runs in time proportional to pattern length times name length at worst.
#include <string_view>

namespace Platform::Detail {

char16_t FoldCase(char16_t c);
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);

}  // namespace Platform::Detail
