#include "platform/linux/fs/PathForms.h"

namespace Platform::Detail {

std::u16string_view ViewOf(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
    return true;
}

bool IsForeignNamespacePath(std::u16string_view path)
{
    return StartsWithNoCase(path, u"\\??\\") || StartsWithNoCase(path, u"\\Device\\") ||
           StartsWithNoCase(path, u"\\\\");
}

bool IsAbsoluteLinuxPath(std::u16string_view path)
{
    return !path.empty() && IsSeparator(path[0]) && !IsForeignNamespacePath(path);
}

std::optional<VolumeGuidPath> SplitVolumeGuidPath(std::u16string_view path)
{
    constexpr std::u16string_view kWin32 = u"\\\\?\\Volume";
    constexpr std::u16string_view kNt = u"\\??\\Volume";
    std::size_t start;
    if (StartsWithNoCase(path, kWin32))
        start = kWin32.size();
    else if (StartsWithNoCase(path, kNt))
        start = kNt.size();
    else
        return std::nullopt;
    if (path.size() < start + kVolumeGuidTextLength) return std::nullopt;
    std::u16string_view guid = path.substr(start, kVolumeGuidTextLength);
    if (guid.front() != u'{' || guid.back() != u'}') return std::nullopt;
    std::u16string_view rest = path.substr(start + kVolumeGuidTextLength);
    if (!rest.empty() && !IsSeparator(rest.front())) return std::nullopt;
    return VolumeGuidPath{std::u16string(guid), std::u16string(rest)};
}

std::u16string_view LastComponent(std::u16string_view path)
{
    while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
    std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace Platform::Detail
