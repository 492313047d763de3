#include <gtest/gtest.h>

#include <string>

#include "platform/Errors.h"
#include "platform/Locale.h"
#include "platform/Text.h"

namespace {

using namespace Platform;

TEST(Locale, DefaultAnsiCodePageOfALanguage)
{
    struct Case {
        LCID locale;
        DWORD codePage;
    };
    const Case cases[] = {
        {0x0409, 1252},
        {0x0407, 1252},
        {0x0419, 1251},
        {0x0405, 1250},
        {0x0408, 1253},
        {0x041F, 1254},
        {0x040D, 1255},
        {0x0401, 1256},
        {0x0425, 1257},
        {0x042A, 1258},
        {0x041E, 874},
        {0x0411, 932},
        {0x0412, 949},
        {0x0804, 936},
        {0x0404, 950},
        {0x041A, 1250},
        {0x0C1A, 1251},
        {0x0439, 0},
        {LOCALE_USER_DEFAULT, 1252},
    };
    for (const Case& c : cases) {
        DWORD value = 0xDEAD;
        EXPECT_EQ(GetLocaleInfoW(c.locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                 reinterpret_cast<LPWSTR>(&value), 2),
                  2)
            << std::hex << c.locale;
        EXPECT_EQ(value, c.codePage) << std::hex << c.locale;
    }
}

TEST(Locale, TextFormSizesAndFailures)
{
    char16_t text[8] = {};
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), 5);
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_IDEFAULTANSICODEPAGE, text, 8), 5);
    EXPECT_EQ(std::u16string(text), u"1252");

    struct Failure {
        LCID locale;
        LCTYPE type;
        int size;
        DWORD error;
    };
    const Failure failures[] = {
        {0x0409, LOCALE_IDEFAULTANSICODEPAGE, 4, ERROR_INSUFFICIENT_BUFFER},
        {0x0409, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, 1, ERROR_INSUFFICIENT_BUFFER},
        {0x0009, LOCALE_IDEFAULTANSICODEPAGE, 8, ERROR_INVALID_PARAMETER},  // no sublanguage
        {0x047F, LOCALE_IDEFAULTANSICODEPAGE, 8, ERROR_INVALID_PARAMETER},  // unknown language
        {0x0409, 0x0002, 8, ERROR_INVALID_FLAGS},                           // another fact
    };
    for (const Failure& f : failures) {
        SetLastError(0);
        EXPECT_EQ(GetLocaleInfoW(f.locale, f.type, text, f.size), 0) << std::hex << f.locale;
        EXPECT_EQ(GetLastError(), f.error) << std::hex << f.locale;
    }
}

}  // namespace
