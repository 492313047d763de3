#pragma once
// SQL texts of the module's prepared statements, each with the description
// that its preparation failure names.

namespace TQ {

struct StatementText {
    const char* description;
    const char* sql;
};

// Statements of the write thread on the main database, one slot per SQL text.
enum WriteStatement : unsigned {
    WsInsertObject,
    WsInsertObjectThumbprint,
    WsInsertObjectThumbprintXref,
    WsInsertVolume,
    WsInsertPersistentCache,
    WsUpdateObject,
    WsUpdateUsn,
    WsInsertRule,
    WsInsertFingerprint,
    WsInsertThumbprint,
    WsInsertThumbprintRecursive,
    WsInsertCiPathPattern,
    WsInsertCsPathPattern,
    WsInsertCiPath,
    WsInsertCsPath,
    WsInsertCmdline,
    WsInsertFlag,
    WsInsertProps,
    WsInsertPid,
    WsDeletePid,
    WsDeleteAllPids,
    WsInsertInventoryStats,
    WsDeleteRules,
    WsInsertInventoryFingerprints,
    WsInsertShortname,
    WsDeleteShortname,
    WsDeleteVolume,
    WsDeleteVolumeCache,
    WriteStatementCount
};
extern const StatementText kWriteStatements[WriteStatementCount];

// Per-thread read statements on the main database, in ThreadContext order.
enum MainReadStatement : unsigned {
    RsSelectShortnames,
    RsSelectObjectByFingerprint,
    RsSelectObjectByFileIdAndUsn,
    RsSelectObjectByFileIdAndPath,
    RsSelectObjectByVolatilePath,
    RsSelectObjectInfoByPath,
    RsSelectInventoryStats,
    RsSelectSingleRule,
    RsSelectRules,
    RsSelectCacheByFileId,
    RsSelectCacheByPath,
    MainReadStatementCount
};
extern const StatementText kMainReadStatements[MainReadStatementCount];

// The catalog store's statements held by the module (one writer thread).
enum CatalogStatement : unsigned {
    CsSelectCatalogByPath,
    CsInsertCatalog,
    CsDeleteCatalog,
    CsUpdateCatalogPath,        // the same file found under another name
    CsSelectCatalogByIdentity,  // the four values of the file's identity
    CsSelectCatalogIds,
    CsInsertHash,
    CsLinkCatalogHash,
    CsLinkCatalogHashId,       // a hash just inserted: its row id is known
    CsLinkCatalogHashIdRange,  // hashes just inserted one after another: their row ids are a range
    CatalogStatementCount
};
extern const StatementText kCatalogStatements[CatalogStatementCount];

// The catalog store's statements prepared in every thread.
enum ThreadCatalogStatement : unsigned {
    TcSelectPathByHash,
    TcSelectIdByPath,
    TcInsertCatalog,
    TcInsertHash,
    TcLinkCatalogHash,
    ThreadCatalogStatementCount
};
extern const StatementText kThreadCatalogStatements[ThreadCatalogStatementCount];

// Rules of one type that a file matches by an include criterion and by none
// of the rule's exclusions. The text ends with a blank so that a limit can follow.
extern const char* const kRuleMatchQuery;
extern const char* const kRuleMatchQuerySingle;

}  // namespace TQ
