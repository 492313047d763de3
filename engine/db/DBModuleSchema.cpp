// Schema version of the main database and its upgrade steps.
#include <sqlite3.h>

#include <string>

#include "engine/db/DBModule.h"
#include "engine/db/SchemaText.h"

namespace TQ {
namespace {

CX::Status SqlFailure(const char* format, int rc)
{
    return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, format, rc, SQLiteErrorText(rc));
}

}  // namespace

CX::Status DBModule::GetUserVersion(std::uint32_t& version)
{
    version = 0;
    if (!mainDb_.IsOpen()) return CX::Status::FromText(CX::StatusCode::NotInitialized, "");
    sqlite3_stmt* statement = nullptr;
    int rc = mainDb_.Prepare("PRAGMA user_version;", &statement);
    if (rc != SQLITE_OK) {
        mainDb_.Finalize(statement);
        return SqlFailure("Failed to prep get pragma {1} {2}", rc);
    }
    CX::Status status = CX::Status::Ok();
    rc = mainDb_.Step(statement);
    if (rc == SQLITE_DONE) {
        status = CX::Status::FromText(CX::StatusCode::NotFound, "Pragma not found");
    } else {
        while (rc == SQLITE_ROW) {
            version = static_cast<std::uint32_t>(sqlite3_column_int(statement, 0));
            rc = mainDb_.Step(statement);
        }
        if (rc != SQLITE_DONE) status = SqlFailure("Failed to step get pragma {1} {2}", rc);
    }
    mainDb_.Finalize(statement);
    return status;
}

CX::Status DBModule::SetUserVersion(std::uint32_t version)
{
    if (!mainDb_.IsOpen()) return CX::Status::FromText(CX::StatusCode::NotInitialized, "");
    std::string sql = "PRAGMA user_version=" + std::to_string(version);
    int rc = mainDb_.Exec(sql.c_str());
    if (rc != SQLITE_OK) return SqlFailure("Failed to exec pragma {1} {2}", rc);
    return CX::Status::Ok();
}

CX::Status DBModule::Upgrade(std::int64_t version)
{
    while (version <= 1) {
        if (!mainDb_.IsOpen()) return CX::Status::FromText(CX::StatusCode::NotInitialized, "");
        if (version <= 0) {
            int rc = mainDb_.Exec(Schema::kUpgradeV0V1);
            if (rc != SQLITE_OK) return SqlFailure("Failed to exec upgrade v0v1 {1} {2}", rc);
            version = 1;
        } else {
            if (mainDb_.InTransaction()) return SqlFailure("Failed to begin transaction upgrade v1v2 {1} {2}", 1);
            (void)mainDb_.Exec("PRAGMA foreign_keys=0;");
            int rc = mainDb_.Exec("BEGIN TRANSACTION;");
            if (rc != SQLITE_OK) {
                (void)mainDb_.Exec("PRAGMA foreign_keys=1;");
                return SqlFailure("Failed to begin transaction upgrade v1v2 {1} {2}", rc);
            }
            mainDb_.SetInTransaction(true);
            rc = mainDb_.Exec(Schema::kUpgradeV1V2);
            if (rc == SQLITE_OK) rc = mainDb_.Commit();
            (void)mainDb_.Exec("PRAGMA foreign_keys=1;");
            if (rc != SQLITE_OK) return SqlFailure("Failed to exec upgrade v1v2 {1} {2}", rc);
            version = 2;
        }
        // Written after every step, so that an interrupted upgrade resumes at the next one.
        CX::Status status = SetUserVersion(static_cast<std::uint32_t>(version));
        if (status.IsError()) return status;
    }
    return CX::Status::Ok();
}

}  // namespace TQ
