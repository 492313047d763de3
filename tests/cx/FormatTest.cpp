#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cx/Format.h"
#include "cx/String.h"

namespace {

struct Formatted {
    std::uint32_t code;
    std::string text;
};

template <class... Args>
Formatted F(const char* format, const Args&... args)
{
    CX::String out;
    std::uint32_t code = CX::FormatToString(out, format, args...);
    return {code, std::string(out.data(), out.size())};
}

struct Case {
    const char* name;
    Formatted actual;
    std::string expected;
};

void ExpectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.code, 0u);
        EXPECT_EQ(c.actual.text, c.expected);
    }
}

enum class Color : std::uint16_t { Red = 0xBEEF };

TEST(Format, GrammarEscapesAndIndexes)
{
    ExpectCases({
        {"empty format", F(""), ""},
        {"literal only", F("plain } text }}"), "plain } text }}"},
        {"brace escape", F("{{"), "{"},
        {"escaped placeholder", F("{{1}", 5u), "{1}"},
        {"empty options", F("[{1:}]", 5u), "[5]"},
        {"automatic", F("{}-{}", 1u, 2u), "1-2"},
        {"explicit does not move automatic", F("{2}{}", 1u, 2u), "21"},
        {"reuse", F("{1}{1}{1}", 7u), "777"},
        {"index zero", F("a{0}b", 1u), "a{?0?}b"},
        {"index past end", F("{3}|{1}", 1u, 2u), "{?3?}|1"},
        {"automatic past end", F("{}{}", 1u), "1{?2?}"},
        {"huge index saturates", F("{99999999999}", 1u), "{?4294967295?}"},
        {"no arguments", F("{1}"), "{?1?}"},
        {"radix then options", F("{1:X:<'.'10}", 255u), "000000FF.."},
        {"sixteen arguments", F("{16}{1}", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), "161"},
    });
}

TEST(Format, SyntaxErrorsStopWithInvalidArgument)
{
    for (const char* format :
         {"{", "abc{", "{1", "{1:Q}", "{1:X4}", "{1:'0}", "{1:'", "{1:'0'<4}", "{1:4.2x}", "{1:<<}", "{a}"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(F(format, 1u).code, CX::StatusCode::InvalidArgument);
    }
    // What was handed over before the error stays; only the staging block is dropped.
    std::string before(5000, 'b');
    before += "{1:Q}";
    Formatted partial = F(before.c_str(), 1u);
    EXPECT_EQ(partial.code, CX::StatusCode::InvalidArgument);
    EXPECT_EQ(partial.text, std::string(4096, 'b'));
}

TEST(Format, PaddingAndAlignment)
{
    ExpectCases({
        {"zero fill", F("{1:'0'4}", 7u), "0007"},
        {"width is a minimum", F("{1:'0'2}", 123u), "123"},
        {"centre odd pad", F("[{1:|3}]", 5u), "[ 5 ]"},
        {"centre extra before", F("[{1:|' '12}]", "CertVer"), "[   CertVer  ]"},
        {"centre one", F("[{1:|2}]", 5u), "[ 5]"},
        {"left", F("[{1:<6}]", "ab"), "[ab    ]"},
        {"right explicit", F("[{1:>'*'4}]", "ab"), "[**ab]"},
        {"fill is any byte", F("{1:'''3}", 1u), "''1"},
        {"closing brace fill", F("{1:'}'3}", 1u), "}}1"},
        {"defaults reapplied", F("{1:<'x'4}{2}", 1u, 2u), "1xxx2"},
        {"long pad crosses staging blocks", F("{1:'-'5000}", "z"), std::string(4999, '-') + "z"},
    });
}

TEST(Format, IntegersOfEveryWidth)
{
    ExpectCases({
        {"u32 zero", F("{1}", 0u), "0"},
        {"u32 max", F("{1}", 4294967295u), "4294967295"},
        {"u32 hex", F("{1:X}", 255u), "000000FF"},
        {"u32 lower hex", F("{1:x}", 255u), "000000ff"},
        {"i32 min", F("{1}", std::numeric_limits<std::int32_t>::min()), "-2147483648"},
        {"i32 negative lower hex", F("{1:x}", -1), "ffffffff"},
        {"i32 negative upper hex", F("{1:X}", -1), "FFFFFFFF"},
        {"i32 positive", F("{1}", 2147483647), "2147483647"},
        {"u16 decimal", F("{1}", std::uint16_t{65535}), "65535"},
        {"u16 hex has 4 digits", F("{1:X}", std::uint16_t{0xAB}), "00AB"},
        {"u64 max", F("{1}", std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {"u64 hex", F("{1:X}", std::uint64_t{1}), "0000000000000001"},
        {"i64 negative", F("{1}", std::int64_t{-9}), "-9"},
        {"i64 min", F("{1}", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {"i64 hex", F("{1:X}", std::int64_t{-1}), "FFFFFFFFFFFFFFFF"},
        {"size_t max", F("{1}", std::numeric_limits<std::size_t>::max()),
         std::to_string(std::numeric_limits<std::size_t>::max())},
        {"long long", F("{1}", 10000000000LL), "10000000000"},
        {"bool", F("{1}{2}", true, false), "10"},
        {"enum", F("{1:X}", Color::Red), "BEEF"},
        {"short", F("{1}", static_cast<short>(-5)), "-5"},
        {"digit counts", F("{1} {2} {3} {4} {5} {6}", 9u, 10u, 99u, 100u, 9999u, 10000u), "9 10 99 100 9999 10000"},
        {"odd digit count", F("{1}", 1234567u), "1234567"},
    });
}

TEST(Format, FloatingPointFixedAndExponential)
{
    ExpectCases({
        {"default precision", F("{1}", 0.25), "0.250000"},
        {"precision five", F("{1:.5}", 0.25), "0.25000"},
        {"precision zero", F("{1:.}", 2.5), "3"},
        {"rounding", F("{1:.2}", 1.005), "1.00"},
        {"negative zero", F("{1:.2}", -0.0), "-0.00"},
        {"float", F("{1:.1}", 1.5f), "1.5"},
        {"magnitude switches", F("{1:.5}", 1e60), "1.00000E60"},
        {"just below the switch", F("{1:.0}", 1e59), "99999999999999997168788049560464200849936328366177157906432"},
        {"precision 61 switches", F("{1:.61}", 0.5),
         "5.0000000000000000000000000000000000000000000000000000000000000E-1"},
        {"infinity", F("{1} {2:.3}", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()),
         "# -#"},
        {"not a number", F("{1}", std::nan("")), "*"},
        {"padding applies", F("{1:'0'8.2}", 3.14159), "00003.14"},
    });
    EXPECT_EQ(F("{1:.121}", 1.0).code, CX::StatusCode::InvalidArgument);
    EXPECT_EQ(F("{1:.4294967295}", 1.0).code, CX::StatusCode::InvalidArgument);
}

TEST(Format, NarrowAndWideText)
{
    const char buffer[4] = {'a', 'b', 'c', 'd'};  // no NUL: must not be read past
    std::string withNul("ab\0cd", 5);
    CX::WString wide = u"wide";
    ExpectCases({
        {"narrow pointer", F("<{1}>", static_cast<const char*>("text")), "<text>"},
        {"std string", F("{1}", std::string("std")), "std"},
        {"cx string", F("{1}", CX::String("cx")), "cx"},
        {"view", F("{1}", std::string_view("view-x").substr(0, 4)), "view"},
        {"object stops at NUL", F("{1}", withNul), "ab"},
        {"unterminated array", F("{1}", buffer), "abcd"},
        {"utf16 pointer", F("{1}", u"Gr\u00FC\u00DFe \u20AC \U0001F600"),
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"wide string object", F("{1:|8}", wide), "  wide  "},
        {"wide view", F("[{1}]", std::u16string_view(u"xyz").substr(1)), "[yz]"},
        {"empty wide", F("[{1}]", CX::WString()), "[]"},
        {"lone surrogate replaced", F("{1}", u"a\xD800z"), "a\xEF\xBF\xBDz"},
        {"radix and precision ignored for text", F("{1:X:.3}", "abc"), "abc"},
    });
    EXPECT_EQ(F("{1}", static_cast<const char*>(nullptr)).code, CX::StatusCode::InvalidArgument);
    EXPECT_EQ(F("{1}", static_cast<const char16_t*>(nullptr)).code, CX::StatusCode::InvalidArgument);
}

TEST(Format, WideArgumentLimitIs8191Utf8Bytes)
{
    std::u16string ascii(8191, u'a');
    Formatted ok = F("{1}", ascii.c_str());
    EXPECT_EQ(ok.code, 0u);
    EXPECT_EQ(ok.text.size(), 8191u);
    EXPECT_EQ(F("{1}", ascii).code, 0u);

    ascii.push_back(u'a');
    EXPECT_EQ(F("{1}", ascii.c_str()).code, CX::StatusCode::InvalidArgument);
    EXPECT_EQ(F("{1}", ascii).code, CX::StatusCode::InvalidArgument);

    // Multi-byte characters count in UTF-8 bytes: 2730 euro signs are 8190 bytes.
    std::u16string euros(2730, u'\u20AC');
    EXPECT_EQ(F("{1}", euros + u"a").code, 0u);
    EXPECT_EQ(F("{1}", euros + u"ab").code, CX::StatusCode::InvalidArgument);
}

TEST(Format, FixedBufferCapacity)
{
    char buffer[1024];
    std::string exact(1023, 'q');
    EXPECT_EQ(CX::FormatToBuffer(buffer, 1023, "{1}", exact), 0u);
    EXPECT_EQ(std::string(buffer), exact);

    std::string over(1024, 'q');
    EXPECT_EQ(CX::FormatToBuffer(buffer, 1023, "{1}", over), CX::StatusCode::FormatOverflow);
    EXPECT_LE(std::string(buffer).size(), 1023u);  // still terminated inside the buffer

    buffer[0] = 'x';
    EXPECT_EQ(CX::FormatToBuffer(buffer, 1023, ""), 0u);
    EXPECT_EQ(buffer[0], 0);

    // A small buffer overflows on the final block, not only on full ones.
    char small[9];
    EXPECT_EQ(CX::FormatToBuffer(small, 8, "{1}-{2}", 1234u, 567u), 0u);
    EXPECT_STREQ(small, "1234-567");
    EXPECT_EQ(CX::FormatToBuffer(small, 8, "{1}-{2}", 1234u, 5678u), CX::StatusCode::FormatOverflow);

    EXPECT_EQ(CX::FormatToBuffer(nullptr, 10, "x"), CX::StatusCode::InvalidArgument);
    EXPECT_EQ(CX::FormatToBuffer(buffer, 10, nullptr), CX::StatusCode::InvalidArgument);
}

}  // namespace
