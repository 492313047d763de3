#include "engine/db/StatementText.h"

// Columns after [rule_xref] that every criterion insert fills from its record.
#define TQ_EXCLUSION_COLUMNS                                                                      \
    "[cipathpatterns_exclusions], [cspathpatterns_exclusions], [cmdlines_exclusions], "           \
    "[cipaths_exclusions], [cspaths_exclusions], [fingerprints_exclusions], [flags_exclusions], " \
    "[props_exclusions], [thumbprints_exclusions], [thumbprints_recursive_exclusions], [pids_exclusions]"
#define TQ_ELEVEN_PARAMS "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"
#define TQ_RULE_KEY_FILTER " FROM [rules] WHERE [category_id]=? AND [group_id]=? AND [rule_id]=? AND [type]=?"

// A criterion row joins its rule through the rule key, so a criterion whose
// rule is missing inserts nothing.
#define TQ_CRITERION_INSERT(table, columns, params)                                                   \
    "INSERT OR IGNORE INTO " table " (" columns ", [rule_xref], [incexc_type], " TQ_EXCLUSION_COLUMNS \
    ") "                                                                                              \
    "SELECT " params ", [id], ?, " TQ_ELEVEN_PARAMS TQ_RULE_KEY_FILTER
#define TQ_CRITERION_INSERT_VOLUME(table, columns, params)                                                           \
    "INSERT OR IGNORE INTO " table " (" columns ", [rule_xref], [volume_type], [incexc_type], " TQ_EXCLUSION_COLUMNS \
    ") SELECT " params ", [id], ?, ?, " TQ_ELEVEN_PARAMS TQ_RULE_KEY_FILTER

#define TQ_STATS_COLUMNS                                                                                         \
    "[start_time_year], [start_time_month], [start_time_day], [start_time_hour], [start_time_minute], "          \
    "[start_time_second], [elapsed], [volumes], [total_files], [processed_size], [total_size], "                 \
    "[unique_thumbprints], [pe_total], [pe_unique], [pe_cached], [pe_unique_signed], [pe_unique_trust_signed], " \
    "[pe_unique_eak], [pe_unique_sl], [pe_exe_total], [pe_exe_unique], [pe_exe_cached], "                        \
    "[pe_exe_unique_signed], [pe_exe_unique_trust_signed], [pe_exe_unique_eak], [pe_exe_unique_sl], "            \
    "[pe_dll_total], [pe_dll_unique], [pe_dll_cached], [pe_dll_unique_signed], [pe_dll_unique_trust_signed], "   \
    "[pe_dll_unique_eak], [pe_dll_unique_sl], [pe_gen_total], [pe_gen_unique], [pe_gen_cached], "                \
    "[pe_gen_unique_signed], [pe_gen_unique_trust_signed], [pe_gen_unique_eak], [pe_gen_unique_sl]"
#define TQ_FORTY_PARAMS                                                                                   \
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, " \
    "?, ?, ?, ?, ?, ?, ?"

#define TQ_OBJECT_COLUMNS_TAIL                                                                          \
    "[file_type], [file_description], [product_name], [publisher], [file_version], [product_version], " \
    "[signing_level], [signature], [thumbprint], [sig_level]"
#define TQ_THUMBPRINT_JOINS                                                           \
    " LEFT OUTER JOIN [objects_thumbprints_xref] [otx] ON [o].[id]=[otx].[object_id]" \
    " LEFT OUTER JOIN [objects_thumbprints] [ot] ON [ot].[id]=[otx].[thumbprint_id]"

namespace TQ {

const StatementText kWriteStatements[WriteStatementCount] = {
    {"insert [objects]",
     "INSERT OR IGNORE INTO [objects] ([file_type], [file_description], [product_name], [publisher], [file_version], "
     "[product_version], [file_size], [fingerprint], [signing_level], [signature]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
     "?)"},
    {"insert [objects_thumbprints]", "INSERT OR IGNORE INTO [objects_thumbprints] ([thumbprint]) VALUES (?)"},
    {"insert [objects_thumbprints_xref]",
     "INSERT OR IGNORE INTO [objects_thumbprints_xref] ([object_id], [thumbprint_id], [sig_level]) "
     "SELECT [o].[id], [t].[id], ? FROM [objects] [o], [objects_thumbprints] [t] "
     "WHERE [o].[fingerprint]=? AND [t].[thumbprint]=?"},
    {"insert [volumes]", "INSERT OR IGNORE INTO [volumes] ([volume_guid], [ntfs_journal_id]) VALUES (?, ?)"},
    {"insert [persistent_cache]",
     "INSERT OR REPLACE INTO [persistent_cache] ([object_id], [volume_id], [ntfs_file_id], [ntfs_file_usn], [path], "
     "[flags]) SELECT [o].[id], [v].[id], ?, ?, ?, ? FROM [objects] [o], [volumes] [v] "
     "WHERE [fingerprint]=? AND [volume_guid]=? AND [ntfs_journal_id]=?"},
    {"update [objects]",
     "UPDATE OR IGNORE [objects] SET [file_description]=?1, [product_name]=?2, [publisher]=?3, [file_version]=?4, "
     "[product_version]=?5, [signing_level]=?6, [signature]=?7 WHERE [fingerprint]=?8"},
    {"update [persistent_cache]",
     "UPDATE OR IGNORE [persistent_cache] SET [ntfs_file_usn]=? WHERE [volume_id]=(SELECT [id] FROM [volumes] "
     "WHERE [volume_guid]=? AND [ntfs_journal_id]=?) AND [ntfs_file_id]=? AND [path]=?"},
    {"insert [rules]",
     "INSERT OR IGNORE INTO [rules] ([category_id], [group_id], [rule_id], [type], [name], [status], [user], "
     "[inheritable], [data]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"},
    {"insert [fingerprints]", TQ_CRITERION_INSERT("[fingerprints]", "[file_size], [fingerprint]", "?, ?")},
    {"insert [thumbprints]", TQ_CRITERION_INSERT("[thumbprints]", "[thumbprint]", "?")},
    {"insert [thumbprints_recursive]", TQ_CRITERION_INSERT("[thumbprints_recursive]", "[thumbprint]", "?")},
    {"insert [cipathpatterns]", TQ_CRITERION_INSERT_VOLUME("[cipathpatterns]", "[pathpattern]", "?")},
    {"insert [cspathpatterns]", TQ_CRITERION_INSERT_VOLUME("[cspathpatterns]", "[pathpattern]", "?")},
    {"insert [cipaths]", TQ_CRITERION_INSERT_VOLUME("[cipaths]", "[path]", "?")},
    {"insert [cspaths]", TQ_CRITERION_INSERT_VOLUME("[cspaths]", "[path]", "?")},
    {"insert [cmdlines]", TQ_CRITERION_INSERT_VOLUME("[cmdlines]", "[cmdline]", "?")},
    {"insert [flags]", TQ_CRITERION_INSERT("[flags]", "[flag]", "?")},
    {"insert [props]",
     TQ_CRITERION_INSERT("[props]",
                         "[min_file_version], [max_file_version], [min_product_version], [max_product_version], "
                         "[publisher], [product_name], [file_description]",
                         "?, ?, ?, ?, ?, ?, ?")},
    {"insert [pids]", TQ_CRITERION_INSERT("[pids]", "[pid]", "?")},
    {"delete [pids]", "DELETE FROM [pids] WHERE [pid]=?;"},
    {"delete all [pids]", "DELETE FROM [pids]"},
    {"insert [inventory_stats]",
     "INSERT OR REPLACE INTO [inventory_stats] ([id], " TQ_STATS_COLUMNS ") VALUES (1, " TQ_FORTY_PARAMS ")"},
    {"delete [rules]", "DELETE FROM [rules] WHERE [category_id]=? AND [type]=?"},
    {"insert inventory [fingerprints]",
     "INSERT OR IGNORE INTO [fingerprints] ([file_size], [fingerprint], [rule_xref], "
     "[incexc_type], " TQ_EXCLUSION_COLUMNS
     ") SELECT [o].[file_size], [o].[fingerprint], [r].[id], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 "
     "FROM [objects] [o], [rules] [r] WHERE [r].[category_id]=? AND [r].[group_id]=? AND [r].[rule_id]=? "
     "AND [r].[type]=1"},
    {"insert [shortnames]", "INSERT OR REPLACE INTO [shortnames] ([longname], [shortname]) VALUES (?, ?)"},
    {"delete [shortnames]", "DELETE FROM [shortnames] WHERE [longname]=?"},
    {"delete [volumes]", "DELETE FROM [volumes] WHERE [volume_guid]=?"},
    {"delete [persistent_cache]",
     "DELETE FROM [persistent_cache] WHERE [volume_id]=(SELECT [id] FROM [volumes] WHERE [volume_guid]=?)"},
};

// Exclusion tests read the count column of the include row first, so a rule
// without exclusions of a kind never runs that kind's subquery.
#define TQ_EXCLUDE(kind, test)                                             \
    " AND ([" kind "_exclusions]=0 OR NOT EXISTS (SELECT [id] FROM [" kind \
    "] [e] WHERE "                                                         \
    "[e].[rule_xref]=[i].[rule_xref] AND [incexc_type]=1 AND " test "))"
#define TQ_PROPS_TEST                                                                                        \
    "verorder([min_file_version]) <= verorder(?10) AND verorder([max_file_version]) >= verorder(?10) AND "   \
    "verorder([min_product_version]) <= verorder(?11) AND verorder([max_product_version]) >= verorder(?11) " \
    "AND propsmat(?12, [publisher])=1 AND propsmat(?13, [product_name])=1 "                                  \
    "AND propsmat(?14, [file_description])=1"
#define TQ_EXCLUSIONS(ciPath, csPath, ciPattern, csPattern)                                               \
    TQ_EXCLUDE("flags", "[flag] & ?4 > 0")                                                                \
    TQ_EXCLUDE("fingerprints", "[fingerprint]=?3")                                                        \
    TQ_EXCLUDE("thumbprints", "thumbsmat(?5, [thumbprint], 0)=1")                                         \
    TQ_EXCLUDE("thumbprints_recursive", "thumbsmat(?5, [thumbprint], 1)=1")                               \
    TQ_EXCLUDE("cipaths", "[path]=" ciPath " COLLATE NOCASE AND [volume_type] & ?7 > 0")                  \
    TQ_EXCLUDE("cspaths", "[path]=" csPath " AND [volume_type] & ?7 > 0")                                 \
    TQ_EXCLUDE("cipathpatterns", "wildmat(" ciPattern ", [pathpattern], 0)=1 AND [volume_type] & ?7 > 0") \
    TQ_EXCLUDE("cspathpatterns", "wildmat(" csPattern ", [pathpattern], 1)=1 AND [volume_type] & ?7 > 0") \
    TQ_EXCLUDE("cmdlines", "cmdlinemat(?8, [cmdline])=1 AND [volume_type] & ?7 > 0")                      \
    TQ_EXCLUDE("pids", "[pid]=?9")                                                                        \
    TQ_EXCLUDE("props", TQ_PROPS_TEST)
#define TQ_FILE_EXCLUSIONS TQ_EXCLUSIONS("?6", "?6", "?6", "?6")

#define TQ_BRANCH(table, test, exclusions)                                                                            \
    "SELECT [r].[id], [category_id], [group_id], [rule_id], [data], [status], [inheritable] FROM [rules] [r], " table \
    " [i] WHERE ([user]='' OR [user]=?1 COLLATE NOCASE) AND [r].[id]=[i].[rule_xref] AND [type]=?2 "                  \
    "AND [status] > 0 AND [incexc_type]=0 AND " test exclusions
#define TQ_BRANCH_R(table, test, exclusions)                                                        \
    "SELECT [r].[id], [r].[category_id], [r].[group_id], [r].[rule_id], [r].[data], [r].[status], " \
    "[r].[inheritable] FROM [rules] [r], " table                                                    \
    " [i] WHERE ([r].[user]='' OR [r].[user]=?1 COLLATE NOCASE) "                                   \
    "AND [r].[id]=[i].[rule_xref] AND [type]=?2 AND [status] > 0 AND [incexc_type]=0 AND " test exclusions

#define TQ_RULE_MATCH_QUERY                                             \
    TQ_BRANCH("[fingerprints]", "[fingerprint]=?3", TQ_FILE_EXCLUSIONS) \
    " UNION " TQ_BRANCH("[thumbprints]", "thumbsmat(?5, [thumbprint], 0)=1", TQ_FILE_EXCLUSIONS)              \
    " UNION " TQ_BRANCH("[thumbprints_recursive]", "thumbsmat(?5, [thumbprint], 1)=1", TQ_FILE_EXCLUSIONS)    \
    " UNION " TQ_BRANCH("[flags]", "[flag] & ?4 > 0", TQ_FILE_EXCLUSIONS)                                     \
    " UNION " TQ_BRANCH("[pids]", "[pid]=?9", TQ_FILE_EXCLUSIONS)                                             \
    " UNION " TQ_BRANCH_R("[cipaths]", "[path]=?6 COLLATE NOCASE AND [volume_type] & ?7 > 0",                 \
                          TQ_EXCLUSIONS("[i].[path]", "?6", "[i].[path]", "?6"))                              \
    " UNION " TQ_BRANCH_R("[cspaths]", "[path]=?6 AND [volume_type] & ?7 > 0",                                \
                          TQ_EXCLUSIONS("[i].[path]", "[i].[path]", "[i].[path]", "[i].[path]"))              \
    " UNION " TQ_BRANCH_R("[cipathpatterns]", "wildmat(?6, [pathpattern], 0)=1 AND [volume_type] & ?7 > 0",   \
                          TQ_FILE_EXCLUSIONS)                                                                 \
    " UNION " TQ_BRANCH_R("[cspathpatterns]", "wildmat(?6, [pathpattern], 1)=1 AND [volume_type] & ?7 > 0",   \
                          TQ_FILE_EXCLUSIONS)                                                                 \
    " UNION " TQ_BRANCH_R("[props]", TQ_PROPS_TEST, TQ_FILE_EXCLUSIONS)                                       \
    " UNION " TQ_BRANCH_R("[cmdlines]", "cmdlinemat(?8, [cmdline])=1 AND [volume_type] & ?7 > 0",             \
                          TQ_FILE_EXCLUSIONS)                                                                 \
    " ORDER BY [category_id], [group_id], [rule_id] "

const char* const kRuleMatchQuery = TQ_RULE_MATCH_QUERY;
const char* const kRuleMatchQuerySingle = TQ_RULE_MATCH_QUERY "LIMIT 1";

const StatementText kMainReadStatements[MainReadStatementCount] = {
    {"select [shortnames]", "SELECT [shortname] FROM [shortnames]"},
    {"select [objects] by fingerprint",
     "SELECT [file_size], " TQ_OBJECT_COLUMNS_TAIL " FROM [objects] [o]" TQ_THUMBPRINT_JOINS
     " WHERE [fingerprint]=? ORDER BY [sig_level]"},
    {"select [objects] by ntfs file id and usn",
     "SELECT [file_size], [fingerprint], " TQ_OBJECT_COLUMNS_TAIL ", [ntfs_file_usn] FROM [objects] [o]"
     " INNER JOIN [persistent_cache] [pc] ON [pc].[object_id]=[o].[id]" TQ_THUMBPRINT_JOINS
     " WHERE [volume_id]=(SELECT [id] FROM [volumes] WHERE [volume_guid]=? AND [ntfs_journal_id]=?)"
     " AND [ntfs_file_id]=? AND [ntfs_file_usn]=? ORDER BY [sig_level]"},
    {"select [objects] by ntfs file id and path",
     "SELECT [file_size], [fingerprint], " TQ_OBJECT_COLUMNS_TAIL ", [ntfs_file_usn], [flags] FROM [objects] [o]"
     " INNER JOIN [persistent_cache] [pc] ON [pc].[object_id]=[o].[id]" TQ_THUMBPRINT_JOINS
     " WHERE [volume_id]=(SELECT [id] FROM [volumes] WHERE [volume_guid]=? AND [ntfs_journal_id]=?)"
     " AND [ntfs_file_id]=? AND [path]=? ORDER BY [sig_level]"},
    {"select [objects] by path",
     "SELECT [file_size], [fingerprint], " TQ_OBJECT_COLUMNS_TAIL " FROM [objects] [o]"
     " INNER JOIN [volatile_cache] [vc] ON [vc].[object_id]=[o].[id]" TQ_THUMBPRINT_JOINS
     " WHERE [volume_id]=(SELECT [id] FROM [volumes] WHERE [volume_guid]=? AND [ntfs_journal_id] IS NULL)"
     " AND [path]=? ORDER BY [sig_level]"},
    {"select [objects] information by path",
     "SELECT [objects].[file_size], [objects].[fingerprint], [objects].[file_type], [objects].[file_description], "
     "[objects].[product_name], [objects].[publisher], [objects].[file_version], [objects].[product_version], "
     "[objects].[signing_level], [objects].[signature], [objects_thumbprints].[thumbprint], "
     "[objects_thumbprints_xref].[sig_level] FROM [persistent_cache]"
     " LEFT OUTER JOIN [volumes] ON [volumes].[id] = [persistent_cache].[volume_id]"
     " LEFT OUTER JOIN [objects] ON [objects].[id] = [persistent_cache].[object_id]"
     " LEFT OUTER JOIN [objects_thumbprints_xref] ON [objects_thumbprints_xref].[object_id] = "
     "[persistent_cache].[object_id]"
     " LEFT OUTER JOIN [objects_thumbprints] ON [objects_thumbprints].[id] = "
     "[objects_thumbprints_xref].[thumbprint_id]"
     " WHERE [volumes].[volume_guid] = ? COLLATE NOCASE AND [persistent_cache].[path] = ? COLLATE NOCASE"},
    {"select [inventory_stats]", "SELECT " TQ_STATS_COLUMNS " FROM [inventory_stats] LIMIT 1"},
    {"select single [rules]", TQ_RULE_MATCH_QUERY "LIMIT 1"},
    {"select [rules]", TQ_RULE_MATCH_QUERY},
    {"select [persistent_cache] by file id",
     "SELECT [id] FROM [persistent_cache] WHERE [volume_id]=(SELECT [id] FROM [volumes] WHERE [volume_guid]=?) "
     "AND [ntfs_file_id]=? AND [flags]=1"},
    {"select [persistent_cache] by path",
     "SELECT [id] FROM [persistent_cache] WHERE [volume_id]=(SELECT [id] FROM [volumes] WHERE [volume_guid]=?) "
     "AND [path]=? AND [flags]=1"},
};

const StatementText kCatalogStatements[CatalogStatementCount] = {
    {"select [catalogs]",
     "SELECT [id], [volume_guid], [ntfs_journal_id], [ntfs_file_id], [ntfs_file_usn] FROM [catalogs]   WHERE [path]=?"},
    {"insert [catalogs]",
     "INSERT INTO [catalogs]   ([path], [volume_guid], [ntfs_journal_id], [ntfs_file_id], [ntfs_file_usn])   "
     "VALUES (?, ?, ?, ?, ?);"},
    {"delete [catalogs]", "DELETE FROM [catalogs]   WHERE [id]=?;"},
    {"update [catalogs]", "UPDATE [catalogs] SET [path]=?   WHERE [id]=?;"},
    {"select identity [catalogs]",
     "SELECT [id] FROM [catalogs]   WHERE [ntfs_file_id]=? AND [ntfs_file_usn]=? AND [ntfs_journal_id]=? AND "
     "[volume_guid]=?"},
    {"select ids [catalogs]", "SELECT [id] FROM [catalogs]"},
    {"insert [hashes]", "INSERT OR IGNORE INTO [hashes]   ([hash])   VALUES (?);"},
    // A single-row VALUES insert: the INSERT ... SELECT form counts as a
    // multi-row write, and with foreign keys on SQLite then journals every
    // page the statement touches (four 16 KiB pages per hash) before writing.
    {"insert [catalogs_hashes]",
     "INSERT OR IGNORE INTO [catalogs_hashes]   ([catalog_id], [hash_id])   VALUES (?, (SELECT [id] FROM [hashes] "
     "WHERE [hash]=?));"},
    {"insert [catalogs_hashes]",
     "INSERT OR IGNORE INTO [catalogs_hashes]   ([catalog_id], [hash_id])   VALUES (?, ?);"},
    // One execution links a whole catalog: its cursors stay where the last row
    // went, so each row is appended without a search from the root, and the
    // statement journal that a multi-row write needs is paid once.
    {"insert [catalogs_hashes]",
     "INSERT OR IGNORE INTO [catalogs_hashes]   ([catalog_id], [hash_id])   "
     "SELECT ?, [id] FROM [hashes] WHERE [id] BETWEEN ? AND ?;"},
};

const StatementText kThreadCatalogStatements[ThreadCatalogStatementCount] = {
    {"select hash [catalogs]",
     "SELECT [path] FROM [catalogs] [c], [catalogs_hashes] [ch]   WHERE [c].[id]=[ch].[catalog_id]     "
     "AND [ch].[hash_id]=(SELECT [id] FROM [hashes] WHERE [hash]=?);"},
    {"select id [catalogs]", "SELECT [id] FROM [catalogs]   WHERE [path]=?"},
    kCatalogStatements[CsInsertCatalog],
    kCatalogStatements[CsInsertHash],
    kCatalogStatements[CsLinkCatalogHash],
};

}  // namespace TQ
