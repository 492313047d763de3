#pragma once
// The catalog hash store: which catalog file lists which member hash. A run is one transaction on
// the catalog database: Begin, then per catalog AddCatalog and (when it succeeded) its hashes, then
// End. Catalogs not seen again during a run are dropped at its end.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "cx/Status.h"
#include "cx/String.h"
#include "engine/db/CatalogHash.h"
#include "engine/db/StatementText.h"

struct sqlite3_stmt;

namespace TQ {

class SQLiteDB;

class CatalogStore {
public:
    explicit CatalogStore(SQLiteDB& catalogDb) : catalogDb_(catalogDb) {}
    CatalogStore(const CatalogStore&) = delete;
    CatalogStore& operator=(const CatalogStore&) = delete;

    // On the open catalog database; statements are finalized before it closes.
    CX::Status PrepareStatements();
    void FinalizeStatements();

    CX::Status BeginProcessCatFiles();
    // Code 33 (DBStatusCode::CatalogUnchanged): stored with the same identity; do not read it.
    CX::Status AddCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId, std::int64_t usn,
                          const char16_t* path);
    CX::Status AddCatalogHash(const char16_t* path, const std::uint8_t* hash, std::uint32_t length);
    // Every member of one catalog at once: the store ends as after AddCatalogHash for each in turn,
    // with the same failures; the first failure ends the call. Faster in byte order.
    CX::Status AddCatalogHashes(const char16_t* path, const CatalogHash* hashes, std::uint32_t count);
    CX::Status EndProcessCatFiles();
    // select is the calling thread's own path-by-hash statement. Code 3 when no catalog lists the hash.
    CX::Status GetCatalogByHash(sqlite3_stmt* select, const std::uint8_t* hash, std::uint32_t length,
                                CX::WString& path);

private:
    CX::Status FindWorkCatalog(const char16_t* path, std::int64_t& catalogId);
    CX::Status InsertHash(const std::uint8_t* hash, std::uint32_t length, bool& inserted);
    CX::Status LinkHash(std::int64_t catalogId, const std::uint8_t* hash, std::uint32_t length);
    CX::Status LinkHashIds(std::int64_t catalogId, const std::int64_t* hashIds, std::uint32_t count);

    SQLiteDB& catalogDb_;
    sqlite3_stmt* catalogStatements_[CatalogStatementCount] = {};
    // The catalogs of this run by path, with their row ids.
    std::map<CX::WString, std::int64_t, std::less<>> catalogWorkMap_;
    // Hashes arrive catalog by catalog: the last entry found answers most lookups.
    const std::pair<const CX::WString, std::int64_t>* lastCatalog_ = nullptr;
};

}  // namespace TQ
