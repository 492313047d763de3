// The catalog store when a run cannot be stored whole, when another process holds it, and when a
// run finds its catalogs under other names.
#include <gtest/gtest.h>

#include <array>

#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Rows;
using DBTest::Scalar;

constexpr char16_t kVolume[] = u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\";

std::array<std::uint8_t, 20> HashOf(int n)
{
    std::array<std::uint8_t, 20> hash{};
    for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(n * 13 + i);
    hash[0] = static_cast<std::uint8_t>(n);
    hash[1] = static_cast<std::uint8_t>(n >> 8);
    return hash;
}

class CatalogStoreFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = std::make_unique<TQ::DBModule>(TQ::DBModule::Options{dir.Path().string(), {}, 200});
        ASSERT_TRUE(module->Init(nullptr).IsOk());
    }
    void TearDown() override
    {
        if (module) {
            EXPECT_TRUE(module->Uninit(1).IsOk());
        }
    }
    sqlite3* Db() { return module->CatalogDb().Handle(); }

    // One catalog with members first..first+count-1 in one call; returns the first failure.
    CX::Status AddCatalog(const char16_t* path, std::int64_t fileId, int first, int count)
    {
        CX::Status status = module->AddCatalog(kVolume, 7, fileId, 1, path);
        if (status.IsError()) return status;
        std::vector<std::array<std::uint8_t, 20>> members;
        for (int i = first; i < first + count; ++i) members.push_back(HashOf(i));
        std::vector<TQ::CatalogHash> hashes;
        for (const auto& hash : members) hashes.push_back({hash.data(), 20});
        return module->AddCatalogHashes(path, hashes.data(), static_cast<std::uint32_t>(hashes.size()));
    }
    std::string Lookup(int n)
    {
        auto hash = HashOf(n);
        CX::WString path;
        CX::Status status = module->GetCatalogByHash(hash.data(), hash.size(), path);
        return status.IsOk() ? DBTest::Narrow(path) : "code " + std::to_string(status.code);
    }
    std::vector<std::string> Catalogs() { return Rows(Db(), "SELECT [id], [path] FROM [catalogs] ORDER BY [id]"); }

    DBTest::TempDir dir;
    std::unique_ptr<TQ::DBModule> module;
};

TEST_F(CatalogStoreFaultTest, AStoreHeldByAnotherProcessIsNamedInUse)
{
    // An exclusive lock is held per process: a second module of this process stands for another run.
    TQ::DBModule second(TQ::DBModule::Options{dir.Path().string(), {}, 200});
    CX::Status status = second.Init(nullptr);
    (void)second.Uninit(1);
    EXPECT_EQ(status.code, TQ::DBStatusCode::OpenFailed);
    const std::string db = dir.File("tqcx.db");
    EXPECT_STREQ(status.message, ("the catalog store " + db +
                                  " is in use by another run; wait for that run to end and start again (Failed to "
                                  "create db " +
                                  db + " with error 5)")
                                     .c_str());
}

TEST_F(CatalogStoreFaultTest, ARunThatCannotBeStoredWholeIsRolledBackAndTheNextOneWorks)
{
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    ASSERT_TRUE(AddCatalog(u"/cat/a.cat", 1, 0, 10).IsOk());
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    const std::vector<std::string> before = Catalogs();

    // A full disk, as SQLite's own page limit makes one: no page beyond those in use.
    const std::int64_t pages = Scalar(Db(), "PRAGMA page_count");
    ASSERT_EQ(Scalar(Db(), ("PRAGMA max_page_count=" + std::to_string(pages)).c_str()), pages);
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    CX::Status status = CX::Status::Ok();
    for (int i = 0; i < 40 && status.IsOk(); ++i) {
        const CX::WString path = CX::ToWString(u"/cat/new" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
        status = AddCatalog(path.c_str(), 100 + i, 1000 + i * 500, 500);
    }
    EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
    EXPECT_EQ(std::string(status.message)
                  .rfind("no space left on the device holding the catalog store " + dir.File("tqcx.db") +
                             "; free some space and start again (",
                         0),
              0u)
        << status.message;
    // Once failed, the run writes nothing more, and its end reports the failure instead of committing.
    EXPECT_STREQ(module->AddCatalog(kVolume, 7, 99, 1, u"/cat/late.cat").message, status.message);
    EXPECT_STREQ(module->EndProcessCatFiles().message, status.message);
    EXPECT_EQ(Catalogs(), before);
    EXPECT_EQ(Lookup(3), "/cat/a.cat");

    // Space again: the next run stores what the failed one could not.
    (void)Scalar(Db(), "PRAGMA max_page_count=1000000");
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 0, 10).code, TQ::DBStatusCode::CatalogUnchanged);
    EXPECT_TRUE(AddCatalog(u"/cat/b.cat", 2, 1000, 500).IsOk());
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    EXPECT_EQ(Lookup(1200), "/cat/b.cat");
}

TEST_F(CatalogStoreFaultTest, AFailingMemberKeepsNoOtherOutAndItsCatalogCanBeTakenBack)
{
    const auto bad = HashOf(2);
    std::string hex;
    for (std::uint8_t byte : bad) hex += "0123456789ABCDEF"[byte >> 4], hex += "0123456789ABCDEF"[byte & 15];
    ASSERT_EQ(sqlite3_exec(Db(),
                           ("CREATE TEMP TRIGGER [refuse] BEFORE INSERT ON [hashes] WHEN NEW.[hash]=X'" + hex +
                            "' BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    CX::Status status = AddCatalog(u"/cat/a.cat", 1, 0, 5);
    EXPECT_STREQ(status.message, "Failed to step hashes insert 1811 constraint failed");
    for (int member : {0, 1, 3, 4}) EXPECT_EQ(Lookup(member), "/cat/a.cat") << member;
    EXPECT_EQ(Lookup(2), "code 3");

    // Taken back, the catalog is new to the next run, which reads it again.
    EXPECT_TRUE(module->RemoveCatalog(u"/cat/a.cat").IsOk());
    EXPECT_EQ(module->RemoveCatalog(u"/cat/a.cat").code, CX::StatusCode::NotFound);
    ASSERT_TRUE(AddCatalog(u"/cat/b.cat", 2, 10, 1).IsOk());
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    EXPECT_EQ(Lookup(0), "code 3");
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    EXPECT_TRUE(module->AddCatalog(kVolume, 7, 1, 1, u"/cat/a.cat").IsOk());
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
}

TEST_F(CatalogStoreFaultTest, ARunOverUnchangedCatalogsChangesNoRow)
{
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    ASSERT_TRUE(AddCatalog(u"/cat/a.cat", 1, 0, 3).IsOk());
    ASSERT_TRUE(AddCatalog(u"/cat/b.cat", 2, 3, 3).IsOk());
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    const int changes = sqlite3_total_changes(Db());
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 0, 3).code, TQ::DBStatusCode::CatalogUnchanged);
    EXPECT_EQ(AddCatalog(u"/cat/b.cat", 2, 3, 3).code, TQ::DBStatusCode::CatalogUnchanged);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    EXPECT_EQ(sqlite3_total_changes(Db()), changes);
}

TEST_F(CatalogStoreFaultTest, ACatalogFoundUnderAnotherNameKeepsItsRowAndTakesTheName)
{
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    ASSERT_TRUE(AddCatalog(u"/cat/a.cat", 1, 0, 3).IsOk());
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    const std::vector<std::string> first = Catalogs();

    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    CX::Status renamed = module->AddCatalog(kVolume, 7, 1, 1, u"/link/a.cat");
    EXPECT_EQ(renamed.code, TQ::DBStatusCode::CatalogUnchanged);
    EXPECT_STREQ(renamed.message, "Duplicate catalog file /link/a.cat");
    // A second name of the same file in one run is still that name's conflict.
    EXPECT_STREQ(module->AddCatalog(kVolume, 7, 1, 1, u"/cat/a.cat").message,
                 "Failed to step catalogs insert 2067 constraint failed");
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    EXPECT_EQ(Catalogs(), std::vector<std::string>{first.at(0).substr(0, first[0].find('|')) + "|/link/a.cat"});
    EXPECT_EQ(Lookup(1), "/link/a.cat");
}

}  // namespace
