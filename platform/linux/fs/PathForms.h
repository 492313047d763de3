#pragma once
// Recognising the path forms callers hand to the platform. Win32 and NT namespace prefixes have
// no meaning on Linux; "\\?\Volume{GUID}" names a mounted file system.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Detail {

std::u16string_view ViewOf(const char16_t* text);

char16_t FoldAscii(char16_t c);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// "\??\...", "\Device\...", "\\?\...", "\\.\..." and "\\server\share": names of the Windows
// object namespaces and of network shares, none of which exist here.
bool IsForeignNamespacePath(std::u16string_view path);

// A rooted Linux path: begins with a separator and is not a foreign form.
bool IsAbsoluteLinuxPath(std::u16string_view path);

constexpr std::size_t kVolumeGuidTextLength = 38;  // "{" 36 "}"

// For "\\?\Volume{GUID}" or "\??\Volume{GUID}", optionally followed by a separator and more:
// the braced GUID and the rest after it (starting at its separator, possibly empty).
struct VolumeGuidPath {
    std::u16string guid;
    std::u16string rest;
};
std::optional<VolumeGuidPath> SplitVolumeGuidPath(std::u16string_view path);

// The last component of a path, ignoring trailing separators.
std::u16string_view LastComponent(std::u16string_view path);

}  // namespace Platform::Detail
