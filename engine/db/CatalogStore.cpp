// The catalog hash store: which catalog file lists which member hash.
#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "cx/StatusCode.h"
#include "engine/db/CatalogStore.h"
#include "engine/db/DBStatusCodes.h"
#include "engine/db/SQLiteDB.h"

namespace TQ {
namespace {

constexpr std::uint32_t kSqlFailed = CX::StatusCode::SystemCallFailed;

CX::Status SqlFailure(const char* format, int rc)
{
    return CX::Status::FromFormat(kSqlFailed, format, rc, SQLiteErrorText(rc));
}

CX::Status StepLink(SQLiteDB& db, sqlite3_stmt* link)
{
    int rc = db.Step(link);
    if (rc != SQLITE_DONE) {
        (void)db.Reset(link);
        return SqlFailure("Failed to step catalogs hashes insert {1} {2}", rc);
    }
    rc = db.Reset(link);
    if (rc != SQLITE_OK) return SqlFailure("Failed to reset catalogs hashes insert {1} {2}", rc);
    return CX::Status::Ok();
}

// Reads a UTF-16 column; an empty or NULL value gives an empty view.
std::u16string_view ColumnText(sqlite3_stmt* statement, int column)
{
    const void* text = sqlite3_column_text16(statement, column);
    if (!text) return {};
    int bytes = sqlite3_column_bytes16(statement, column);
    return {static_cast<const char16_t*>(text), static_cast<std::size_t>(bytes) / sizeof(char16_t)};
}

}  // namespace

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
    rc = catalogDb_.Exec("UPDATE [catalogs] SET [processed]=0;");
    if (rc != SQLITE_OK) return SqlFailure("Failed to exec begin process cat files {1} {2}", rc);
    return CX::Status::Ok();
}

CX::Status CatalogStore::AddCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId,
                                    std::int64_t usn, const char16_t* path)
{
    if (!volumeName || !path) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
    sqlite3_stmt* select = catalogStatements_[CsSelectCatalogByPath];
    if (!select) return SqlFailure("Failed to step catalogs select {1} {2}", SQLITE_ERROR);

    CX::Status status = CX::Status::Ok();
    int rc = catalogDb_.BindText(select, 1, path, -1);
    if (rc != SQLITE_OK) {
        status =
            CX::Status::FromFormat(kSqlFailed, "Failed to bind text path {1} : {2} {3}", path, rc, SQLiteErrorText(rc));
    } else {
        rc = catalogDb_.Step(select);
        bool insert = false;
        if (rc == SQLITE_ROW) {
            std::int64_t id = sqlite3_column_int64(select, 0);
            std::u16string_view storedVolume = ColumnText(select, 1);
            bool unchanged = sqlite3_column_int64(select, 2) == journalId &&
                             sqlite3_column_int64(select, 3) == fileId && sqlite3_column_int64(select, 4) == usn &&
                             storedVolume == std::u16string_view(volumeName);
            CatalogStatement which = unchanged ? CsMarkCatalogProcessed : CsDeleteCatalog;
            sqlite3_stmt* statement = catalogStatements_[which];
            rc = catalogDb_.BindInt64(statement, 1, id);
            if (rc != SQLITE_OK) {
                status = SqlFailure("Failed to bind int64 id {1} {2}", rc);
            } else {
                rc = catalogDb_.Step(statement);
                if (rc != SQLITE_DONE) {
                    status = SqlFailure(
                        unchanged ? "Failed to step catalogs update {1} {2}" : "Failed to step catalogs delete {1} {2}",
                        rc);
                    (void)catalogDb_.Reset(statement);
                } else {
                    rc = catalogDb_.Reset(statement);
                    if (rc != SQLITE_OK)
                        status = SqlFailure(unchanged ? "Failed to reset catalogs update {1} {2}"
                                                      : "Failed to reset catalogs delete {1} {2}",
                                            rc);
                }
            }
            if (status.IsOk()) {
                if (unchanged)
                    status = CX::Status::FromFormat(DBStatusCode::CatalogUnchanged, "Duplicate catalog file {1}", path);
                else
                    insert = true;
            }
        } else if (rc == SQLITE_DONE) {
            insert = true;
        } else {
            status = SqlFailure("Failed to step catalogs select {1} {2}", rc);
        }

        if (insert) {
            // The select is reset first: its read must not span the write that follows.
            (void)catalogDb_.Reset(select);
            sqlite3_stmt* statement = catalogStatements_[CsInsertCatalog];
            rc = catalogDb_.BindText(statement, 1, path, -1);
            if (rc != SQLITE_OK) {
                status = CX::Status::FromFormat(kSqlFailed, "Failed to bind text path {1} : {2} {3}", path, rc,
                                                SQLiteErrorText(rc));
            } else if ((rc = catalogDb_.BindText(statement, 2, volumeName, -1)) != SQLITE_OK) {
                status = SqlFailure("Failed to bind text volume_guid {1} {2}", rc);
            } else if ((rc = catalogDb_.BindInt64(statement, 3, journalId)) != SQLITE_OK) {
                status = SqlFailure("Failed to bind int64 ntfs_journal_id {1} {2}", rc);
            } else if ((rc = catalogDb_.BindInt64(statement, 4, fileId)) != SQLITE_OK) {
                status = SqlFailure("Failed to bind int64 ntfs_file_id {1} {2}", rc);
            } else if ((rc = catalogDb_.BindInt64(statement, 5, usn)) != SQLITE_OK) {
                status = SqlFailure("Failed to bind int64 ntfs_file_usn {1} {2}", rc);
            } else if ((rc = catalogDb_.Step(statement)) != SQLITE_DONE) {
                status = SqlFailure("Failed to step catalogs insert {1} {2}", rc);
                (void)catalogDb_.Reset(statement);
            } else if ((rc = catalogDb_.Reset(statement)) != SQLITE_OK) {
                status = SqlFailure("Failed to reset catalogs insert {1} {2}", rc);
            } else {
                catalogWorkMap_.insert_or_assign(CX::WString(path), sqlite3_last_insert_rowid(catalogDb_.Handle()));
            }
        }
    }

    rc = catalogDb_.Reset(select);
    if (rc != SQLITE_OK && status.IsOk()) status = SqlFailure("Failed to reset catalogs select {1} {2}", rc);
    return status;
}

CX::Status CatalogStore::AddCatalogHash(const char16_t* path, const std::uint8_t* hash, std::uint32_t length)
{
    if (!path) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "");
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
    std::int64_t catalogId = 0;
    CX::Status status = FindWorkCatalog(path, catalogId);
    if (status.IsError()) return status;

    // Hashes new to the store are linked together once all are in; known
    // ones are linked by their bytes as they come.
    std::vector<std::int64_t> newIds;
    newIds.reserve(count);
    for (std::uint32_t i = 0; i < count && status.IsOk(); ++i) {
        bool inserted = false;
        status = InsertHash(hashes[i].bytes, hashes[i].length, inserted);
        if (status.IsError()) break;
        if (inserted)
            newIds.push_back(sqlite3_last_insert_rowid(catalogDb_.Handle()));
        else
            status = LinkHash(catalogId, hashes[i].bytes, hashes[i].length);
    }
    // After a failure the hashes stored before it keep their links, as they
    // would have one call at a time.
    CX::Status linked = LinkHashIds(catalogId, newIds.data(), static_cast<std::uint32_t>(newIds.size()));
    return status.IsError() ? status : linked;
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
    if (rc != SQLITE_OK) return SqlFailure("Failed to bind blob hash {1} {2}", rc);
    rc = catalogDb_.Step(insert);
    if (rc != SQLITE_DONE) {
        (void)catalogDb_.Reset(insert);
        return SqlFailure("Failed to step hashes insert {1} {2}", rc);
    }
    rc = catalogDb_.Reset(insert);
    if (rc != SQLITE_OK) return SqlFailure("Failed to reset hashes insert {1} {2}", rc);
    inserted = sqlite3_changes(catalogDb_.Handle()) > 0;
    return CX::Status::Ok();
}

CX::Status CatalogStore::LinkHash(std::int64_t catalogId, const std::uint8_t* hash, std::uint32_t length)
{
    sqlite3_stmt* link = catalogStatements_[CsLinkCatalogHash];
    int rc = catalogDb_.BindInt64(link, 1, catalogId);
    if (rc != SQLITE_OK) return SqlFailure("Failed to bind int64 catalogs hashes {1} {2}", rc);
    rc = catalogDb_.BindBlob(link, 2, hash, static_cast<int>(length));
    if (rc != SQLITE_OK) return SqlFailure("Failed to bind blob catalogs hashes {1} {2}", rc);
    return StepLink(catalogDb_, link);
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
        if (rc != SQLITE_OK) return SqlFailure("Failed to bind int64 catalogs hashes {1} {2}", rc);
        CX::Status status = StepLink(catalogDb_, link);
        if (status.IsError()) return status;
        first = end;
    }
    return CX::Status::Ok();
}

CX::Status CatalogStore::EndProcessCatFiles()
{
    int rc = catalogDb_.Exec("DELETE FROM [catalogs] WHERE [processed]=0;");
    if (rc != SQLITE_OK) return SqlFailure("Failed to exec end process cat files {1} {2}", rc);
    rc = catalogDb_.Commit();
    if (rc != SQLITE_OK) return SqlFailure("Failed to exec commit transaction {1} {2}", rc);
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
