#pragma once
// The catalog hash store: which catalog file lists which member hash. A run is one transaction on
// the catalog database: Begin, then per catalog AddCatalog and (when it succeeded) its hashes, then
// End. Catalogs not seen again during a run are dropped at its end. A run over unchanged catalogs
// writes nothing. Once a write of a run fails for the store's sake (another process, a read-only
// file, a full disk), the run writes nothing more and End rolls it back and returns that failure:
// a run is stored whole or not at all.
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_set>
#include <utility>

#include "cx/Status.h"
#include "cx/String.h"
#include "engine/db/CatalogHash.h"
#include "engine/db/StatementText.h"

struct sqlite3_stmt;

namespace TQ {

class SQLiteDB;

// What AddCatalog's code 33 carries: its message, or only the code for a caller that reads no more of it.
enum class UnchangedStatus { Described, CodeOnly };

// How messages name the catalog database.
inline constexpr const char* kCatalogStoreName = "the catalog store";

class CatalogStore {
public:
    explicit CatalogStore(SQLiteDB& catalogDb) : catalogDb_(catalogDb) {}
    CatalogStore(const CatalogStore&) = delete;
    CatalogStore& operator=(const CatalogStore&) = delete;

    // On the open catalog database; statements are finalized before it closes.
    CX::Status PrepareStatements();
    void FinalizeStatements();

    CX::Status BeginProcessCatFiles();
    // Code 33 (DBStatusCode::CatalogUnchanged): stored with the same identity, under this path or,
    // when no catalog of this run had it, under another one, which this path then replaces (the
    // same folder named another way); do not read it.
    CX::Status AddCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId, std::int64_t usn,
                          const char16_t* path, UnchangedStatus unchanged = UnchangedStatus::Described);
    CX::Status AddCatalogHash(const char16_t* path, const std::uint8_t* hash, std::uint32_t length);
    // Every member of one catalog at once: the store ends as after AddCatalogHash for each in turn,
    // with the same failures; a failing member does not keep the rest out, and the first failure
    // is returned. Faster in byte order.
    CX::Status AddCatalogHashes(const char16_t* path, const CatalogHash* hashes, std::uint32_t count);
    // Takes back a catalog added in this run that could not be read or stored whole, so that the
    // next run reads it again.
    CX::Status RemoveCatalog(const char16_t* path);
    CX::Status EndProcessCatFiles();
    // Rolls the run back: the store keeps what the last finished run left.
    void AbandonProcessCatFiles();
    // select is the calling thread's own path-by-hash statement. Code 3 when no catalog lists the hash.
    CX::Status GetCatalogByHash(sqlite3_stmt* select, const std::uint8_t* hash, std::uint32_t length,
                                CX::WString& path);

private:
    CX::Status FindWorkCatalog(const char16_t* path, std::int64_t& catalogId);
    CX::Status InsertHash(const std::uint8_t* hash, std::uint32_t length, bool& inserted);
    CX::Status LinkHash(std::int64_t catalogId, const std::uint8_t* hash, std::uint32_t length);
    CX::Status LinkHashIds(std::int64_t catalogId, const std::int64_t* hashIds, std::uint32_t count);
    CX::Status InsertCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId, std::int64_t usn,
                             const char16_t* path);
    // A row of the same identity that no catalog of this run has claimed: 0 when there is none.
    CX::Status FindUnclaimedIdentity(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId,
                                     std::int64_t usn, std::int64_t& catalogId);
    CX::Status RenameCatalog(std::int64_t catalogId, const char16_t* path);
    CX::Status DeleteUnseenCatalogs();
    static CX::Status Unchanged(const char16_t* path, UnchangedStatus unchanged);
    CX::Status StepDone(sqlite3_stmt* statement, const char* stepFormat, const char* resetFormat);
    // Every failure of a write passes here; one that is not a single catalog's conflict ends the run.
    CX::Status WriteFailure(const CX::Status& status, int rc);
    CX::Status WriteFailure(const char* format, int rc);

    SQLiteDB& catalogDb_;
    sqlite3_stmt* catalogStatements_[CatalogStatementCount] = {};
    // The catalogs of this run by path, with their row ids.
    std::map<CX::WString, std::int64_t, std::less<>> catalogWorkMap_;
    // Hashes arrive catalog by catalog: the last entry found answers most lookups.
    const std::pair<const CX::WString, std::int64_t>* lastCatalog_ = nullptr;
    // The row ids of every catalog this run has seen: the others go at its end.
    std::unordered_set<std::int64_t> seenCatalogs_;
    // The first failure that keeps this run from being stored.
    CX::Status runFault_;
};

}  // namespace TQ
