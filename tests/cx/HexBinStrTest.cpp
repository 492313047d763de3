#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cx/str/HexBinStr.h"

namespace {

TEST(HexBinStr, EncodeUpperCaseWithoutNul)
{
    CX::Str::HexBinStr hex;
    const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    char out[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_TRUE(hex.Encode(bytes, 3, out, 6).IsOk());
    EXPECT_EQ(std::string(out, 8), "00ABFF##");

    CX::Status status = hex.Encode(bytes, 3, out, 5);
    EXPECT_EQ(status.code, CX::StatusCode::BufferTooSmall);
    EXPECT_STREQ(status.message, "Output buffer to small. See GetStrLenFromBinSize");

    EXPECT_EQ(hex.GetStrLenFromBinSize(bytes, 32), 64u);
    EXPECT_EQ(hex.GetBinSizeFromStrLen("", 7), 3u);
}

TEST(HexBinStr, DecodeAcceptsBothCasesAndChecksLengths)
{
    CX::Str::HexBinStr hex;
    std::uint8_t out[4] = {};
    EXPECT_TRUE(hex.Decode("ab", 2, out, 1).IsOk());
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_TRUE(hex.Decode("AB09", 4, out, 2).IsOk());
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0x09);
    // Other characters are not rejected: "g" is 'g' - 48 = 55, so "1g" is 16 + 55.
    EXPECT_TRUE(hex.Decode("1g", 2, out, 1).IsOk());
    EXPECT_EQ(out[0], 71);
    EXPECT_TRUE(hex.Decode("", 0, out, 0).IsOk());

    CX::Status status = hex.Decode("abc", 3, out, 4);
    EXPECT_EQ(status.code, CX::StatusCode::InvalidArgument);
    EXPECT_STREQ(status.message, "cStrInputLen must be a multiple of two");
    status = hex.Decode("abcdef", 6, out, 2);
    EXPECT_EQ(status.code, CX::StatusCode::BufferTooSmall);
    EXPECT_STREQ(status.message, "Output buffer to small. See GetBinSizeFromStrLen");
}

TEST(HexBinStr, ToStringAndAppendAcrossTheStackLimit)
{
    CX::Str::HexBinStr hex;
    CX::String text = "old";
    const std::uint8_t bytes[] = {0x12, 0x34};
    EXPECT_TRUE(hex.ToString(bytes, 2, text).IsOk());
    EXPECT_EQ(text, "1234");

    // 4095 bytes make 8190 characters (stack buffer), 4096 make 8192 (heap buffer).
    for (std::uint32_t length : {4095u, 4096u, 5000u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> data(length);
        for (std::uint32_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i);
        CX::String appended = "pre:";
        ASSERT_TRUE(hex.AppendString(data.data(), length, appended).IsOk());
        ASSERT_EQ(appended.size(), 4 + 2 * std::size_t{length});
        EXPECT_EQ(appended.substr(0, 10), "pre:000102");
        char last[3];
        std::snprintf(last, sizeof last, "%02X", (length - 1) & 0xFF);
        EXPECT_EQ(appended.substr(appended.size() - 2), last);
    }
}

}  // namespace
