/*
 * Tests the catalog store of TQ::DBModule when it runs without an engine. Each test opens a fresh
 * module over a temporary directory and frames runs with BeginProcessCatFiles and
 * EndProcessCatFiles. Within a run it registers catalogs with AddCatalog and attaches member
 * hashes with AddCatalogHash or AddCatalogHashes. It reads results back through GetCatalogByHash
 * or direct SQL on the catalog database. Hashes are derived from small integers, so a lookup can
 * name the catalog expected to hold each one, and later runs check that unchanged catalogs are
 * kept, changed ones replaced and unlisted ones dropped.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Rows;
using DBTest::Scalar;

constexpr char16_t kVolume[] = u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\";

// Builds a 32-byte hash from n. Every byte starts as n*31+i*7, truncated to 8 bits. Bytes 0 and 1
// are then overwritten with the low and high byte of n, so any two n from 0 to 65535 give
// different hashes. For n=300, byte 0 is 44, byte 1 is 1 and byte 2 is (9300+14) mod 256 = 98.
std::array<std::uint8_t, 32> HashOf(int n)
{
    std::array<std::uint8_t, 32> hash{};
    for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(n * 31 + i * 7);
    hash[0] = static_cast<std::uint8_t>(n);
    hash[1] = static_cast<std::uint8_t>(n >> 8);
    return hash;
}

// Fixture holding one module whose catalog database lives in a per-test temporary directory; Stop
// and Start can be paired inside a test to reopen the same files.
class CatalogStoreTest : public ::testing::Test {
protected:
    // A failed Init aborts the test before its body runs.
    void SetUp() override { ASSERT_TRUE(Start().IsOk()); }
    void TearDown() override { Stop(); }

    CX::Status Start()
    {
        // An empty service list and Init(nullptr) start the module without an engine, so only the
        // catalog database is opened.
        module = std::make_unique<TQ::DBModule>(TQ::DBModule::Options{dir.Path().string(), {}});
        return module->Init(nullptr);
    }
    void Stop()
    {
        // The null check lets Stop run twice, once inside a test and again from TearDown.
        if (module) {
            EXPECT_TRUE(module->Uninit(1).IsOk());
        }
        module.reset();
    }
    sqlite3* Db() { return module->CatalogDb().Handle(); }

    // One catalog with hashes first..first+count-1; returns AddCatalog's code.
    std::uint32_t AddCatalog(const char16_t* path, std::int64_t fileId, std::int64_t usn, int first, int count)
    {
        CX::Status status = module->AddCatalog(kVolume, 77, fileId, usn, path);
        // Hashes are attached only when AddCatalog succeeds, so a catalog reported unchanged or
        // refused gets none; the caller sees which case happened through the returned code.
        if (status.IsOk()) {
            for (int i = first; i < first + count; ++i) {
                auto hash = HashOf(i);
                CX::Status added = module->AddCatalogHash(path, hash.data(), hash.size());
                EXPECT_TRUE(added.IsOk()) << added.message;
            }
        }
        return status.code;
    }

    // Returns the catalog path found for HashOf(n), or "not found: " followed by the module's
    // message, so a miss compares as one string.
    std::string Lookup(int n)
    {
        auto hash = HashOf(n);
        CX::WString path;
        CX::Status status = module->GetCatalogByHash(hash.data(), hash.size(), path);
        if (status.code == CX::StatusCode::NotFound) return std::string("not found: ") + status.message;
        EXPECT_TRUE(status.IsOk()) << status.message;
        return DBTest::Narrow(path);
    }

    // Snapshot of the whole store as strings: every catalog row with its usn and processed flag,
    // then every link as catalog id and hex hash, then the number of hash rows. The ORDER BY
    // clauses make snapshots of equal stores compare equal.
    std::vector<std::string> Store()
    {
        auto rows = Rows(Db(), "SELECT [id], [path], [ntfs_file_usn], [processed] FROM [catalogs] ORDER BY [id]");
        auto links = Rows(Db(),
                          "SELECT [catalog_id], hex([hash]) FROM [catalogs_hashes] JOIN [hashes] "
                          "ON [hash_id]=[hashes].[id] ORDER BY 1, 2");
        rows.insert(rows.end(), links.begin(), links.end());
        rows.push_back("hashes:" + std::to_string(Scalar(Db(), "SELECT count(*) FROM [hashes]")));
        return rows;
    }

    DBTest::TempDir dir;
    std::unique_ptr<TQ::DBModule> module;
};

// Hashes 0-2 go to a.cat and 3-4 to b.cat, giving five links; adding hash 0 again must not create
// a sixth.
TEST_F(CatalogStoreTest, FirstRunStoresHashesAndLookupsFindTheirCatalog)
{
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 10, 0, 3), 0u);
    EXPECT_EQ(AddCatalog(u"/cat/b.cat", 2, 20, 3, 2), 0u);
    // The same hash twice for one catalog keeps one link.
    auto repeated = HashOf(0);
    EXPECT_TRUE(module->AddCatalogHash(u"/cat/a.cat", repeated.data(), repeated.size()).IsOk());
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());

    EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM [catalogs_hashes]"), 5);
    EXPECT_EQ(Lookup(1), "/cat/a.cat");
    EXPECT_EQ(Lookup(4), "/cat/b.cat");
    EXPECT_EQ(Lookup(99), "not found: Hash not found");

    // A path not given to AddCatalog in this run is refused with NotFound rather than creating a
    // catalog.
    auto unknown = HashOf(5);
    CX::Status status = module->AddCatalogHash(u"/cat/zzz.cat", unknown.data(), unknown.size());
    EXPECT_EQ(status.code, CX::StatusCode::NotFound);
    EXPECT_STREQ(status.message, "Catalog must be processed first /cat/zzz.cat");
}

TEST_F(CatalogStoreTest, UnchangedOnlyOnTheSameVolumeAndWithoutTextWhenAskedSo)
{
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    ASSERT_EQ(AddCatalog(u"/cat/a.cat", 1, 10, 0, 1), 0u);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());

    // A volume name that only begins like the stored one, or differs in one letter, is another volume.
    const std::u16string volume(kVolume);
    // Changing one character gives a name of the same length that differs from the stored one only
    // at that position.
    std::u16string oneLetter = volume;
    oneLetter[12] = u'f';
    // Each variant is reported with code 0, as a new catalog rather than an unchanged one.
    // AbandonProcessCatFiles then discards the run, so the stored catalog stays as it was.
    for (const std::u16string& other : {volume.substr(0, volume.size() - 1), volume + u"x", oneLetter}) {
        ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
        EXPECT_EQ(module->AddCatalog(other.c_str(), 77, 1, 10, u"/cat/a.cat").code, 0u) << DBTest::Narrow(other);
        module->AbandonProcessCatFiles();
    }

    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    // The same volume, fileId and usn as the first run make the catalog unchanged; CodeOnly asks
    // for that outcome without message text.
    CX::Status codeOnly = module->AddCatalog(kVolume, 77, 1, 10, u"/cat/a.cat", TQ::UnchangedStatus::CodeOnly);
    EXPECT_EQ(codeOnly.code, TQ::DBStatusCode::CatalogUnchanged);
    EXPECT_STREQ(codeOnly.message, "");
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    // The unchanged catalog keeps the hashes stored in the first run.
    EXPECT_EQ(Lookup(0), "/cat/a.cat");
}

TEST_F(CatalogStoreTest, SecondRunReusesUnchangedReplacesChangedAndDropsVanished)
{
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    AddCatalog(u"/cat/same.cat", 1, 10, 0, 2);
    AddCatalog(u"/cat/changed.cat", 2, 20, 2, 2);
    AddCatalog(u"/cat/gone.cat", 3, 30, 4, 2);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    // Kept to show that the changed catalog is stored again under a new row id, not updated in
    // place.
    std::int64_t changedId = Scalar(Db(), "SELECT [id] FROM [catalogs] WHERE [path]='/cat/changed.cat'");

    // The store persists: a new module over the same file sees it.
    Stop();
    ASSERT_TRUE(Start().IsOk());

    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    // Matching volume, fileId 1 and usn 10 mark same.cat unchanged; the default reporting includes
    // a message naming the path.
    CX::Status unchanged = module->AddCatalog(kVolume, 77, 1, 10, u"/cat/same.cat");
    EXPECT_EQ(unchanged.code, TQ::DBStatusCode::CatalogUnchanged);
    EXPECT_STREQ(unchanged.message, "Duplicate catalog file /cat/same.cat");
    auto hash = HashOf(9);
    // An unchanged catalog does not accept new hashes in this run.
    CX::Status refused = module->AddCatalogHash(u"/cat/same.cat", hash.data(), hash.size());
    EXPECT_STREQ(refused.message, "Catalog must be processed first /cat/same.cat");
    // usn 21 differs from the stored 20, so changed.cat is added afresh with only hash 6.
    EXPECT_EQ(AddCatalog(u"/cat/changed.cat", 2, 21, 6, 1), 0u);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());

    EXPECT_NE(Scalar(Db(), "SELECT [id] FROM [catalogs] WHERE [path]='/cat/changed.cat'"), changedId);
    // gone.cat was not listed in this run, so EndProcessCatFiles removed it.
    EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM [catalogs] WHERE [path]='/cat/gone.cat'"), 0);
    EXPECT_EQ(Lookup(0), "/cat/same.cat");
    EXPECT_EQ(Lookup(6), "/cat/changed.cat");
    EXPECT_EQ(Lookup(2), "not found: Hash not found");
    EXPECT_EQ(Lookup(4), "not found: Hash not found");
    // Hash rows outlive the catalogs that listed them.
    EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM [hashes]"), 7);
    // The remaining links are same.cat's hashes 0 and 1 plus changed.cat's hash 6. The 7 hash rows
    // are hashes 0-5 from the first run plus hash 6.
    EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM [catalogs_hashes]"), 3);
}

TEST_F(CatalogStoreTest, RunOverUnchangedCatalogsLeavesTheStoreAsItWas)
{
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
        // The second run finds both catalogs unchanged, since they carry the same volume, fileId
        // and usn as the first.
        std::uint32_t expected = run == 0 ? 0u : TQ::DBStatusCode::CatalogUnchanged;
        EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 10, 0, 3), expected);
        EXPECT_EQ(AddCatalog(u"/cat/b.cat", 2, 10, 3, 3), expected);
        ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    }
    // Taken after an unchanged run; a third unchanged run must leave ids, processed flags, links
    // and the hash count equal to this snapshot.
    auto first = Store();
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 10, 0, 3), TQ::DBStatusCode::CatalogUnchanged);
    EXPECT_EQ(AddCatalog(u"/cat/b.cat", 2, 10, 3, 3), TQ::DBStatusCode::CatalogUnchanged);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    EXPECT_EQ(first, Store());
}

TEST_F(CatalogStoreTest, SecondPathToTheSameFileIsAConstraintFailure)
{
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 10, 0, 1), 0u);
    // A different path with a.cat's volume, fileId and usn fails on insert. 2067 is SQLite's
    // extended result code for a unique-constraint failure.
    CX::Status status = module->AddCatalog(kVolume, 77, 1, 10, u"/other/a.cat");
    EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(status.message, "Failed to step catalogs insert 2067 constraint failed");
    // The run goes on after the failure.
    EXPECT_EQ(AddCatalog(u"/cat/b.cat", 2, 10, 1, 1), 0u);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    EXPECT_EQ(Lookup(1), "/cat/b.cat");
}

TEST_F(CatalogStoreTest, TransactionFramingIsChecked)
{
    // Committing with no open transaction fails inside SQLite with result code 1 and its "SQL
    // logic error" text.
    CX::Status status = module->EndProcessCatFiles();
    EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(status.message, "Failed to exec commit transaction 1 SQL logic error");
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    // A second begin inside an open transaction fails the same way. The first transaction stays
    // open, so the End below still commits.
    status = module->BeginProcessCatFiles();
    EXPECT_STREQ(status.message, "Failed to exec begin transaction 1 SQL logic error");
    EXPECT_TRUE(module->EndProcessCatFiles().IsOk());
}

TEST_F(CatalogStoreTest, SwitchedOffStoreRefusesEverything)
{
    // With catalogs switched off in the configuration, each catalog entry point returns
    // CatalogsDisabled with an empty message.
    TQ::ConfigurationRoot root;
    root.pdbSet = true;
    root.pdb.method = TQ::PDB::Method::Replace;
    root.pdb.catalogs = false;
    ASSERT_TRUE(module->Configure(root).IsOk());
    auto hash = HashOf(1);
    CX::WString path;
    // A braced list evaluates its elements left to right, so the calls run in the order a real run
    // would make them.
    for (CX::Status status :
         {module->BeginProcessCatFiles(), module->AddCatalog(kVolume, 1, 1, 1, u"/a.cat"),
          module->AddCatalogHash(u"/a.cat", hash.data(), hash.size()), module->AddCatalogHashes(u"/a.cat", nullptr, 0),
          module->EndProcessCatFiles(), module->GetCatalogByHash(hash.data(), hash.size(), path)}) {
        EXPECT_EQ(status.code, TQ::DBStatusCode::CatalogsDisabled);
        EXPECT_STREQ(status.message, "");
    }
    EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM [catalogs]"), 0);
}

using Members = std::vector<std::vector<std::uint8_t>>;

// Yields hashes first..first+count-1 as byte vectors cut to the first length bytes; a length below
// 32 gives shorter members, such as the 20-byte ones in the mixed case.
Members HashRange(int first, int count, std::size_t length = 32)
{
    Members members;
    for (int i = first; i < first + count; ++i) {
        auto hash = HashOf(i);
        members.emplace_back(hash.begin(), hash.begin() + length);
    }
    return members;
}

// Hands a catalog's members over one call each, or all in one call.
CX::Status AddMembers(TQ::DBModule& module, const char16_t* path, const Members& members, bool batched)
{
    // One call per hash, returning the first failing status without trying the rest.
    if (!batched) {
        for (const auto& hash : members) {
            CX::Status status = module.AddCatalogHash(path, hash.data(), static_cast<std::uint32_t>(hash.size()));
            if (status.IsError()) return status;
        }
        return CX::Status::Ok();
    }
    std::vector<TQ::CatalogHash> hashes;
    // Each entry points into members, which must outlive the AddCatalogHashes call.
    for (const auto& hash : members) hashes.push_back({hash.data(), static_cast<std::uint32_t>(hash.size())});
    return module.AddCatalogHashes(path, hashes.data(), static_cast<std::uint32_t>(hashes.size()));
}

// Each case is stored once hash by hash and once batched, each time into its own fresh store. The
// resulting links and hash counts must match.
TEST_F(CatalogStoreTest, AllMembersAtOnceStoreWhatOneAtATimeStores)
{
    // Hashes 20-22, with hash 21 listed a second time.
    Members repeated = HashRange(20, 3);
    repeated.push_back(repeated[1]);
    // Two 20-byte hashes followed by two full 32-byte ones.
    Members mixed = HashRange(30, 2, 20);
    for (auto& hash : HashRange(32, 2)) mixed.push_back(hash);
    struct Catalog {
        const char16_t* path;
        std::int64_t usn;
        Members members;
    };
    // The first case has b.cat's 60-79 overlap a.cat's 0-69 in 60-69, and also adds a repeated
    // member, mixed lengths and an empty catalog. The second replaces b.cat in a later run through
    // a new usn. The third takes the largest hashes row id before anything is stored.
    const struct {
        const char* name;
        bool lastIdTaken;  // new rows then get scattered ids
        std::vector<std::vector<Catalog>> runs;
    } cases[] = {
        {"new, known and repeated hashes, mixed lengths, no members",
         false,
         {{{u"/c/a.cat", 1, HashRange(0, 70)},
           {u"/c/b.cat", 1, HashRange(60, 20)},
           {u"/c/r.cat", 1, repeated},
           {u"/c/m.cat", 1, mixed},
           {u"/c/e.cat", 1, {}}}}},
        {"second run replaces a changed catalog",
         false,
         {{{u"/c/a.cat", 1, HashRange(0, 10)}, {u"/c/b.cat", 1, HashRange(10, 10)}},
          {{u"/c/a.cat", 1, HashRange(0, 10)}, {u"/c/b.cat", 2, HashRange(5, 12)}}}},
        {"largest row id already taken",
         true,
         {{{u"/c/a.cat", 1, HashRange(0, 40)}, {u"/c/b.cat", 1, HashRange(30, 20)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> stores[2];
        for (int batched = 0; batched < 2; ++batched) {
            DBTest::TempDir own;
            TQ::DBModule store(TQ::DBModule::Options{own.Path().string(), {}});
            ASSERT_TRUE(store.Init(nullptr).IsOk());
            sqlite3* db = store.CatalogDb().Handle();
            // Takes the largest 64-bit row id in hashes, so later inserts cannot use max+1 and
            // SQLite picks other unused ids.
            if (c.lastIdTaken) {
                ASSERT_EQ(sqlite3_exec(db, "INSERT INTO [hashes] VALUES (9223372036854775807, x'00');", nullptr,
                                       nullptr, nullptr),
                          SQLITE_OK);
            }
            std::int64_t fileId = 0;
            for (const auto& run : c.runs) {
                ASSERT_TRUE(store.BeginProcessCatFiles().IsOk());
                for (const Catalog& catalog : run) {
                    CX::Status added = store.AddCatalog(kVolume, 77, ++fileId, catalog.usn, catalog.path);
                    // Unchanged catalogs get no members, since the module would refuse them.
                    if (added.code == TQ::DBStatusCode::CatalogUnchanged) continue;
                    ASSERT_TRUE(added.IsOk()) << added.message;
                    CX::Status status = AddMembers(store, catalog.path, catalog.members, batched == 1);
                    EXPECT_TRUE(status.IsOk()) << status.message;
                }
                ASSERT_TRUE(store.EndProcessCatFiles().IsOk());
                // Restarting at 0 gives each catalog the same fileId in every run, so only a usn
                // change marks it changed.
                fileId = 0;
            }
            // Compares by path and hex hash instead of row ids, because ids may differ between the
            // two stores, above all in the scattered-id case.
            stores[batched] = Rows(db,
                                   "SELECT [path], hex([hash]) FROM [catalogs] JOIN [catalogs_hashes] "
                                   "ON [catalogs].[id]=[catalog_id] JOIN [hashes] ON [hash_id]=[hashes].[id] "
                                   "ORDER BY 1, 2");
            stores[batched].push_back("hashes:" + std::to_string(Scalar(db, "SELECT count(*) FROM [hashes]")));
            EXPECT_TRUE(store.Uninit(1).IsOk());
        }
        // Guards against both snapshots matching only because they are nearly empty.
        EXPECT_GT(stores[0].size(), 20u);
        EXPECT_EQ(stores[0], stores[1]);
    }
}

TEST_F(CatalogStoreTest, AllMembersAtOnceNeedACatalogOfThisRun)
{
    Members members = HashRange(0, 3);
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    // a.cat is stored with no hashes.
    EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 10, 0, 0), 0u);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());

    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    EXPECT_EQ(AddCatalog(u"/cat/a.cat", 1, 10, 0, 0), TQ::DBStatusCode::CatalogUnchanged);
    // Both an unchanged catalog and one never added are refused for batched members, with the same
    // message as for single hashes.
    for (const char16_t* path : {u"/cat/a.cat", u"/cat/never.cat"}) {
        CX::Status status = AddMembers(*module, path, members, true);
        EXPECT_EQ(status.code, CX::StatusCode::NotFound);
        EXPECT_EQ(std::string(status.message), "Catalog must be processed first " + DBTest::Narrow(path));
    }
    // A null path is rejected as an invalid argument.
    EXPECT_EQ(module->AddCatalogHashes(nullptr, nullptr, 0).code, CX::StatusCode::InvalidArgument);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());
    // The refused batches wrote no hash row.
    EXPECT_EQ(Scalar(Db(), "SELECT count(*) FROM [hashes]"), 0);
    EXPECT_EQ(Lookup(0), "not found: Hash not found");
}

TEST_F(CatalogStoreTest, LookupsRunFromSeveralThreadsAtOnce)
{
    constexpr int kCatalogs = 20;
    constexpr int kPerCatalog = 50;
    ASSERT_TRUE(module->BeginProcessCatFiles().IsOk());
    std::vector<std::u16string> paths;
    // Paths run from /cat/a.cat to /cat/t.cat. Catalog c holds hashes c*50 to c*50+49 under fileId
    // c+1.
    for (int c = 0; c < kCatalogs; ++c) paths.push_back(u"/cat/" + std::u16string(1, u'a' + c) + u".cat");
    for (int c = 0; c < kCatalogs; ++c) AddCatalog(paths[c].c_str(), c + 1, 5, c * kPerCatalog, kPerCatalog);
    ASSERT_TRUE(module->EndProcessCatFiles().IsOk());

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Threads start at 0-3 and step by 3, so threads 0 and 3 read the same hashes and
                // threads 1 and 2 each read a separate set. Hash n belongs to catalog n/50; for
                // example, n=137 maps to /cat/c.cat.
                for (int n = t; n < kCatalogs * kPerCatalog; n += 3) {
                    auto hash = HashOf(n);
                    CX::WString path;
                    CX::Status status = module->GetCatalogByHash(hash.data(), hash.size(), path);
                    // Failures are counted in one atomic shared by all threads and checked once
                    // after the joins.
                    if (status.IsError() || std::u16string_view(path) != paths[n / kPerCatalog]) ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
