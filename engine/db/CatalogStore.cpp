// The catalog hash store: which catalog file lists which member hash.
#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "cx/StatusCode.h"
#include "engine/db/CatalogStore.h"
#include "engine/db/DBStatusCodes.h"
#include "engine/db/DatabaseFault.h"
#include "engine/db/SQLiteDB.h"

namespace TQ {
namespace {

constexpr std::uint32_t kSqlFailed = CX::StatusCode::SystemCallFailed;

CX::Status SqlFailure(const char* format, int rc)
{
    return CX::Status::FromFormat(kSqlFailed, format, rc, SQLiteErrorText(rc));
}

// Reads a UTF-16 column; an empty or NULL value gives an empty view.
std::u16string_view ColumnText(sqlite3_stmt* statement, int column)
{
    const void* text = sqlite3_column_text16(statement, column);
    if (!text) return {};
    int bytes = sqlite3_column_bytes16(statement, column);
    return {static_cast<const char16_t*>(text), static_cast<std::size_t>(bytes) / sizeof(char16_t)};
}

// The stored text equals the NUL-terminated one, without measuring the latter first.
bool SameText(std::u16string_view stored, const char16_t* text)
{
    for (char16_t c : stored)
        if (*text == 0 || *text++ != c) return false;
    return *text == 0;
}

}  // namespace

CX::Status CatalogStore::Unchanged(const char16_t* path, UnchangedStatus unchanged)
{
    if (unchanged == UnchangedStatus::CodeOnly) return CX::Status::FromText(DBStatusCode::CatalogUnchanged, "");
    return CX::Status::FromFormat(DBStatusCode::CatalogUnchanged, "Duplicate catalog file {1}", path);
}

CX::Status CatalogStore::PrepareStatements()
{
    for (unsigned i = 0; i < CatalogStatementCount; ++i) {
        int rc = catalogDb_.PreparePersistent(kCatalogStatements[i].sql, &catalogStatements_[i]);
        if (rc != SQLITE_OK)
            return CX::Status::FromFormat(kSqlFailed, "Failed to prep {1} error : {2} {3}",
                                          kCatalogStatements[i].description, rc, SQLiteErrorText(rc));
    }
    return CX::Status::Ok();
}

void CatalogStore::FinalizeStatements()
{
    for (sqlite3_stmt*& statement : catalogStatements_) catalogDb_.Finalize(statement);
}

CX::Status CatalogStore::BeginProcessCatFiles()
{
    catalogWorkMap_.clear();
    lastCatalog_ = nullptr;
    int rc = SQLITE_ERROR;
    if (!catalogDb_.InTransaction() && catalogDb_.IsOpen()) rc = catalogDb_.Exec("BEGIN TRANSACTION;");
    if (rc != SQLITE_OK) return SqlFailure("Failed to exec begin transaction {1} {2}", rc);
    catalogDb_.SetInTransaction(true);
    seenCatalogs_.clear();
    runFault_ = CX::Status::Ok();
    return CX::Status::Ok();
}

CX::Status CatalogStore::AddCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId,
                                    std::int64_t usn, const char16_t* path, UnchangedStatus unchanged)
{
    if (!volumeName || !path) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    if (runFault_.IsError()) return runFault_;
    sqlite3_stmt* select = catalogStatements_[CsSelectCatalogByPath];
    if (!select) return SqlFailure("Failed to step catalogs select {1} {2}", SQLITE_ERROR);

    CX::Status status = CX::Status::Ok();
    bool insert = false;
    bool reset = false;
    int rc = catalogDb_.BindText(select, 1, path, -1);
    if (rc != SQLITE_OK) {
        status = WriteFailure(
            CX::Status::FromFormat(kSqlFailed, "Failed to bind text path {1} : {2} {3}", path, rc, SQLiteErrorText(rc)),
            rc);
    } else {
        rc = catalogDb_.Step(select);
        if (rc == SQLITE_ROW) {
            std::int64_t id = sqlite3_column_int64(select, 0);
            std::u16string_view storedVolume = ColumnText(select, 1);
            const bool same = sqlite3_column_int64(select, 2) == journalId &&
                              sqlite3_column_int64(select, 3) == fileId && sqlite3_column_int64(select, 4) == usn &&
                              SameText(storedVolume, volumeName);
            // The select is reset first: its read must not span a write that follows.
            rc = catalogDb_.Reset(select);
            reset = true;
            if (rc != SQLITE_OK) {
                status = WriteFailure("Failed to reset catalogs select {1} {2}", rc);
            } else if (same) {
                // Seen, not written: a run over unchanged catalogs leaves the file untouched.
                seenCatalogs_.insert(id);
                status = Unchanged(path, unchanged);
            } else {
                sqlite3_stmt* statement = catalogStatements_[CsDeleteCatalog];
                rc = catalogDb_.BindInt64(statement, 1, id);
                if (rc != SQLITE_OK)
                    status = WriteFailure("Failed to bind int64 id {1} {2}", rc);
                else
                    status = StepDone(catalogStatements_[CsDeleteCatalog], "Failed to step catalogs delete {1} {2}",
                                      "Failed to reset catalogs delete {1} {2}");
                insert = status.IsOk();
            }
        } else if (rc == SQLITE_DONE) {
            insert = true;
        } else {
            status = WriteFailure("Failed to step catalogs select {1} {2}", rc);
        }
    }
    if (!reset) {
        rc = catalogDb_.Reset(select);
        if (rc != SQLITE_OK && status.IsOk()) status = WriteFailure("Failed to reset catalogs select {1} {2}", rc);
    }
    if (!insert || status.IsError()) return status;

    std::int64_t renamed = 0;
    status = FindUnclaimedIdentity(volumeName, journalId, fileId, usn, renamed);
    if (status.IsError()) return status;
    if (renamed == 0) return InsertCatalog(volumeName, journalId, fileId, usn, path);
    status = RenameCatalog(renamed, path);
    if (status.IsError()) return status;
    seenCatalogs_.insert(renamed);
    return Unchanged(path, unchanged);
}

CX::Status CatalogStore::InsertCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId,
                                       std::int64_t usn, const char16_t* path)
{
    sqlite3_stmt* statement = catalogStatements_[CsInsertCatalog];
    int rc = catalogDb_.BindText(statement, 1, path, -1);
    if (rc != SQLITE_OK)
        return WriteFailure(
            CX::Status::FromFormat(kSqlFailed, "Failed to bind text path {1} : {2} {3}", path, rc, SQLiteErrorText(rc)),
            rc);
    if ((rc = catalogDb_.BindText(statement, 2, volumeName, -1)) != SQLITE_OK)
        return WriteFailure("Failed to bind text volume_guid {1} {2}", rc);
    if ((rc = catalogDb_.BindInt64(statement, 3, journalId)) != SQLITE_OK)
        return WriteFailure("Failed to bind int64 ntfs_journal_id {1} {2}", rc);
    if ((rc = catalogDb_.BindInt64(statement, 4, fileId)) != SQLITE_OK)
        return WriteFailure("Failed to bind int64 ntfs_file_id {1} {2}", rc);
    if ((rc = catalogDb_.BindInt64(statement, 5, usn)) != SQLITE_OK)
        return WriteFailure("Failed to bind int64 ntfs_file_usn {1} {2}", rc);
    CX::Status status = StepDone(catalogStatements_[CsInsertCatalog], "Failed to step catalogs insert {1} {2}",
                                 "Failed to reset catalogs insert {1} {2}");
    if (status.IsError()) return status;
    const std::int64_t id = sqlite3_last_insert_rowid(catalogDb_.Handle());
    catalogWorkMap_.insert_or_assign(CX::WString(path), id);
    lastCatalog_ = nullptr;
    seenCatalogs_.insert(id);
    return CX::Status::Ok();
}

CX::Status CatalogStore::FindUnclaimedIdentity(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId,
                                               std::int64_t usn, std::int64_t& catalogId)
{
    catalogId = 0;
    sqlite3_stmt* select = catalogStatements_[CsSelectCatalogByIdentity];
    int rc = catalogDb_.BindInt64(select, 1, fileId);
    if (rc == SQLITE_OK) rc = catalogDb_.BindInt64(select, 2, usn);
    if (rc == SQLITE_OK) rc = catalogDb_.BindInt64(select, 3, journalId);
    if (rc == SQLITE_OK) rc = catalogDb_.BindText(select, 4, volumeName, -1);
    if (rc != SQLITE_OK) return WriteFailure("Failed to bind catalogs select identity {1} {2}", rc);
    rc = catalogDb_.Step(select);
    CX::Status status = CX::Status::Ok();
    if (rc == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(select, 0);
        // A row this run has seen already is another name of a file in this run: it stays with
        // its first name, and the insert reports the conflict.
        if (!seenCatalogs_.contains(id)) catalogId = id;
    } else if (rc != SQLITE_DONE) {
        status = WriteFailure("Failed to step catalogs select identity {1} {2}", rc);
    }
    rc = catalogDb_.Reset(select);
    if (rc != SQLITE_OK && status.IsOk()) status = WriteFailure("Failed to reset catalogs select identity {1} {2}", rc);
    return status;
}

CX::Status CatalogStore::RenameCatalog(std::int64_t catalogId, const char16_t* path)
{
    sqlite3_stmt* update = catalogStatements_[CsUpdateCatalogPath];
    int rc = catalogDb_.BindText(update, 1, path, -1);
    if (rc == SQLITE_OK) rc = catalogDb_.BindInt64(update, 2, catalogId);
    if (rc != SQLITE_OK) return WriteFailure("Failed to bind catalogs update {1} {2}", rc);
    return StepDone(catalogStatements_[CsUpdateCatalogPath], "Failed to step catalogs update {1} {2}",
                    "Failed to reset catalogs update {1} {2}");
}

CX::Status CatalogStore::StepDone(sqlite3_stmt* statement, const char* stepFormat, const char* resetFormat)
{
    int rc = catalogDb_.Step(statement);
    if (rc != SQLITE_DONE) {
        (void)catalogDb_.Reset(statement);
        return WriteFailure(stepFormat, rc);
    }
    rc = catalogDb_.Reset(statement);
    if (rc != SQLITE_OK) return WriteFailure(resetFormat, rc);
    return CX::Status::Ok();
}

CX::Status CatalogStore::WriteFailure(const CX::Status& status, int rc)
{
    // A second name of one file is that catalog's own conflict; the run goes on without it.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) return status;
    CX::Status described = DescribeDatabaseFault(catalogDb_, kCatalogStoreName, rc, status);
    if (runFault_.IsOk() && catalogDb_.InTransaction()) runFault_ = described;
    return described;
}

CX::Status CatalogStore::WriteFailure(const char* format, int rc) { return WriteFailure(SqlFailure(format, rc), rc); }

CX::Status CatalogStore::AddCatalogHash(const char16_t* path, const std::uint8_t* hash, std::uint32_t length)
{
    if (!path) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    if (runFault_.IsError()) return runFault_;
    std::int64_t catalogId = 0;
    CX::Status status = FindWorkCatalog(path, catalogId);
    if (status.IsError()) return status;
    bool inserted = false;
    status = InsertHash(hash, length, inserted);
    if (status.IsError()) return status;
    // A hash new to the store links by the row id just made, which spares a
    // second search of the hash index; a known one is found by its bytes.
    if (!inserted) return LinkHash(catalogId, hash, length);
    const std::int64_t hashId = sqlite3_last_insert_rowid(catalogDb_.Handle());
    return LinkHashIds(catalogId, &hashId, 1);
}

CX::Status CatalogStore::AddCatalogHashes(const char16_t* path, const CatalogHash* hashes, std::uint32_t count)
{
    if (!path || (!hashes && count > 0)) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    if (runFault_.IsError()) return runFault_;
    std::int64_t catalogId = 0;
    CX::Status first = FindWorkCatalog(path, catalogId);
    if (first.IsError()) return first;

    // Hashes new to the store are linked together once all are in; known
    // ones are linked by their bytes as they come. A member that fails is
    // left out and the others go on, as they would one call at a time,
    // unless the store itself failed.
    std::vector<std::int64_t> newIds;
    newIds.reserve(count);
    for (std::uint32_t i = 0; i < count && runFault_.IsOk(); ++i) {
        bool inserted = false;
        CX::Status status = InsertHash(hashes[i].bytes, hashes[i].length, inserted);
        if (status.IsOk()) {
            if (inserted)
                newIds.push_back(sqlite3_last_insert_rowid(catalogDb_.Handle()));
            else
                status = LinkHash(catalogId, hashes[i].bytes, hashes[i].length);
        }
        if (status.IsError() && first.IsOk()) first = status;
    }
    if (runFault_.IsError()) return runFault_;
    CX::Status linked = LinkHashIds(catalogId, newIds.data(), static_cast<std::uint32_t>(newIds.size()));
    return first.IsError() ? first : linked;
}

CX::Status CatalogStore::RemoveCatalog(const char16_t* path)
{
    if (!path) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    if (runFault_.IsError()) return runFault_;
    std::int64_t catalogId = 0;
    CX::Status status = FindWorkCatalog(path, catalogId);
    if (status.IsError()) return status;
    sqlite3_stmt* statement = catalogStatements_[CsDeleteCatalog];
    int rc = catalogDb_.BindInt64(statement, 1, catalogId);
    if (rc != SQLITE_OK) return WriteFailure("Failed to bind int64 id {1} {2}", rc);
    status = StepDone(statement, "Failed to step catalogs delete {1} {2}", "Failed to reset catalogs delete {1} {2}");
    if (status.IsError()) return status;
    lastCatalog_ = nullptr;
    catalogWorkMap_.erase(catalogWorkMap_.find(std::u16string_view(path)));
    seenCatalogs_.erase(catalogId);
    return CX::Status::Ok();
}

CX::Status CatalogStore::FindWorkCatalog(const char16_t* path, std::int64_t& catalogId)
{
    std::u16string_view key(path);
    if (!lastCatalog_ || lastCatalog_->first != key) {
        auto found = catalogWorkMap_.find(key);
        if (found == catalogWorkMap_.end())
            return CX::Status::FromFormat(CX::StatusCode::NotFound, "Catalog must be processed first {1}", path);
        lastCatalog_ = &*found;
    }
    catalogId = lastCatalog_->second;
    return CX::Status::Ok();
}

CX::Status CatalogStore::InsertHash(const std::uint8_t* hash, std::uint32_t length, bool& inserted)
{
    sqlite3_stmt* insert = catalogStatements_[CsInsertHash];
    int rc = catalogDb_.BindBlob(insert, 1, hash, static_cast<int>(length));
    if (rc != SQLITE_OK) return WriteFailure("Failed to bind blob hash {1} {2}", rc);
    CX::Status status =
        StepDone(insert, "Failed to step hashes insert {1} {2}", "Failed to reset hashes insert {1} {2}");
    if (status.IsError()) return status;
    inserted = sqlite3_changes(catalogDb_.Handle()) > 0;
    return CX::Status::Ok();
}

CX::Status CatalogStore::LinkHash(std::int64_t catalogId, const std::uint8_t* hash, std::uint32_t length)
{
    sqlite3_stmt* link = catalogStatements_[CsLinkCatalogHash];
    int rc = catalogDb_.BindInt64(link, 1, catalogId);
    if (rc != SQLITE_OK) return WriteFailure("Failed to bind int64 catalogs hashes {1} {2}", rc);
    rc = catalogDb_.BindBlob(link, 2, hash, static_cast<int>(length));
    if (rc != SQLITE_OK) return WriteFailure("Failed to bind blob catalogs hashes {1} {2}", rc);
    return StepDone(link, "Failed to step catalogs hashes insert {1} {2}",
                    "Failed to reset catalogs hashes insert {1} {2}");
}

CX::Status CatalogStore::LinkHashIds(std::int64_t catalogId, const std::int64_t* hashIds, std::uint32_t count)
{
    // Rows inserted one after another take consecutive ids, so a catalog's new
    // hashes usually form a single range.
    std::uint32_t first = 0;
    while (first < count) {
        std::uint32_t end = first + 1;
        while (end < count && hashIds[end - 1] != INT64_MAX && hashIds[end] == hashIds[end - 1] + 1) ++end;
        const bool range = end - first > 1;
        sqlite3_stmt* link = catalogStatements_[range ? CsLinkCatalogHashIdRange : CsLinkCatalogHashId];
        int rc = catalogDb_.BindInt64(link, 1, catalogId);
        if (rc == SQLITE_OK) rc = catalogDb_.BindInt64(link, 2, hashIds[first]);
        if (rc == SQLITE_OK && range) rc = catalogDb_.BindInt64(link, 3, hashIds[end - 1]);
        if (rc != SQLITE_OK) return WriteFailure("Failed to bind int64 catalogs hashes {1} {2}", rc);
        CX::Status status = StepDone(link, "Failed to step catalogs hashes insert {1} {2}",
                                     "Failed to reset catalogs hashes insert {1} {2}");
        if (status.IsError()) return status;
        first = end;
    }
    return CX::Status::Ok();
}

CX::Status CatalogStore::EndProcessCatFiles()
{
    if (!catalogDb_.InTransaction()) return SqlFailure("Failed to exec commit transaction {1} {2}", SQLITE_ERROR);
    CX::Status status = runFault_.IsError() ? runFault_ : DeleteUnseenCatalogs();
    if (status.IsOk()) {
        int rc = catalogDb_.Commit();
        if (rc != SQLITE_OK) status = WriteFailure("Failed to exec commit transaction {1} {2}", rc);
    }
    // A run that cannot be stored whole leaves the store as the last finished run left it.
    if (status.IsError()) AbandonProcessCatFiles();
    return status;
}

void CatalogStore::AbandonProcessCatFiles()
{
    if (catalogDb_.InTransaction()) (void)catalogDb_.Rollback();  // nothing else to do when it fails
    catalogWorkMap_.clear();
    lastCatalog_ = nullptr;
    seenCatalogs_.clear();
    runFault_ = CX::Status::Ok();
}

CX::Status CatalogStore::DeleteUnseenCatalogs()
{
    // Ids first, deletes after: a read must not span the writes.
    std::vector<std::int64_t> unseen;
    sqlite3_stmt* select = catalogStatements_[CsSelectCatalogIds];
    int rc;
    while ((rc = catalogDb_.Step(select)) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(select, 0);
        if (!seenCatalogs_.contains(id)) unseen.push_back(id);
    }
    (void)catalogDb_.Reset(select);
    if (rc != SQLITE_DONE) return WriteFailure("Failed to exec end process cat files {1} {2}", rc);
    sqlite3_stmt* remove = catalogStatements_[CsDeleteCatalog];
    for (std::int64_t id : unseen) {
        rc = catalogDb_.BindInt64(remove, 1, id);
        if (rc != SQLITE_OK) return WriteFailure("Failed to exec end process cat files {1} {2}", rc);
        CX::Status status = StepDone(remove, "Failed to exec end process cat files {1} {2}",
                                     "Failed to exec end process cat files {1} {2}");
        if (status.IsError()) return status;
    }
    return CX::Status::Ok();
}

CX::Status CatalogStore::GetCatalogByHash(sqlite3_stmt* select, const std::uint8_t* hash, std::uint32_t length,
                                          CX::WString& path)
{
    CX::Status status = CX::Status::Ok();
    if (!select) return SqlFailure("Failed to step catalogs select hash {1} {2}", SQLITE_ERROR);

    int rc = catalogDb_.BindBlob(select, 1, hash, static_cast<int>(length));
    if (rc != SQLITE_OK) {
        status = SqlFailure("Failed to bind blob catalogs select hash {1} {2}", rc);
    } else {
        rc = catalogDb_.Step(select);
        if (rc == SQLITE_ROW) {
            std::u16string_view found = ColumnText(select, 0);
            path.assign(found.data(), found.size());
        } else if (rc == SQLITE_DONE) {
            status = CX::Status::FromText(CX::StatusCode::NotFound, "Hash not found");
        } else {
            status = SqlFailure("Failed to step catalogs select hash {1} {2}", rc);
        }
    }
    rc = catalogDb_.Reset(select);
    if (rc != SQLITE_OK && status.IsOk()) status = SqlFailure("Failed to reset catalogs select hash {1} {2}", rc);
    return status;
}

}  // namespace TQ
