#include "engine/db/SchemaText.h"

// Every criterion table ends with the same columns; the counts tell the rule
// query which exclusion kinds a rule has, so it can skip the others.
#define TQ_RULE_XREF \
    "[rule_xref] INTEGER CONSTRAINT [rules_fk] REFERENCES [rules]([id]) ON DELETE CASCADE ON UPDATE CASCADE, "
#define TQ_EXCLUSION_COUNTS                                                                 \
    "[incexc_type] INT, [cipathpatterns_exclusions] INT, [cspathpatterns_exclusions] INT, " \
    "[cmdlines_exclusions] INT, [cipaths_exclusions] INT, [cspaths_exclusions] INT, "       \
    "[fingerprints_exclusions] INT, [flags_exclusions] INT, [props_exclusions] INT, "       \
    "[thumbprints_exclusions] INT, [thumbprints_recursive_exclusions] INT, [pids_exclusions] INT"
#define TQ_TAIL TQ_RULE_XREF TQ_EXCLUSION_COUNTS
#define TQ_TAIL_WITH_VOLUME TQ_RULE_XREF "[volume_type] INT, " TQ_EXCLUSION_COUNTS

#define TQ_PERSISTENT_CACHE_COLUMNS                                                                                \
    "([id] INTEGER PRIMARY KEY, "                                                                                  \
    "[object_id] INTEGER CONSTRAINT [objects_fk] REFERENCES [objects]([id]) ON DELETE CASCADE ON UPDATE CASCADE, " \
    "[volume_id] INTEGER CONSTRAINT [volumes_fk] REFERENCES [volumes]([id]) ON UPDATE CASCADE, "                   \
    "[ntfs_file_id] INT64, [ntfs_file_usn] INT64, [path] TEXT COLLATE NOCASEX, [flags] INTEGER)"
#define TQ_PERSISTENT_CACHE_INDEX                                                                                   \
    "CREATE UNIQUE INDEX IF NOT EXISTS [persistent_cache_idx] ON [persistent_cache] ([volume_id], [ntfs_file_id], " \
    "[path] COLLATE NOCASEX)"

namespace TQ::Schema {

const char* const kMainSchema =
    "CREATE TABLE IF NOT EXISTS [rules] ([id] INTEGER PRIMARY KEY, [category_id] INTEGER, [group_id] INTEGER, "
    "[rule_id] INTEGER, [type] INT, [name] TEXT, [status] INT, [user] TEXT, [inheritable] BOOL, [data] BLOB);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [rules_idx] ON [rules] ([category_id], [group_id], [rule_id], [type]);\n"

    "CREATE TABLE IF NOT EXISTS [fingerprints] ([id] INTEGER PRIMARY KEY, [file_size] INT64, [fingerprint] "
    "BLOB, " TQ_TAIL
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [fingerprints_idx] ON [fingerprints] ([fingerprint], [rule_xref], "
    "[incexc_type]);\n"

    "CREATE TABLE IF NOT EXISTS [cipathpatterns] ([id] INTEGER PRIMARY KEY, [pathpattern] TEXT, " TQ_TAIL_WITH_VOLUME
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [cipp_idx] ON [cipathpatterns] ([rule_xref], [incexc_type], [volume_type], "
    "[pathpattern]);\n"

    "CREATE TABLE IF NOT EXISTS [cspathpatterns] ([id] INTEGER PRIMARY KEY, [pathpattern] TEXT, " TQ_TAIL_WITH_VOLUME
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [cspp_idx] ON [cspathpatterns] ([rule_xref], [incexc_type], [volume_type], "
    "[pathpattern]);\n"

    "CREATE TABLE IF NOT EXISTS [cipaths] ([id] INTEGER PRIMARY KEY, [path] TEXT, " TQ_TAIL_WITH_VOLUME
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [cipaths_idx] ON [cipaths] ([rule_xref], [incexc_type], [volume_type], "
    "[path]);\n"

    "CREATE TABLE IF NOT EXISTS [cspaths] ([id] INTEGER PRIMARY KEY, [path] TEXT, " TQ_TAIL_WITH_VOLUME
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [cspaths_idx] ON [cspaths] ([rule_xref], [incexc_type], [path], "
    "[volume_type]);\n"

    "CREATE TABLE IF NOT EXISTS [flags] ([id] INTEGER PRIMARY KEY, [flag] INTEGER, " TQ_TAIL
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [flags_idx] ON [flags] ([rule_xref], [incexc_type], [flag]);\n"

    "CREATE TABLE IF NOT EXISTS [thumbprints] ([id] INTEGER PRIMARY KEY, [thumbprint] BLOB, " TQ_TAIL
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [thumbprints_idx] ON [thumbprints] ([rule_xref], [incexc_type], [thumbprint]);\n"

    // The index name repeats the one above, so this table stays without a unique index.
    "CREATE TABLE IF NOT EXISTS [thumbprints_recursive] ([id] INTEGER PRIMARY KEY, [thumbprint] BLOB, " TQ_TAIL
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [thumbprints_idx] ON [thumbprints_recursive] ([rule_xref], [incexc_type], "
    "[thumbprint]);\n"

    "CREATE TABLE IF NOT EXISTS [cmdlines] ([id] INTEGER PRIMARY KEY, [cmdline] TEXT, " TQ_TAIL_WITH_VOLUME
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [cmdlines_idx] ON [cmdlines] ([rule_xref], [incexc_type], [volume_type], "
    "[cmdline]);\n"

    "CREATE TABLE IF NOT EXISTS [props] ([id] INTEGER PRIMARY KEY, [min_file_version] BLOB, [max_file_version] BLOB, "
    "[min_product_version] BLOB, [max_product_version] BLOB, [publisher] TEXT, [product_name] TEXT, "
    "[file_description] TEXT, " TQ_TAIL
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [props_idx] ON [props] ([rule_xref], [incexc_type], [min_file_version], "
    "[max_file_version], [min_product_version], [max_product_version], [publisher], [product_name], "
    "[file_description]);\n"

    "CREATE TABLE IF NOT EXISTS [pids] ([id] INTEGER PRIMARY KEY, [pid] INTEGER, " TQ_TAIL
    ");\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [pids_idx] ON [pids] ([rule_xref], [incexc_type], [pid]);\n"

    "CREATE TABLE IF NOT EXISTS [volumes] ([id] INTEGER PRIMARY KEY, [volume_guid] TEXT, [ntfs_journal_id] INT64);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [volumes_idx] ON [volumes] ([volume_guid], [ntfs_journal_id]);\n"

    "CREATE TABLE IF NOT EXISTS [objects] ([id] INTEGER PRIMARY KEY, [file_type] INTEGER, [file_description] TEXT, "
    "[product_name] TEXT, [publisher] TEXT, [file_version] BLOB, [product_version] BLOB, [file_size] INT64, "
    "[fingerprint] BLOB, [signing_level] INTEGER, [signature] INTEGER);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [objects_idx] ON [objects] ([fingerprint]);\n"

    "CREATE TABLE IF NOT EXISTS [objects_thumbprints_xref] ([id] INTEGER PRIMARY KEY, [object_id] INTEGER, "
    "[thumbprint_id] INTEGER, [sig_level] INTEGER);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [objects_thumbprints_xref_idx] ON [objects_thumbprints_xref] ([object_id], "
    "[thumbprint_id], [sig_level]);\n"

    "CREATE TABLE IF NOT EXISTS [objects_thumbprints] ([id] INTEGER PRIMARY KEY, [thumbprint] BLOB);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [objects_thumbprints_idx] ON [objects_thumbprints] ([thumbprint]);\n"

    "CREATE TABLE IF NOT EXISTS [persistent_cache] " TQ_PERSISTENT_CACHE_COLUMNS ";\n" TQ_PERSISTENT_CACHE_INDEX
    ";\n"

    "CREATE TABLE IF NOT EXISTS [volatile_cache] ([id] INTEGER PRIMARY KEY, "
    "[object_id] INTEGER CONSTRAINT [objects_fk] REFERENCES [objects]([id]) ON DELETE CASCADE ON UPDATE CASCADE, "
    "[volume_id] INTEGER CONSTRAINT [volumes_fk] REFERENCES [volumes]([id]) ON DELETE CASCADE ON UPDATE CASCADE, "
    "[path] TEXT);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [volatile_cache_idx] ON [volatile_cache] ([volume_id], [path]);\n"

    "CREATE TABLE IF NOT EXISTS [inventory_stats] ([id] INTEGER PRIMARY KEY, "
    "[start_time_year] INTEGER, [start_time_month] INTEGER, [start_time_day] INTEGER, [start_time_hour] INTEGER, "
    "[start_time_minute] INTEGER, [start_time_second] INTEGER, [elapsed] DOUBLE, [volumes] INTEGER, "
    "[total_files] INTEGER, [processed_size] INT64, [total_size] INT64, [unique_thumbprints] INTEGER, "
    "[pe_total] INTEGER, [pe_unique] INTEGER, [pe_cached] INTEGER, [pe_unique_signed] INTEGER, "
    "[pe_unique_trust_signed] INTEGER, [pe_unique_eak] INTEGER, [pe_unique_sl] INTEGER, "
    "[pe_exe_total] INTEGER, [pe_exe_unique] INTEGER, [pe_exe_cached] INTEGER, [pe_exe_unique_signed] INTEGER, "
    "[pe_exe_unique_trust_signed] INTEGER, [pe_exe_unique_eak] INTEGER, [pe_exe_unique_sl] INTEGER, "
    "[pe_dll_total] INTEGER, [pe_dll_unique] INTEGER, [pe_dll_cached] INTEGER, [pe_dll_unique_signed] INTEGER, "
    "[pe_dll_unique_trust_signed] INTEGER, [pe_dll_unique_eak] INTEGER, [pe_dll_unique_sl] INTEGER, "
    "[pe_gen_total] INTEGER, [pe_gen_unique] INTEGER, [pe_gen_cached] INTEGER, [pe_gen_unique_signed] INTEGER, "
    "[pe_gen_unique_trust_signed] INTEGER, [pe_gen_unique_eak] INTEGER, [pe_gen_unique_sl] INTEGER);\n"

    "CREATE TABLE IF NOT EXISTS [shortnames] ([longname] CHAR NOT NULL, [shortname] CHAR NOT NULL);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [shortnames_idx] ON [shortnames] ([longname]);\n";

const char* const kCatalogSchema =
    "CREATE TABLE IF NOT EXISTS [catalogs] ([id] INTEGER NOT NULL PRIMARY KEY, [path] CHAR NOT NULL, "
    "[ntfs_file_id] INT64 NOT NULL, [ntfs_file_usn] INT64 NOT NULL, [volume_guid] CHAR(48) NOT NULL, "
    "[ntfs_journal_id] INT64 NOT NULL, [processed] BOOLEAN NOT NULL DEFAULT 1);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [idx_catalogs_1] ON [catalogs] ([path]);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [idx_catalogs_2] ON [catalogs] ([ntfs_file_id], [ntfs_file_usn], "
    "[ntfs_journal_id], [volume_guid]);\n"
    "CREATE TABLE IF NOT EXISTS [hashes] ([id] INTEGER NOT NULL PRIMARY KEY, [hash] BLOB NOT NULL);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [idx_hashes_1] ON [hashes] ([hash]);\n"
    "CREATE TABLE IF NOT EXISTS [catalogs_hashes]("
    "[catalog_id] INTEGER NOT NULL CONSTRAINT[fk_catalog_id] REFERENCES [catalogs]([id]) ON DELETE CASCADE ON UPDATE "
    "CASCADE, "
    "[hash_id] INTEGER NOT NULL CONSTRAINT[fk_hash_id] REFERENCES [hashes]([id]) ON DELETE CASCADE ON UPDATE "
    "CASCADE);\n"
    "CREATE INDEX IF NOT EXISTS [idx_catalog_hashes_1] ON [catalogs_hashes] ([catalog_id]);\n"
    "CREATE INDEX IF NOT EXISTS [idx_catalog_hashes_2] ON [catalogs_hashes] ([hash_id]);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS [idx_catalog_hashes_3] ON [catalogs_hashes] ([catalog_id], [hash_id]);\n";

const char* const kUpgradeV0V1 =
    "UPDATE OR IGNORE [objects] SET [file_version]=NULL, [product_version]=NULL, [file_description]=NULL, "
    "[product_name]=NULL, [publisher]=NULL, [signing_level]=NULL, [signature]=NULL WHERE length([file_version])<>8";

const char* const kUpgradeV1V2 =
    "CREATE TABLE IF NOT EXISTS [persistent_cache_temp] AS SELECT * FROM [persistent_cache];\n"
    "DROP TABLE IF EXISTS [persistent_cache];\n"
    "CREATE TABLE [persistent_cache] " TQ_PERSISTENT_CACHE_COLUMNS ";\n" TQ_PERSISTENT_CACHE_INDEX
    ";\n"
    "INSERT OR IGNORE INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [ntfs_file_usn], [path], "
    "[flags]) "
    "SELECT [object_id], [volume_id], [ntfs_file_id], [ntfs_file_usn], [path], [flags] FROM [persistent_cache_temp] "
    "ORDER BY [flags] DESC;\n"
    "DROP TABLE IF EXISTS [persistent_cache_temp];\n";

}  // namespace TQ::Schema
