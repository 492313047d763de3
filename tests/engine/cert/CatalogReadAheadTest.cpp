// The catalog processor's read-ahead thread: what it hands back, in which order, and stopping with
// catalogs still queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/cert/CatalogReadAhead.h"
#include "tests/engine/cert/CertEngineTestSupport.h"

namespace {

using HashBytes = std::vector<std::uint8_t>;

Fixtures::Bytes Member(int i)
{
    const std::string text = "read-ahead member " + std::to_string(i) + "\n";
    return Fixtures::Bytes(text.begin(), text.end());
}

class CatalogReadAheadTest : public ::testing::Test {
protected:
    // A catalog of members first..first+count-1; returns its path.
    std::string WriteCatalog(const std::string& name, int first, int count, Fixtures::MemberTagFormat format)
    {
        std::vector<Fixtures::CatalogEntry> entries;
        for (int i = first; i < first + count; ++i)
            entries.push_back({u"member.inf", Member(i), Fixtures::Digest::Sha1});
        Fixtures::CatalogOptions options;
        options.format = format;
        return dir_.Write(
            name, Fixtures::BuildCatalog(entries, Fixtures::Signer::FromPki(Fixtures::SharedTestPki()), options));
    }

    Fixtures::TempDir dir_;
};

TEST_F(CatalogReadAheadTest, HandsCatalogsBackInOrderWithTheirOutcome)
{
    struct Expected {
        std::string path;
        std::vector<HashBytes> hashes;  // in byte order
        std::string error;              // start of the message when the read fails
    };
    std::vector<Expected> expected;
    for (int c = 0; c < 24; ++c) {
        const std::string name = "c" + std::to_string(c) + ".cat";
        Expected e;
        switch (c % 4) {
        case 0:
        case 1: {
            const int first = c * 10;
            const int count = c % 7 + 1;
            e.path = WriteCatalog(name, first, count,
                                  c % 4 == 0 ? Fixtures::MemberTagFormat::HexText : Fixtures::MemberTagFormat::RawHash);
            for (int i = first; i < first + count; ++i) e.hashes.push_back(Fixtures::CatalogHash(Member(i)));
            std::sort(e.hashes.begin(), e.hashes.end());
            break;
        }
        case 2:
            e.path = dir_.WriteText(name, "not a trust list");
            e.error = "CertCreateContext for " + e.path + " failed with error ";
            break;
        default:
            e.path = dir_.Path() + "/" + name;
            e.error = "Open " + e.path + " failed with error ";
            break;
        }
        expected.push_back(e);
    }

    CatalogReadAhead readAhead(nullptr);
    ASSERT_TRUE(readAhead.Start());
    std::vector<std::unique_ptr<CatalogReadAhead::Catalog>> taken;
    for (const Expected& e : expected) {
        readAhead.Submit(CX::ToWString(Wide(e.path)));
        while (auto catalog = readAhead.Take(false)) taken.push_back(std::move(catalog));
    }
    while (auto catalog = readAhead.Take(true)) taken.push_back(std::move(catalog));
    EXPECT_EQ(readAhead.Pending(), 0u);

    ASSERT_EQ(taken.size(), expected.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const CatalogReadAhead::Catalog& catalog = *taken[i];
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(std::string(catalog.path.begin(), catalog.path.end()), expected[i].path);
        if (!expected[i].error.empty()) {
            EXPECT_TRUE(catalog.status.IsError());
            EXPECT_EQ(std::string(catalog.status.message).rfind(expected[i].error, 0), 0u) << catalog.status.message;
            continue;
        }
        ASSERT_TRUE(catalog.status.IsOk()) << catalog.status.message;
        std::vector<HashBytes> hashes;
        for (const TQ::CatalogHash& hash : catalog.members.Hashes())
            hashes.emplace_back(hash.bytes, hash.bytes + hash.length);
        EXPECT_EQ(hashes, expected[i].hashes);
    }
}

TEST_F(CatalogReadAheadTest, StopsWithCatalogsStillQueued)
{
    const std::string path = WriteCatalog("big.cat", 0, 300, Fixtures::MemberTagFormat::HexText);
    CX::Util::DynMemPool buffer(0);
    {
        CatalogReadAhead readAhead(&buffer);
        ASSERT_TRUE(readAhead.Start());
        for (int i = 0; i < 40; ++i) readAhead.Submit(CX::ToWString(Wide(path)));
        auto first = readAhead.Take(true);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->members.Hashes().size(), 300u);
    }
    // The caller's buffer held the last file read.
    EXPECT_EQ(buffer.GetSize(), Fixtures::ReadFileBytes(path).size());
}

}  // namespace
