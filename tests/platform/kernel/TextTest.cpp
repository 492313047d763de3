#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/linux/Utf.h"

namespace {

using Platform::CP_UTF8;

TEST(Text, Utf8ToUtf16SizesAndBuffers)
{
    const char* text = "h\xC3\xA9llo";                                              // 6 bytes, 5 characters
    EXPECT_EQ(Platform::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 6);  // NUL counted
    EXPECT_EQ(Platform::MultiByteToWideChar(CP_UTF8, 0, text, 6, nullptr, 0), 5);

    char16_t out[8] = {};
    EXPECT_EQ(Platform::MultiByteToWideChar(CP_UTF8, 0, text, -1, out, 8), 6);
    EXPECT_EQ(std::u16string(out), u"h\u00E9llo");

    Platform::SetLastError(0);
    EXPECT_EQ(Platform::MultiByteToWideChar(CP_UTF8, 0, text, -1, out, 5), 0);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INSUFFICIENT_BUFFER);

    // Malformed input is kept, not rejected: the byte travels as U+DC00 + byte.
    EXPECT_EQ(Platform::MultiByteToWideChar(CP_UTF8, 0,
                                            "a\xFF"
                                            "b",
                                            3, out, 8),
              3);
    EXPECT_EQ(std::u16string(out, 3),
              u"a\xDCFF"
              u"b");
}

TEST(Text, Utf16ToUtf8SizesAndBuffers)
{
    const char16_t* text = u"\u20AC\U0001F600";  // 3 + 4 bytes
    EXPECT_EQ(Platform::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 8);
    EXPECT_EQ(Platform::WideCharToMultiByte(CP_UTF8, 0, text, 3, nullptr, 0, nullptr, nullptr), 7);

    char out[8];
    EXPECT_EQ(Platform::WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 8, nullptr, nullptr), 8);
    EXPECT_STREQ(out, "\xE2\x82\xAC\xF0\x9F\x98\x80");

    EXPECT_EQ(Platform::WideCharToMultiByte(CP_UTF8, 0, text, -1, out, 7, nullptr, nullptr), 0);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INSUFFICIENT_BUFFER);

    // Lone surrogates that no byte stands for cannot go back to bytes.
    EXPECT_EQ(Platform::WideCharToMultiByte(CP_UTF8, 0, u"\xDC00", 1, out, 8, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(out, 3), "\xEF\xBF\xBD");
}

// Every byte string a Linux name can hold comes back unchanged, and a name's backslash is never a
// separator on the way back.
TEST(Text, NamesRoundTripByteForByte)
{
    const std::string names[] = {
        "plain.sys",    "\xFF.sys",
        "\xC3(",        "\xE2\x82",
        "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xC0\xAF",     "\xEF\xBF\xBD.sys",
        "\x80\xBF\xFE", "h\xC3\xA9\xF0\x9F\x98\x80",
        "\\signed.sys", "..\\..\\x",
        "q\"\nx",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::u16string wide = Platform::Detail::NativeToWide(name);
        EXPECT_EQ(wide.find(u'\\'), std::u16string::npos);
        EXPECT_EQ(Platform::Detail::ToNativePath(u"/d/" + wide), "/d/" + name);
        EXPECT_EQ(Platform::Detail::Utf16ToUtf8(Platform::Detail::Utf8ToUtf16(name)), name);
    }
    // Text differs from a name only in the backslash, which stays a character there.
    EXPECT_EQ(Platform::Detail::Utf8ToUtf16("a\\b"), u"a\\b");
    EXPECT_EQ(Platform::Detail::ToNativePath(u"\\d\\e/f"), "/d/e/f");
    // U+FFFD is a character of its own, not where a bad byte went.
    EXPECT_NE(Platform::Detail::NativeToWide("\xFF"), Platform::Detail::NativeToWide("\xEF\xBF\xBD"));
}

TEST(Text, InvalidCallsFail)
{
    char16_t wide[4];
    char narrow[4];
    Platform::BOOL used = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        Platform::DWORD error;
    };
    const Case cases[] = {
        {"zero length", [&] { return Platform::MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4); },
         Platform::ERROR_INVALID_PARAMETER},
        {"null source", [&] { return Platform::MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4); },
         Platform::ERROR_INVALID_PARAMETER},
        {"other code page", [&] { return Platform::MultiByteToWideChar(1252, 0, "a", -1, wide, 4); },
         Platform::ERROR_INVALID_PARAMETER},
        {"flags", [&] { return Platform::MultiByteToWideChar(CP_UTF8, 8, "a", -1, wide, 4); },
         Platform::ERROR_INVALID_FLAGS},
        {"null target with size", [&] { return Platform::MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 4); },
         Platform::ERROR_INVALID_PARAMETER},
        {"wide zero length",
         [&] { return Platform::WideCharToMultiByte(CP_UTF8, 0, u"a", 0, narrow, 4, nullptr, nullptr); },
         Platform::ERROR_INVALID_PARAMETER},
        {"used-default flag with UTF-8",
         [&] { return Platform::WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, nullptr, &used); },
         Platform::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(Platform::GetLastError(), c.error);
    }
}

}  // namespace
