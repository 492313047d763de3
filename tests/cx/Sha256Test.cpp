#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "cx/hash/SHA256Hash.h"
#include "cx/str/HexBinStr.h"

namespace {

std::string Hex(const std::uint8_t* digest)
{
    CX::String text;
    EXPECT_TRUE(CX::Str::HexBinStr().ToString(digest, 32, text).IsOk());
    return std::string(text.data(), text.size());
}

std::string DigestOf(CX::Hash::IHash& hash, const std::string& message)
{
    std::uint8_t digest[32];
    EXPECT_TRUE(hash.Reset(0).IsOk());
    EXPECT_TRUE(
        hash.Update(reinterpret_cast<const std::uint8_t*>(message.data()), static_cast<std::uint32_t>(message.size()))
            .IsOk());
    EXPECT_TRUE(hash.Final(digest).IsOk());
    return Hex(digest);
}

std::string OpenSslDigest(const std::string& message)
{
    std::uint8_t digest[32];
    unsigned length = 0;
    EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest);
}

TEST(Sha256, PublishedVectors)
{
    CX::Hash::SHA256Hash hash;
    EXPECT_STREQ(hash.GetName(), "SHA256");
    EXPECT_EQ(hash.GetSize(), 32u);
    EXPECT_EQ(DigestOf(hash, ""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(DigestOf(hash, "abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(DigestOf(hash, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
    EXPECT_EQ(DigestOf(hash, std::string(1000000, 'a')),
              "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0");
}

TEST(Sha256, PaddingBoundariesMatchOpenSsl)
{
    CX::Hash::SHA256Hash hash;
    for (std::size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129}) {
        SCOPED_TRACE(length);
        std::string message(length, '\0');
        for (std::size_t i = 0; i < length; ++i) message[i] = static_cast<char>(i * 7 + 3);
        EXPECT_EQ(DigestOf(hash, message), OpenSslDigest(message));
    }
}

TEST(Sha256, PiecewiseUpdatesAndRepeatedFinal)
{
    std::string message(1000, 'x');
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i);
    CX::Hash::SHA256Hash hash;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    std::size_t offset = 0;
    for (std::uint32_t piece : {0u, 1u, 62u, 1u, 64u, 200u, 3u, 669u}) {
        ASSERT_TRUE(hash.Update(bytes + offset, piece).IsOk());
        offset += piece;
    }
    ASSERT_EQ(offset, message.size());
    std::uint8_t first[32], second[32];
    ASSERT_TRUE(hash.Final(first).IsOk());
    ASSERT_TRUE(hash.Final(second).IsOk());
    EXPECT_EQ(Hex(first), OpenSslDigest(message));
    EXPECT_EQ(Hex(second), Hex(first));

    // More input after Final is refused rather than silently mixed into a finished digest.
    EXPECT_EQ(hash.Update(bytes, 1).code, CX::StatusCode::InvalidArgument);
    EXPECT_TRUE(hash.Reset(0).IsOk());
    EXPECT_TRUE(hash.Update(bytes, 1).IsOk());
}

}  // namespace
