#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/trust/Der.h"

namespace {

using Platform::Detail::DerElement;
using Platform::Detail::DerReader;

std::optional<std::int64_t> Time(std::uint8_t tag, const std::string& text)
{
    DerElement e;
    e.tag = tag;
    e.content = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    return Platform::Detail::ParseTime(e);
}

TEST(Der, ParsesSigningTimes)
{
    struct Case {
        std::uint8_t tag;
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {0x17, "700101000000Z", 0},
        {0x17, "491231235959Z", 2524607999},  // two-digit years below 50 are in this century
        {0x17, "500101000000Z", -631152000},
        {0x18, "20240229120000Z", 1709208000},
        {0x18, "20240229120000.123Z", 1709208000},
        {0x18, "20240229120000+0100", std::nullopt},
        {0x17, "2402291200", std::nullopt},
        {0x17, "24022912000xZ", std::nullopt},
        {0x04, "700101000000Z", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Time(c.tag, c.text), c.expected) << c.text;
}

TEST(Der, NeverReadsPastItsInput)
{
    const std::uint8_t cases[][6] = {
        {0x30, 0x05, 0x01, 0x02, 0x00, 0x00},  // length beyond the input
        {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF},  // huge long-form length
        {0x30, 0x80, 0x00, 0x00, 0x00, 0x00},  // indefinite length
        {0x1F, 0x01, 0x00, 0x00, 0x00, 0x00},  // multi-byte tag
    };
    for (const auto& bytes : cases) {
        DerReader r({bytes, 6});
        EXPECT_FALSE(r.Next());
    }
    const std::uint8_t nested[] = {0x30, 0x03, 0x04, 0x01, 0xAA};
    DerReader r(nested);
    auto outer = r.Read(0x30);
    ASSERT_TRUE(outer);
    EXPECT_TRUE(r.AtEnd());
    auto inner = DerReader(outer->content).Read(0x04);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->content.size(), 1u);
    const std::uint8_t oid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0C, 0x01, 0x02};
    EXPECT_EQ(Platform::Detail::OidToText(oid), "1.3.6.1.4.1.311.12.1.2");
}

TEST(Der, TakesIndefiniteLengthsOnlyWhenAsked)
{
    using Bytes = std::vector<std::uint8_t>;
    auto nested = [](int levels) {
        Bytes b;
        for (int i = 0; i < levels; ++i) b.insert(b.end(), {0x30, 0x80});
        for (int i = 0; i < levels; ++i) b.insert(b.end(), {0x00, 0x00});
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::size_t> contentSize;  // nothing: refused
    } cases[] = {
        {"constructed", {0x30, 0x80, 0x04, 0x01, 0xAA, 0x00, 0x00}, 3},
        {"definite inside indefinite", {0x30, 0x80, 0x30, 0x03, 0x04, 0x01, 0xAA, 0x00, 0x00}, 5},
        {"eight levels", nested(8), 28},
        {"nine levels", nested(9), std::nullopt},
        {"primitive", {0x04, 0x80, 0xAA, 0x00, 0x00}, std::nullopt},
        {"no end-of-contents", {0x30, 0x80, 0x04, 0x01, 0xAA}, std::nullopt},
        {"half an end-of-contents", {0x30, 0x80, 0x04, 0x01, 0xAA, 0x00}, std::nullopt},
        {"element past the end", {0x30, 0x80, 0x04, 0x05, 0xAA, 0x00, 0x00}, std::nullopt},
    };
    for (const Case& c : cases) {
        DerReader ber(c.bytes, Platform::Detail::Lengths::IndefiniteToo);
        const auto e = ber.Next();
        ASSERT_EQ(e.has_value(), c.contentSize.has_value()) << c.name;
        if (e) {
            EXPECT_EQ(e->content.size(), *c.contentSize) << c.name;
            EXPECT_EQ(e->whole.size(), c.bytes.size()) << c.name;
            EXPECT_TRUE(ber.AtEnd()) << c.name;
        }
        EXPECT_FALSE(DerReader(c.bytes).Next()) << c.name << ": DER has no indefinite lengths";
    }
}

}  // namespace
