#include "tool/ShownPath.h"

#include "cx/str/UtfConvert.h"

namespace {

// The platform hands up a backslash inside a name as U+DC5C and a byte that is not UTF-8 as
// U+DC00 + byte (see platform/Text.h).
constexpr char16_t kNameBackslash = 0xDC5C;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendHex(CX::String& out, unsigned value, int digits)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

// The escape for the unit at `at`, or false when it is shown as it is.
bool AppendEscape(CX::String& out, std::u16string_view path, std::size_t at)
{
    const char16_t unit = path[at];
    if (unit == u'"') {
        out.append("\\\"");
    } else if (unit < 0x20 || unit == 0x7F) {
        out.append("\\x");
        AppendHex(out, unit, 2);
    } else if (unit == kNameBackslash) {
        out.append("\\\\");
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
        out.append("\\x");
        AppendHex(out, unit - 0xDC00u, 2);
    } else if (IsHighSurrogate(unit) && !(at + 1 < path.size() && IsLowSurrogate(path[at + 1]))) {
        out.append("\\u");
        AppendHex(out, unit, 4);
    } else if (IsLowSurrogate(unit) && !(at > 0 && IsHighSurrogate(path[at - 1]))) {
        out.append("\\u");
        AppendHex(out, unit, 4);
    } else {
        return false;
    }
    return true;
}

void AppendPlain(CX::String& out, std::u16string_view run)
{
    if (run.empty()) return;
    CX::String text;
    // Runs hold no lone surrogate, so the conversion cannot fail but for memory.
    if (CX::Str::WideToUtf8(run, text).IsOk()) out.append(text);
}

}  // namespace

CX::String ShownPath(std::u16string_view path)
{
    CX::String out;
    out.reserve(path.size());
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        CX::String escape;
        if (!AppendEscape(escape, path, i)) continue;
        AppendPlain(out, path.substr(runStart, i - runStart));
        out.append(escape);
        runStart = i + 1;
    }
    AppendPlain(out, path.substr(runStart));
    return out;
}
