#include <gtest/gtest.h>

#include <functional>

#include "platform/linux/pe/PeImage.h"
#include "tests/fixtures/PeBuilder.h"

namespace {

using Fixtures::Bytes;
using Platform::Detail::PeImage;

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Appends a certificate table of the given entries (each padded to 8 bytes) and points the
// directory at it.
Bytes WithCertificateTable(Bytes pe, const std::vector<Bytes>& contents)
{
    const auto layout = Fixtures::LayoutOf(pe);
    const std::uint32_t start = static_cast<std::uint32_t>(pe.size());
    for (const Bytes& c : contents) {
        const std::size_t at = pe.size();
        pe.resize(at + 8);
        Put32(pe, at, static_cast<std::uint32_t>(8 + c.size()));
        pe[at + 4] = 0x00;
        pe[at + 5] = 0x02;
        pe[at + 6] = 0x02;
        pe.insert(pe.end(), c.begin(), c.end());
        while (pe.size() % 8) pe.push_back(0);
    }
    Put32(pe, layout.securityDirectoryOffset, start);
    Put32(pe, layout.securityDirectoryOffset + 4, static_cast<std::uint32_t>(pe.size() - start));
    return pe;
}

TEST(PeImage, ReadsHeadersOfBothFormats)
{
    for (bool plus : {false, true}) {
        Fixtures::PeOptions options;
        options.pe32Plus = plus;
        Bytes pe = Fixtures::BuildPe(options);
        auto image = PeImage::Parse(pe);
        ASSERT_TRUE(image) << plus;
        EXPECT_EQ(image->IsPe32Plus(), plus);
        EXPECT_EQ(image->Machine(), plus ? 0x8664 : 0x014C);
        ASSERT_EQ(image->Sections().size(), 2u);
        EXPECT_EQ(image->Sections()[0].name, ".text");
        EXPECT_EQ(image->DataDirectoryCount(), 16u);
        EXPECT_EQ(image->CertificateTable(), PeImage::CertificateTableState::Absent);

        // Without a table, only the checksum and the directory entry are left out of the digest.
        const auto layout = Fixtures::LayoutOf(pe);
        auto ranges = image->AuthenticodeRanges();
        ASSERT_TRUE(ranges);
        ASSERT_EQ(ranges->size(), 3u);
        EXPECT_EQ((*ranges)[0].offset, 0u);
        EXPECT_EQ((*ranges)[0].size, layout.optionalHeaderOffset + 64u);
        EXPECT_EQ((*ranges)[1].offset, layout.optionalHeaderOffset + 68u);
        EXPECT_EQ((*ranges)[2].offset, layout.securityDirectoryOffset + 8u);
        EXPECT_EQ((*ranges)[2].offset + (*ranges)[2].size, pe.size());
    }
}

TEST(PeImage, RejectsWhatIsNotAnImage)
{
    const Bytes good = Fixtures::BuildPe();
    const auto layout = Fixtures::LayoutOf(good);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"DOS header only", [](Bytes& b) { b.resize(64); }},
        {"no MZ", [](Bytes& b) { b[0] = 'X'; }},
        {"PE offset past the end", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
        {"no PE signature", [&](Bytes& b) { b[layout.peHeaderOffset + 1] = 'X'; }},
        {"unknown optional magic", [&](Bytes& b) { b[layout.optionalHeaderOffset] = 0x07; }},
        {"optional header too small",
         [&](Bytes& b) {
             b[layout.peHeaderOffset + 20] = 16;
             b[layout.peHeaderOffset + 21] = 0;
         }},
        {"section table past the end",
         [&](Bytes& b) {
             b[layout.peHeaderOffset + 6] = 0xFF;
             b[layout.peHeaderOffset + 7] = 0xFF;
         }},
        {"cut inside the headers", [&](Bytes& b) { b.resize(layout.optionalHeaderOffset + 50); }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        EXPECT_FALSE(PeImage::Parse(b)) << c.name;
    }
}

TEST(PeImage, WalksCertificateEntriesAtEightByteAlignment)
{
    Bytes pe = WithCertificateTable(Fixtures::BuildPe(), {Bytes(13, 0xAA), Bytes(3, 0xBB)});
    auto image = PeImage::Parse(pe);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->CertificateTable(), PeImage::CertificateTableState::Valid);
    bool malformed = true;
    auto entries = image->CertificateEntries(&malformed);
    EXPECT_FALSE(malformed);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].content.size(), 13u);
    EXPECT_EQ(entries[1].offset, entries[0].offset + 24);
    EXPECT_EQ(entries[1].content[0], 0xBB);
    ASSERT_TRUE(image->FirstSignedDataEntry());

    // The table and its directory entry leave the digest; the rest stays in it.
    auto ranges = image->AuthenticodeRanges();
    ASSERT_TRUE(ranges);
    std::uint64_t covered = 0;
    for (auto r : *ranges) covered += r.size;
    EXPECT_EQ(covered, pe.size() - 4 - 8 - image->CertificateTableRange().size);
}

TEST(PeImage, FlagsCertificateTablesThatDoNotFit)
{
    const Bytes signedPe = WithCertificateTable(Fixtures::BuildPe(), {Bytes(40, 0xAA)});
    const auto layout = Fixtures::LayoutOf(signedPe);
    const std::uint32_t start = static_cast<std::uint32_t>(Fixtures::BuildPe().size());

    Bytes oversized = signedPe;
    Put32(oversized, layout.securityDirectoryOffset + 4, 0x7FFFFFF0u);
    Bytes truncated = signedPe;
    truncated.resize(truncated.size() - 16);
    Bytes insideHeaders = signedPe;
    Put32(insideHeaders, layout.securityDirectoryOffset, 0x10);
    for (const Bytes* b : {&oversized, &truncated, &insideHeaders}) {
        auto image = PeImage::Parse(*b);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CertificateTable(), PeImage::CertificateTableState::Malformed);
        EXPECT_TRUE(image->CertificateEntries().empty());
        EXPECT_FALSE(image->AuthenticodeRanges());
        EXPECT_FALSE(image->FirstSignedDataEntry());
    }

    // An entry claiming more than the table holds ends the walk.
    Bytes longEntry = signedPe;
    Put32(longEntry, start, 4096);
    auto image = PeImage::Parse(longEntry);
    ASSERT_TRUE(image);
    bool malformed = false;
    EXPECT_TRUE(image->CertificateEntries(&malformed).empty());
    EXPECT_TRUE(malformed);
}

TEST(PeImage, FindsTheVersionResource)
{
    Fixtures::VersionResource version;
    version.language = 0x0407;
    Fixtures::PeOptions options;
    options.pe32Plus = true;
    options.version = version;
    Bytes pe = Fixtures::BuildPe(options);
    auto image = PeImage::Parse(pe);
    ASSERT_TRUE(image);
    auto resources = image->Resources(PeImage::kResourceTypeVersion);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].nameId, 1);
    EXPECT_EQ(resources[0].languageId, 0x0407);
    const Bytes expected = Fixtures::BuildVersionResource(version);
    EXPECT_EQ(Bytes(resources[0].data.begin(), resources[0].data.end()), expected);
    EXPECT_TRUE(image->Resources(3).empty());
}

}  // namespace
