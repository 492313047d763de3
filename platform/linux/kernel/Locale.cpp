#include "platform/Locale.h"

#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace Platform {
namespace {

constexpr WORD kEnglishUnitedStates = 0x0409;
constexpr DWORD kUnknown = 0xFFFFFFFF;

// Languages whose script, and so code page, depends on the sublanguage.
struct ExactLanguage {
    WORD language;
    DWORD codePage;
};
constexpr ExactLanguage kExactLanguages[] = {
    {0x0404, 950},  {0x0804, 936},  {0x0C04, 950},  {0x1004, 936},  {0x1404, 950},   // Chinese
    {0x0C1A, 1251}, {0x1C1A, 1251}, {0x201A, 1251}, {0x281A, 1251}, {0x301A, 1251},  // Cyrillic Serbian, Bosnian
    {0x082C, 1251},                                                                  // Cyrillic Azeri
    {0x0843, 1251},                                                                  // Cyrillic Uzbek
};

struct PrimaryLanguage {
    WORD primary;
    DWORD codePage;
};
constexpr PrimaryLanguage kPrimaryLanguages[] = {
    {0x01, 1256}, {0x02, 1251}, {0x03, 1252}, {0x05, 1250}, {0x06, 1252}, {0x07, 1252}, {0x08, 1253}, {0x09, 1252},
    {0x0A, 1252}, {0x0B, 1252}, {0x0C, 1252}, {0x0D, 1255}, {0x0E, 1250}, {0x0F, 1252}, {0x10, 1252}, {0x11, 932},
    {0x12, 949},  {0x13, 1252}, {0x14, 1252}, {0x15, 1250}, {0x16, 1252}, {0x18, 1250}, {0x19, 1251}, {0x1A, 1250},
    {0x1B, 1250}, {0x1C, 1250}, {0x1D, 1252}, {0x1E, 874},  {0x1F, 1254}, {0x20, 1256}, {0x21, 1252}, {0x22, 1251},
    {0x23, 1251}, {0x24, 1250}, {0x25, 1257}, {0x26, 1257}, {0x27, 1257}, {0x29, 1256}, {0x2A, 1258}, {0x2C, 1254},
    {0x2D, 1252}, {0x2F, 1251}, {0x36, 1252}, {0x38, 1252}, {0x39, 0},    {0x3C, 1252}, {0x3E, 1252}, {0x3F, 1251},
    {0x40, 1251}, {0x41, 1252}, {0x43, 1254}, {0x44, 1251}, {0x45, 0},    {0x46, 0},    {0x47, 0},    {0x49, 0},
    {0x4A, 0},    {0x4B, 0},    {0x4E, 0},    {0x50, 1251}, {0x56, 1252},
};

DWORD DefaultAnsiCodePage(LCID locale)
{
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT) locale = kEnglishUnitedStates;
    if (locale > 0xFFFF) return kUnknown;  // a sort order this system does not know
    const WORD language = static_cast<WORD>(locale);
    for (const ExactLanguage& exact : kExactLanguages)
        if (exact.language == language) return exact.codePage;
    const WORD primary = language & 0x3FF;
    // A primary language alone (sublanguage 0) names no locale.
    if ((language >> 10) == 0) return kUnknown;
    for (const PrimaryLanguage& entry : kPrimaryLanguages)
        if (entry.primary == primary) return entry.codePage;
    return kUnknown;
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size)
{
    if ((type & ~LOCALE_RETURN_NUMBER) != LOCALE_IDEFAULTANSICODEPAGE) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (size < 0 || (size > 0 && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD codePage = DefaultAnsiCodePage(locale);
    if (codePage == kUnknown) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text;
    if (type & LOCALE_RETURN_NUMBER) {
        text.resize(sizeof(DWORD) / sizeof(char16_t));
        std::memcpy(text.data(), &codePage, sizeof(DWORD));
    } else {
        for (char c : std::to_string(codePage)) text.push_back(static_cast<char16_t>(c));
        text.push_back(u'\0');
    }
    const int needed = static_cast<int>(text.size());
    if (size == 0) return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, text.data(), text.size() * sizeof(char16_t));
    return needed;
}

}  // namespace Platform
