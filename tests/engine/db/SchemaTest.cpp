#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Rows;
using DBTest::Scalar;

// The schema as SQLite sees it: tables with declared types, indexes with their
// columns and uniqueness, foreign keys with their actions.
std::vector<std::string> Describe(sqlite3* db)
{
    std::vector<std::string> lines;
    for (const std::string& table :
         Rows(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
        std::string line = "table " + table + ":";
        for (const std::string& column :
             Rows(db, ("SELECT name || ' ' || type || CASE WHEN [notnull] THEN ' NOT NULL' ELSE '' END || "
                       "CASE WHEN pk THEN ' PK' ELSE '' END || coalesce(' DEFAULT ' || dflt_value, '') "
                       "FROM pragma_table_info('" +
                       table + "')")
                          .c_str()))
            line += " " + column + ",";
        lines.push_back(line);
        for (const std::string& fk : Rows(db, ("SELECT 'fk " + table +
                                               ".' || [from] || ' -> ' || [table] || '.' || [to] || ' ' || "
                                               "on_delete || '/' || on_update FROM pragma_foreign_key_list('" +
                                               table + "')")
                                                  .c_str()))
            lines.push_back(fk);
    }
    for (const std::string& index : Rows(db,
                                         "SELECT name || '|' || tbl_name FROM sqlite_master WHERE type='index' AND sql "
                                         "IS NOT NULL ORDER BY name")) {
        std::string name = index.substr(0, index.find('|'));
        std::string table = index.substr(index.find('|') + 1);
        std::string line =
            "index " + name + " on " + table +
            (Scalar(db, ("SELECT [unique] FROM pragma_index_list('" + table + "') WHERE name='" + name + "'").c_str())
                 ? " unique:"
                 : ":");
        for (const std::string& column :
             Rows(db, ("SELECT name || ' ' || coll FROM pragma_index_xinfo('" + name + "') WHERE key").c_str()))
            line += " " + column + ",";
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Tail(bool withVolume)
{
    return std::string(" rule_xref INTEGER,") + (withVolume ? " volume_type INT," : "") +
           " incexc_type INT, cipathpatterns_exclusions INT, cspathpatterns_exclusions INT, cmdlines_exclusions INT,"
           " cipaths_exclusions INT, cspaths_exclusions INT, fingerprints_exclusions INT, flags_exclusions INT,"
           " props_exclusions INT, thumbprints_exclusions INT, thumbprints_recursive_exclusions INT,"
           " pids_exclusions INT,";
}

std::vector<std::string> ExpectedMainSchema()
{
    std::vector<std::string> lines = {
        "table rules: id INTEGER PK, category_id INTEGER, group_id INTEGER, rule_id INTEGER, type INT, name TEXT,"
        " status INT, user TEXT, inheritable BOOL, data BLOB,",
        "index rules_idx on rules unique: category_id BINARY, group_id BINARY, rule_id BINARY, type BINARY,",
        "table fingerprints: id INTEGER PK, file_size INT64, fingerprint BLOB," + Tail(false),
        "index fingerprints_idx on fingerprints unique: fingerprint BINARY, rule_xref BINARY, incexc_type BINARY,",
        "table cipathpatterns: id INTEGER PK, pathpattern TEXT," + Tail(true),
        "index cipp_idx on cipathpatterns unique: rule_xref BINARY, incexc_type BINARY, volume_type BINARY,"
        " pathpattern BINARY,",
        "table cspathpatterns: id INTEGER PK, pathpattern TEXT," + Tail(true),
        "index cspp_idx on cspathpatterns unique: rule_xref BINARY, incexc_type BINARY, volume_type BINARY,"
        " pathpattern BINARY,",
        "table cipaths: id INTEGER PK, path TEXT," + Tail(true),
        "index cipaths_idx on cipaths unique: rule_xref BINARY, incexc_type BINARY, volume_type BINARY, path BINARY,",
        "table cspaths: id INTEGER PK, path TEXT," + Tail(true),
        "index cspaths_idx on cspaths unique: rule_xref BINARY, incexc_type BINARY, path BINARY, volume_type BINARY,",
        "table flags: id INTEGER PK, flag INTEGER," + Tail(false),
        "index flags_idx on flags unique: rule_xref BINARY, incexc_type BINARY, flag BINARY,",
        "table thumbprints: id INTEGER PK, thumbprint BLOB," + Tail(false),
        "index thumbprints_idx on thumbprints unique: rule_xref BINARY, incexc_type BINARY, thumbprint BINARY,",
        "table thumbprints_recursive: id INTEGER PK, thumbprint BLOB," + Tail(false),
        "table cmdlines: id INTEGER PK, cmdline TEXT," + Tail(true),
        "index cmdlines_idx on cmdlines unique: rule_xref BINARY, incexc_type BINARY, volume_type BINARY,"
        " cmdline BINARY,",
        "table props: id INTEGER PK, min_file_version BLOB, max_file_version BLOB, min_product_version BLOB,"
        " max_product_version BLOB, publisher TEXT, product_name TEXT, file_description TEXT," +
            Tail(false),
        "index props_idx on props unique: rule_xref BINARY, incexc_type BINARY, min_file_version BINARY,"
        " max_file_version BINARY, min_product_version BINARY, max_product_version BINARY, publisher BINARY,"
        " product_name BINARY, file_description BINARY,",
        "table pids: id INTEGER PK, pid INTEGER," + Tail(false),
        "index pids_idx on pids unique: rule_xref BINARY, incexc_type BINARY, pid BINARY,",
        "table volumes: id INTEGER PK, volume_guid TEXT, ntfs_journal_id INT64,",
        "index volumes_idx on volumes unique: volume_guid BINARY, ntfs_journal_id BINARY,",
        "table objects: id INTEGER PK, file_type INTEGER, file_description TEXT, product_name TEXT, publisher TEXT,"
        " file_version BLOB, product_version BLOB, file_size INT64, fingerprint BLOB, signing_level INTEGER,"
        " signature INTEGER,",
        "index objects_idx on objects unique: fingerprint BINARY,",
        "table objects_thumbprints_xref: id INTEGER PK, object_id INTEGER, thumbprint_id INTEGER, sig_level INTEGER,",
        "index objects_thumbprints_xref_idx on objects_thumbprints_xref unique: object_id BINARY,"
        " thumbprint_id BINARY, sig_level BINARY,",
        "table objects_thumbprints: id INTEGER PK, thumbprint BLOB,",
        "index objects_thumbprints_idx on objects_thumbprints unique: thumbprint BINARY,",
        "table persistent_cache: id INTEGER PK, object_id INTEGER, volume_id INTEGER, ntfs_file_id INT64,"
        " ntfs_file_usn INT64, path TEXT, flags INTEGER,",
        "fk persistent_cache.object_id -> objects.id CASCADE/CASCADE",
        "fk persistent_cache.volume_id -> volumes.id NO ACTION/CASCADE",
        "index persistent_cache_idx on persistent_cache unique: volume_id BINARY, ntfs_file_id BINARY, path NOCASEX,",
        "table volatile_cache: id INTEGER PK, object_id INTEGER, volume_id INTEGER, path TEXT,",
        "fk volatile_cache.object_id -> objects.id CASCADE/CASCADE",
        "fk volatile_cache.volume_id -> volumes.id CASCADE/CASCADE",
        "index volatile_cache_idx on volatile_cache unique: volume_id BINARY, path BINARY,",
        "table shortnames: longname CHAR NOT NULL, shortname CHAR NOT NULL,",
        "index shortnames_idx on shortnames unique: longname BINARY,",
    };
    std::string stats =
        "table inventory_stats: id INTEGER PK, start_time_year INTEGER, start_time_month INTEGER,"
        " start_time_day INTEGER, start_time_hour INTEGER, start_time_minute INTEGER,"
        " start_time_second INTEGER, elapsed DOUBLE, volumes INTEGER, total_files INTEGER,"
        " processed_size INT64, total_size INT64, unique_thumbprints INTEGER,";
    for (const char* group : {"pe", "pe_exe", "pe_dll", "pe_gen"})
        for (const char* counter :
             {"total", "unique", "cached", "unique_signed", "unique_trust_signed", "unique_eak", "unique_sl"})
            stats += std::string(" ") + group + "_" + counter + " INTEGER,";
    lines.push_back(stats);
    for (const char* table : {"fingerprints", "cipathpatterns", "cspathpatterns", "cipaths", "cspaths", "flags",
                              "thumbprints", "thumbprints_recursive", "cmdlines", "props", "pids"})
        lines.push_back(std::string("fk ") + table + ".rule_xref -> rules.id CASCADE/CASCADE");
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> ExpectedCatalogSchema()
{
    std::vector<std::string> lines = {
        "table catalogs: id INTEGER NOT NULL PK, path CHAR NOT NULL, ntfs_file_id INT64 NOT NULL,"
        " ntfs_file_usn INT64 NOT NULL, volume_guid CHAR(48) NOT NULL, ntfs_journal_id INT64 NOT NULL,"
        " processed BOOLEAN NOT NULL DEFAULT 1,",
        "index idx_catalogs_1 on catalogs unique: path BINARY,",
        "index idx_catalogs_2 on catalogs unique: ntfs_file_id BINARY, ntfs_file_usn BINARY, ntfs_journal_id BINARY,"
        " volume_guid BINARY,",
        "table hashes: id INTEGER NOT NULL PK, hash BLOB NOT NULL,",
        "index idx_hashes_1 on hashes unique: hash BINARY,",
        "table catalogs_hashes: catalog_id INTEGER NOT NULL, hash_id INTEGER NOT NULL,",
        "fk catalogs_hashes.catalog_id -> catalogs.id CASCADE/CASCADE",
        "fk catalogs_hashes.hash_id -> hashes.id CASCADE/CASCADE",
        "index idx_catalog_hashes_1 on catalogs_hashes: catalog_id BINARY,",
        "index idx_catalog_hashes_2 on catalogs_hashes: hash_id BINARY,",
        "index idx_catalog_hashes_3 on catalogs_hashes unique: catalog_id BINARY, hash_id BINARY,",
    };
    std::sort(lines.begin(), lines.end());
    return lines;
}

class SchemaTest : public DBTest::EngineModuleTest {};

TEST_F(SchemaTest, BothDatabasesCarryTheExactSchema)
{
    EXPECT_EQ(Describe(Main()), ExpectedMainSchema());
    EXPECT_EQ(Describe(Catalog()), ExpectedCatalogSchema());
    // Spellings that SQLite keeps verbatim in the stored schema.
    EXPECT_EQ(Scalar(Catalog(),
                     "SELECT count(*) FROM sqlite_master WHERE name='catalogs_hashes' AND "
                     "sql LIKE '%[catalogs_hashes]([catalog_id]%CONSTRAINT[fk_catalog_id] REFERENCES%'"),
              1);
    EXPECT_EQ(Scalar(Main(),
                     "SELECT count(*) FROM sqlite_master WHERE name='persistent_cache' AND "
                     "sql LIKE '%[path] TEXT COLLATE NOCASEX%'"),
              1);
    EXPECT_EQ(Scalar(Main(), "PRAGMA user_version"), 2);
}

TEST_F(SchemaTest, CascadesAndTheMissingRecursiveThumbprintIndex)
{
    sqlite3* db = Main();
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO [rules] ([id]) VALUES (1);"
                           "INSERT OR IGNORE INTO [thumbprints_recursive] ([rule_xref], [incexc_type], [thumbprint]) "
                           "VALUES (1, 0, x'AA');"
                           "INSERT OR IGNORE INTO [thumbprints_recursive] ([rule_xref], [incexc_type], [thumbprint]) "
                           "VALUES (1, 0, x'AA');"
                           "INSERT INTO [pids] ([rule_xref], [pid]) VALUES (1, 5);"
                           "INSERT INTO [cspaths] ([rule_xref], [path]) VALUES (1, 'x');"
                           "INSERT INTO [objects] ([id], [fingerprint]) VALUES (7, x'01');"
                           "INSERT INTO [volumes] ([id], [volume_guid]) VALUES (3, 'v');"
                           "INSERT INTO [persistent_cache] ([object_id], [volume_id], [path]) VALUES (7, 3, 'p');"
                           "INSERT INTO [volatile_cache] ([object_id], [volume_id], [path]) VALUES (7, 3, 'p');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM [thumbprints_recursive]"), 2);

    // A volume still referred to by the persistent cache cannot go.
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM [volumes]", nullptr, nullptr, nullptr), SQLITE_CONSTRAINT_FOREIGNKEY);

    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM [rules]; DELETE FROM [objects];", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* table : {"thumbprints_recursive", "pids", "cspaths", "persistent_cache", "volatile_cache"})
        EXPECT_EQ(Scalar(db, (std::string("SELECT count(*) FROM [") + table + "]").c_str()), 0) << table;
}

// An older main database with the cache table as it was before NOCASEX.
void CreateOldMainDatabase(const std::string& path, int version)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql =
        "PRAGMA encoding=\"UTF-16\";"
        "CREATE TABLE [objects] ([id] INTEGER PRIMARY KEY, [file_type] INTEGER, [file_description] TEXT, "
        "[product_name] TEXT, [publisher] TEXT, [file_version] BLOB, [product_version] BLOB, [file_size] INT64, "
        "[fingerprint] BLOB, [signing_level] INTEGER, [signature] INTEGER);"
        "CREATE TABLE [volumes] ([id] INTEGER PRIMARY KEY, [volume_guid] TEXT, [ntfs_journal_id] INT64);"
        "CREATE TABLE [persistent_cache] ([id] INTEGER PRIMARY KEY, [object_id] INTEGER, [volume_id] INTEGER, "
        "[ntfs_file_id] INT64, [ntfs_file_usn] INT64, [path] TEXT, [flags] INTEGER);"
        "CREATE UNIQUE INDEX [persistent_cache_idx] ON [persistent_cache] ([volume_id], [ntfs_file_id], [path]);"
        "INSERT INTO [objects] VALUES (1, 1, 'eight', 'p', 'pub', x'0102030405060708', x'0102030405060708', 10, "
        "x'01', 4, 1);"
        "INSERT INTO [objects] VALUES (2, 1, 'four', 'p', 'pub', x'01020304', x'01020304', 10, x'02', 4, 1);"
        "INSERT INTO [volumes] VALUES (1, '{v}', 9);"
        "INSERT INTO [persistent_cache] VALUES (10, 1, 1, 100, 5, 'C:\\A\\\u00C4.EXE', 0);"
        "INSERT INTO [persistent_cache] VALUES (11, 1, 1, 100, 6, 'c:\\a\\\u00E4.exe', 1);"
        "INSERT INTO [persistent_cache] VALUES (12, 2, 1, 101, 7, 'c:\\b.exe', 0);"
        // A location whose object is gone: older versions did not enforce the reference.
        "INSERT INTO [persistent_cache] VALUES (13, 99, 1, 102, 8, 'c:\\gone.exe', 0);"
        "PRAGMA user_version=" +
        std::to_string(version) + ";";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

struct UpgradeCase {
    int version;
    const char* fourByteDescription;  // what survives of the object with a 4-byte version
};

class UpgradeTest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeTest, UpgradesToVersionTwoAndMergesCaseVariants)
{
    DBTest::TempDir dir;
    CreateOldMainDatabase(dir.File("tqa.db"), GetParam().version);
    TestHost::Engine engine;
    TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
    ASSERT_TRUE(module.Init(&engine).IsOk());
    sqlite3* db = module.MainDb().Handle();

    EXPECT_EQ(Scalar(db, "PRAGMA user_version"), 2);
    // The case variants merge under NOCASEX; the row with the larger flags survives. Every
    // other row is kept, also the one whose object is gone.
    EXPECT_EQ(Rows(db, "SELECT [object_id], [ntfs_file_usn], [flags] FROM [persistent_cache] ORDER BY [ntfs_file_id]"),
              (std::vector<std::string>{"1|6|1", "2|7|0", "99|8|0"}));
    EXPECT_EQ(Scalar(db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM sqlite_master WHERE name='persistent_cache_temp'"), 0);
    EXPECT_EQ(Rows(db, "SELECT [file_description] FROM [objects] ORDER BY [id]"),
              (std::vector<std::string>{"eight", GetParam().fourByteDescription}));
    // A third case variant now collides with the stored row.
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [path]) "
                           "VALUES (1, 1, 100, 'C:\\a\\\u00C4.Exe')",
                           nullptr, nullptr, nullptr),
              SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_TRUE(module.Uninit(1).IsOk());
}

INSTANTIATE_TEST_SUITE_P(FromOlderVersions, UpgradeTest,
                         ::testing::Values(UpgradeCase{0, "NULL"}, UpgradeCase{1, "four"}),
                         [](const auto& info) { return "Version" + std::to_string(info.param.version); });

TEST(SchemaUpgradeTest, VersionTwoIsKeptAndReopeningChangesNothing)
{
    DBTest::TempDir dir;
    TestHost::Engine engine;
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
        ASSERT_TRUE(module.Init(&engine).IsOk());
        sqlite3* db = module.MainDb().Handle();
        if (run == 0) {
            ASSERT_EQ(sqlite3_exec(db,
                                   "INSERT INTO [objects] ([id], [file_version], [fingerprint]) "
                                   "VALUES (1, x'0102', x'01')",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            first = Rows(db, "SELECT sql FROM sqlite_master ORDER BY name");
        } else {
            EXPECT_EQ(Rows(db, "SELECT sql FROM sqlite_master ORDER BY name"), first);
            // No upgrade ran: the short version blob is still there.
            EXPECT_EQ(Rows(db, "SELECT hex([file_version]) FROM [objects]"), std::vector<std::string>{"0102"});
        }
        EXPECT_EQ(Scalar(db, "PRAGMA user_version"), 2);
        EXPECT_TRUE(module.Uninit(1).IsOk());
    }
}

}  // namespace
