#include "platform/linux/Utf.h"

#include <algorithm>
#include <cstdint>

namespace Platform::Detail {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Bytes that are not UTF-8 travel as the lone low surrogate U+DC00 + byte (only 0x80..0xFF occur),
// and a backslash inside a Linux name as U+DC5C: neither can be confused with a real character.
constexpr char16_t kEscapedByteBase = 0xDC00;
constexpr char16_t kNameBackslash = 0xDC5C;

bool IsEscapedByte(char32_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Separators "\\" and "/" become "/" when slashes is set.
std::string ToUtf8(std::u16string_view text, bool slashes)
{
    // Paths are nearly always ASCII: one unit, one byte, written in place.
    std::size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
    std::string out(ascii, '\0');
    for (std::size_t i = 0; i < ascii; ++i) out[i] = slashes && text[i] == u'\\' ? '/' : static_cast<char>(text[i]);
    if (ascii == text.size()) return out;
    out.reserve(text.size() + (text.size() - ascii) * 2);
    for (std::size_t i = ascii; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit < 0x80) {
            out.push_back(slashes && unit == u'\\' ? '/' : static_cast<char>(unit));
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                char32_t low = text[++i];
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
                AppendUtf8(out, kReplacement);
            }
        } else if (IsEscapedByte(unit)) {
            out.push_back(static_cast<char>(unit - kEscapedByteBase));
        } else if (unit == kNameBackslash) {
            out.push_back('\\');
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) { return ToUtf8(text, false); }

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    // Names are mostly ASCII: their leading run of it is widened in one pass, not unit by unit.
    std::size_t i = 0;
    while (i < n && s[i] < 0x80) ++i;
    out.resize(i);
    std::copy(s, s + i, out.begin());
    while (i < n) {
        std::uint8_t b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp, min;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            out.push_back(static_cast<char16_t>(kEscapedByteBase + b));
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < len && i + j < n && (s[i + j] & 0xC0) == 0x80; ++j) cp = (cp << 6) | (s[i + j] & 0x3F);
        if (j < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Only the lead byte is escaped: the bytes after it are looked at again on their own.
            out.push_back(static_cast<char16_t>(kEscapedByteBase + b));
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

std::u16string NativeToWide(std::string_view native)
{
    std::u16string wide = Utf8ToUtf16(native);
    for (char16_t& unit : wide)
        if (unit == u'\\') unit = kNameBackslash;
    return wide;
}

std::string ToNativePath(std::u16string_view path) { return ToUtf8(path, true); }

std::string ToNativePath(const char16_t* path)
{
    return path ? ToNativePath(std::u16string_view(path)) : std::string();
}

}  // namespace Platform::Detail
