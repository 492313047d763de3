#include <gtest/gtest.h>

#include <string>

#include "cx/str/UtfConvert.h"

namespace {

TEST(UtfConvert, BufferFormsReportLengthsAndNeverOverrun)
{
    std::uint32_t length = 0;
    ASSERT_TRUE(CX::Str::Utf8ToWide("h\xC3\xA9", nullptr, length).IsOk());
    EXPECT_EQ(length, 3u);  // two characters and the NUL

    char16_t wide[3];
    length = 3;
    ASSERT_TRUE(CX::Str::Utf8ToWide("h\xC3\xA9", wide, length).IsOk());
    EXPECT_EQ(std::u16string(wide), u"h\u00E9");

    // A buffer smaller than needed is refused instead of written past.
    length = 2;
    EXPECT_EQ(CX::Str::Utf8ToWide("h\xC3\xA9", wide, length).code, CX::StatusCode::BufferTooSmall);
    EXPECT_EQ(length, 3u);

    ASSERT_TRUE(CX::Str::WideToUtf8(u"\u20AC", -1, nullptr, length).IsOk());
    EXPECT_EQ(length, 4u);
    char narrow[4];
    length = 3;
    EXPECT_EQ(CX::Str::WideToUtf8(u"\u20AC", -1, narrow, length).code, CX::StatusCode::BufferTooSmall);
    length = 3;
    ASSERT_TRUE(CX::Str::WideToUtf8(u"\u20AC", 1, narrow, length).IsOk());  // explicit length: no NUL
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(narrow, 3), "\xE2\x82\xAC");
}

TEST(UtfConvert, NullAndEmptyInputs)
{
    std::uint32_t length = 0;
    CX::Status status = CX::Str::WideToUtf8(nullptr, -1, nullptr, length);
    EXPECT_EQ(status.code, CX::StatusCode::InvalidArgument);
    EXPECT_STREQ(status.message, "");
    EXPECT_EQ(CX::Str::Utf8ToWide(static_cast<const char*>(nullptr), nullptr, length).code,
              CX::StatusCode::InvalidArgument);

    // Zero wide length: one NUL, or "too small" when the buffer has no room.
    ASSERT_TRUE(CX::Str::WideToUtf8(u"x", 0, nullptr, length).IsOk());
    EXPECT_EQ(length, 1u);
    char narrow[2] = {'x', 'x'};
    length = 2;
    ASSERT_TRUE(CX::Str::WideToUtf8(u"x", 0, narrow, length).IsOk());
    EXPECT_EQ(narrow[0], 0);
    length = 0;
    status = CX::Str::WideToUtf8(u"x", 0, narrow, length);
    EXPECT_EQ(status.code, CX::StatusCode::BufferTooSmall);
    EXPECT_STREQ(status.message, "Output buffer too small");

    CX::String text = "keep";
    ASSERT_TRUE(CX::Str::WideToUtf8(u"", -1, text).IsOk());
    EXPECT_EQ(text, "");
    CX::WString wide = u"keep";
    ASSERT_TRUE(CX::Str::Utf8ToWide("", wide).IsOk());
    EXPECT_EQ(wide, u"");
    EXPECT_EQ(CX::Str::Utf8ToWide(static_cast<const char*>(nullptr), wide).code, CX::StatusCode::InvalidArgument);
}

TEST(UtfConvert, StringFormsAcrossTheirStackLimits)
{
    // 3999 characters + NUL fit the 4000-character stack buffer; 4000 + NUL take the heap.
    for (std::size_t count : {3999u, 4000u, 4001u, 9000u}) {
        SCOPED_TRACE(count);
        std::string utf8;
        for (std::size_t i = 0; i < count; ++i) utf8 += (i % 2) ? "\xC3\xA9" : "z";
        CX::WString wide;
        ASSERT_TRUE(CX::Str::Utf8ToWide(utf8.c_str(), wide).IsOk());
        ASSERT_EQ(wide.size(), count);
        EXPECT_EQ(wide.back(), (count - 1) % 2 ? u'\u00E9' : u'z');

        CX::String back;
        ASSERT_TRUE(CX::Str::WideToUtf8(wide.c_str(), -1, back).IsOk());
        EXPECT_EQ(std::string(back.data(), back.size()), utf8);
        ASSERT_TRUE(CX::Str::WideToUtf8(std::u16string_view(wide.data(), wide.size()), back).IsOk());
        EXPECT_EQ(std::string(back.data(), back.size()), utf8);
        CX::WString viaView;
        ASSERT_TRUE(CX::Str::Utf8ToWide(std::string_view(utf8), viaView).IsOk());
        EXPECT_EQ(viaView, wide);
    }
    // The narrow side's stack limit is 8000 bytes including the NUL.
    for (std::size_t bytes : {7999u, 8000u, 8001u}) {
        SCOPED_TRACE(bytes);
        std::u16string wide(bytes, u'q');
        CX::String narrow;
        ASSERT_TRUE(CX::Str::WideToUtf8(wide.c_str(), -1, narrow).IsOk());
        EXPECT_EQ(narrow.size(), bytes);
        EXPECT_EQ(narrow.find('\0'), CX::String::npos);
    }
}

TEST(UtfConvert, MalformedInputIsKept)
{
    CX::WString wide;
    ASSERT_TRUE(CX::Str::Utf8ToWide("a\xC3(b", wide).IsOk());
    EXPECT_EQ(wide, u"a\xDCC3(b");
    CX::String narrow;
    ASSERT_TRUE(CX::Str::WideToUtf8(wide.c_str(), -1, narrow).IsOk());
    EXPECT_EQ(narrow, "a\xC3(b");
    ASSERT_TRUE(CX::Str::WideToUtf8(u"x\xD800", -1, narrow).IsOk());
    EXPECT_EQ(narrow, "x\xEF\xBF\xBD");
}

}  // namespace
