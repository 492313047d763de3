// Listing cached objects: grouping rows into objects, every filter criterion, stopping, and the
// fill-in of objects cached without properties.
#include <gtest/gtest.h>

#include "engine/db/WriteRecords.h"
#include "engine/db/services/DBInventory.h"
#include "engine/db/services/IDBInventory.h"
#include "engine/db/services/InventoryAccumulator.h"
#include "tests/engine/db/services/InventoryTestSupport.h"
#include "tests/engine/db/services/ServiceTestSupport.h"

namespace {

using ServiceTest::Listing;
using ServiceTest::ServicesTest;

std::string Hex(char digit, int bytes) { return std::string(static_cast<std::size_t>(bytes) * 2, digit); }
std::string Blob(char digit, int bytes) { return "x'" + Hex(digit, bytes) + "'"; }

std::string VersionBlob(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
{
    TQ::VersionParts parts;
    parts.parts[0] = a;
    parts.parts[1] = b;
    parts.parts[2] = c;
    parts.parts[3] = d;
    std::string text = "x'";
    for (std::uint8_t byte : TQ::PackVersion(parts)) {
        static const char kDigits[] = "0123456789ABCDEF";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text + "'";
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class InventoryTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        inventory = Service<TQ::IDBInventory>();
        ASSERT_NE(inventory, nullptr);
        // Object 1: three paths, two signers (a chain of two, then one); object 2: a version blob of
        // 3 bytes, no thumbprint and an unknown signing level; object 3: a fingerprint of 31 bytes.
        Exec("INSERT INTO [volumes] ([id], [volume_guid], [ntfs_journal_id]) VALUES (1, '{vol-1}', 0);");
        Exec(("INSERT INTO [objects] ([id], [file_type], [file_description], [product_name], [publisher], "
              "[file_version], [product_version], [file_size], [fingerprint], [signing_level]) VALUES "
              "(1, 0, 'Alpha', 'Alpha Suite', 'Pub A', " +
              VersionBlob(1, 5, 0, 0) + ", " + VersionBlob(2, 0, 3, 4) + ", 100, " + Blob('1', 32) +
              ", 12), "
              "(2, 4, 'Beta', 'Beta Suite', 'Pub B', x'00', NULL, 2000, " +
              Blob('2', 32) +
              ", 99), "
              "(3, 2, 'Gamma', 'Gamma Suite', 'Pub A', " +
              VersionBlob(2, 0, 0, 0) + ", NULL, 50, " + Blob('3', 31) + ", 1);")
                 .c_str());
        Exec(
            "INSERT INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [path]) VALUES "
            "(1, 1, 1, 'dir\\b.exe'), (1, 1, 2, 'dir\\a.exe'), (1, 1, 3, 'dir\\c.exe'), (2, 1, 4, 'x\\beta.dll'), "
            "(3, 1, 5, 'y\\gamma.sys');");
        Exec(("INSERT INTO [objects_thumbprints] ([id], [thumbprint]) VALUES (1, " + Blob('A', 32) + "), (2, " +
              Blob('B', 32) + "), (3, " + Blob('C', 32) + "), (4, " + Blob('D', 31) + ");")
                 .c_str());
        Exec(
            "INSERT INTO [objects_thumbprints_xref] ([object_id], [thumbprint_id], [sig_level]) VALUES "
            "(1, 1, 0), (1, 2, 1), (1, 3, 65536), (3, 4, 0);");
    }

    std::vector<std::int64_t> Sizes(const Listing& listing)
    {
        std::vector<std::int64_t> sizes;
        for (const auto& object : listing.objects) sizes.push_back(object.fileSize);
        return sizes;
    }

    TQ::IDBInventory* inventory = nullptr;
};

TEST_F(InventoryTest, EachObjectComesOnceWithSortedPathsAndSignerGroups)
{
    Listing listing;
    ASSERT_TRUE(inventory->GetObjects(&Listing::Collect, &listing, nullptr).IsOk());
    ASSERT_EQ(listing.objects.size(), 3u);

    const auto& alpha = listing.objects[0];
    EXPECT_EQ(alpha.fileType, 1u);
    EXPECT_EQ(alpha.fileSize, 100);
    EXPECT_EQ(alpha.fingerprint, Wide("6400000000000000" + Hex('1', 32)));
    EXPECT_EQ(alpha.fileDescription, u"Alpha");
    EXPECT_EQ(alpha.productName, u"Alpha Suite");
    EXPECT_EQ(alpha.publisher, u"Pub A");
    EXPECT_EQ(alpha.fileVersion, (std::vector<std::uint16_t>{1, 5, 0, 0}));
    EXPECT_EQ(alpha.productVersion, (std::vector<std::uint16_t>{2, 0, 3, 4}));
    EXPECT_EQ(alpha.signingLevel, 256u);
    EXPECT_EQ(alpha.paths,
              (std::vector<std::u16string>{u"\\\\?\\Volume{vol-1}\\dir\\a.exe", u"\\\\?\\Volume{vol-1}\\dir\\b.exe",
                                           u"\\\\?\\Volume{vol-1}\\dir\\c.exe"}));
    EXPECT_EQ(alpha.signers, (std::vector<std::vector<std::u16string>>{{Wide(Hex('A', 32)), Wide(Hex('B', 32))},
                                                                       {Wide(Hex('C', 32))}}));

    const auto& beta = listing.objects[1];
    EXPECT_EQ(beta.fileType, 8u);
    EXPECT_EQ(beta.fileVersion, (std::vector<std::uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(beta.productVersion, (std::vector<std::uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(beta.signingLevel, 1u);
    EXPECT_EQ(beta.signers, (std::vector<std::vector<std::u16string>>{{}}));

    const auto& gamma = listing.objects[2];
    EXPECT_EQ(gamma.fileType, 4u);
    EXPECT_EQ(gamma.fingerprint, u"");
    EXPECT_EQ(gamma.signingLevel, 2u);
    EXPECT_EQ(gamma.signers, (std::vector<std::vector<std::u16string>>{{}}));  // a 31-byte thumbprint adds nothing
}

TEST_F(InventoryTest, EveryFilterCriterionSelectsItsObjects)
{
    const std::u16string fingerprint = Wide("D007000000000000" + Hex('2', 32));
    const std::u16string thumbprint = Wide(Hex('C', 32));
    struct Case {
        const char* name;
        TQ::InventoryFilter filter;
        std::vector<std::int64_t> sizes;  // empty: nothing matches
    };
    auto filter = [](std::uint32_t mask, auto&& set) {
        TQ::InventoryFilter f;
        f.mask = mask;
        set(f);
        return f;
    };
    auto none = [](TQ::InventoryFilter&) {};
    auto version = [](std::uint16_t(&words)[4], std::uint16_t a, std::uint16_t b) {
        words[0] = a;
        words[1] = b;
    };
    const Case cases[] = {
        {"empty mask", filter(0, none), {100, 2000, 50}},
        {"min size", filter(TQ::InventoryByMinFileSize, [](auto& f) { f.minFileSize = 100; }), {100, 2000}},
        {"max size", filter(TQ::InventoryByMaxFileSize, [](auto& f) { f.maxFileSize = 100; }), {100, 50}},
        {"exact path, any case", filter(TQ::InventoryByPath, [](auto& f) { f.path = u"DIR\\B.EXE"; }), {100}},
        {"pattern", filter(TQ::InventoryByPathPattern, [](auto& f) { f.path = u"x\\*.dll"; }), {2000}},
        {"exact path wins over pattern",
         filter(TQ::InventoryByPath | TQ::InventoryByPathPattern, [](auto& f) { f.path = u"x\\*.dll"; }),
         {}},
        {"fingerprint",
         filter(TQ::InventoryByFingerprint, [&](auto& f) { f.fingerprint = fingerprint.c_str(); }),
         {2000}},
        {"description", filter(TQ::InventoryByFileDescription, [](auto& f) { f.fileDescription = u"Gamma"; }), {50}},
        {"product", filter(TQ::InventoryByProductName, [](auto& f) { f.productName = u"Beta Suite"; }), {2000}},
        {"publisher", filter(TQ::InventoryByPublisher, [](auto& f) { f.publisher = u"Pub A"; }), {100, 50}},
        // In version order 1.5.0.0 lies inside [1.0.0.0, 2.0.0.0]; compared as stored bytes it would not.
        {"file version range",
         filter(TQ::InventoryByMinFileVersion | TQ::InventoryByMaxFileVersion,
                [&](auto& f) {
                    version(f.minFileVersion, 1, 0);
                    version(f.maxFileVersion, 2, 0);
                }),
         {100, 50}},
        {"min file version",
         filter(TQ::InventoryByMinFileVersion, [&](auto& f) { version(f.minFileVersion, 1, 6); }),
         {50}},
        {"product version range",
         filter(TQ::InventoryByMinProductVersion | TQ::InventoryByMaxProductVersion,
                [&](auto& f) {
                    version(f.minProductVersion, 1, 9);
                    version(f.maxProductVersion, 2, 1);
                }),
         {100}},
        {"thumbprint", filter(TQ::InventoryByThumbprint, [&](auto& f) { f.thumbprint = thumbprint.c_str(); }), {100}},
        {"file type bit without types", filter(TQ::InventoryByFileType, none), {}},
        {"file types 0 and 2", filter(TQ::InventoryByFileType, [](auto& f) { f.fileTypes = 0b0101; }), {100, 50}},
        {"file type 4", filter(TQ::InventoryByFileType, [](auto& f) { f.fileTypes = 0b1000; }), {2000}},
        {"signing level 12", filter(TQ::InventoryBySigningLevel, [](auto& f) { f.signingLevels = 1u << 8; }), {100}},
        {"signing levels 1 and 14",
         filter(TQ::InventoryBySigningLevel, [](auto& f) { f.signingLevels = (1u << 1) | (1u << 9); }),
         {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listing listing;
        CX::Status status = inventory->GetObjects(&Listing::Collect, &listing, &c.filter);
        if (c.sizes.empty()) {
            EXPECT_EQ(status.code, CX::StatusCode::NotFound);
            EXPECT_STREQ(status.message, "");
        } else {
            EXPECT_TRUE(status.IsOk()) << status.message;
        }
        EXPECT_EQ(Sizes(listing), c.sizes);
    }
}

TEST_F(InventoryTest, ACallbackThatSaysStopEndsTheListingWithCode23)
{
    for (std::size_t stopAfter : {1u, 3u}) {
        Listing listing;
        listing.stopAfter = stopAfter;
        CX::Status status = inventory->GetObjects(&Listing::Collect, &listing, nullptr);
        EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
        EXPECT_STREQ(status.message, "");
        EXPECT_EQ(listing.objects.size(), stopAfter);
    }
    // The statement was reset: the next listing starts from the first object.
    Listing again;
    EXPECT_TRUE(inventory->GetObjects(&Listing::Collect, &again, nullptr).IsOk());
    EXPECT_EQ(again.objects.size(), 3u);
}

TEST_F(InventoryTest, ObjectsLargerThanTheFixedBuffersComeWhole)
{
    Exec(("INSERT INTO [objects] ([id], [file_type], [file_description], [file_size], [fingerprint]) VALUES (9, 0, "
          "'Big', 7, " +
          Blob('9', 32) + ");")
             .c_str());
    Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [path]) "
        "SELECT 9, 1, 1000 + i, printf('p\\%03d.exe', i) FROM n;");
    Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
        "INSERT INTO [objects_thumbprints] ([id], [thumbprint]) SELECT 100 + i, zeroblob(31) || char(i) FROM n;");
    // 20 signers of 15 certificates each: more groups and thumbprints than fit the fixed arrays.
    Exec(
        "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 19), "
        "c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < 14) "
        "INSERT INTO [objects_thumbprints_xref] ([object_id], [thumbprint_id], [sig_level]) "
        "SELECT 9, 101 + i, i * 65536 + j FROM s, c;");
    TQ::InventoryFilter filter;
    filter.mask = TQ::InventoryByFileDescription;
    filter.fileDescription = u"Big";
    Listing listing;
    ASSERT_TRUE(inventory->GetObjects(&Listing::Collect, &listing, &filter).IsOk());
    ASSERT_EQ(listing.objects.size(), 1u);
    const auto& big = listing.objects[0];
    ASSERT_EQ(big.paths.size(), 300u);
    EXPECT_TRUE(std::is_sorted(big.paths.begin(), big.paths.end()));
    ASSERT_EQ(big.signers.size(), 20u);
    for (const auto& signer : big.signers) EXPECT_EQ(signer.size(), 15u);
}

TEST_F(InventoryTest, WithoutAPathModuleAnObjectWithoutPropertiesIsListedEmptyAndNotUpdated)
{
    Exec(("INSERT INTO [objects] ([id], [file_type], [file_size], [fingerprint], [signing_level]) VALUES (5, 0, 77, " +
          Blob('5', 32) + ", 12);")
             .c_str());
    Exec(
        "INSERT INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [path]) VALUES "
        "(5, 1, 50, 'bare.exe');");
    TQ::InventoryFilter filter;
    filter.mask = TQ::InventoryByMinFileSize | TQ::InventoryByMaxFileSize;
    filter.minFileSize = filter.maxFileSize = 77;
    DBTest::LogCapture log(CX::Log::LevelError);
    Listing listing;
    ASSERT_TRUE(inventory->GetObjects(&Listing::Collect, &listing, &filter).IsOk());
    ASSERT_EQ(listing.objects.size(), 1u);
    EXPECT_EQ(listing.objects[0].fileDescription, u"");
    EXPECT_EQ(listing.objects[0].fileVersion, (std::vector<std::uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(listing.objects[0].signingLevel, 1u);
    EXPECT_EQ(listing.objects[0].paths, (std::vector<std::u16string>{u"\\\\?\\Volume{vol-1}\\bare.exe"}));
    EXPECT_TRUE(log.Contains("NULL helper module "));
    EXPECT_TRUE(log.Contains("Not enought data to update object "));
    EXPECT_EQ(DBTest::Scalar(Main(), "SELECT count(*) FROM [objects] WHERE [id]=5 AND [file_description] IS NULL;"), 1);
}

TEST(InventoryStatementTest, BitsForStoredTypesAndLevels)
{
    using Accumulator = TQ::InventoryAccumulator;
    EXPECT_EQ(Accumulator::FileTypeBit(3), 1u);
    EXPECT_EQ(Accumulator::FileTypeBit(4), 8u);
    const std::pair<std::int64_t, std::uint32_t> levels[] = {
        {0, 1}, {1, 2}, {2, 4}, {4, 8}, {6, 16}, {7, 32}, {8, 64}, {11, 128}, {12, 256}, {14, 512}, {3, 1}, {-1, 1}};
    for (const auto& [stored, bit] : levels) EXPECT_EQ(Accumulator::SigningLevelBit(stored), bit) << stored;
}

}  // namespace
