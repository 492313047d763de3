#include "engine/db/services/DBBaseStatement.h"

#include <sqlite3.h>

#include "engine/db/SQLiteDB.h"

namespace TQ {

bool DBBaseStatement::HasConnection() const { return db != nullptr && db->IsOpen(); }

CX::Status DBBaseStatement::Failure(const char* operation, int rc) const
{
    return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "{1} ({2}) failed with error {3} and msg '{4}'",
                                  Name(), operation, rc, sqlite3_errstr(rc));
}

CX::Status DBBaseStatement::BindResult(const char* kind, int index, int rc) const
{
    if (rc == SQLITE_OK) return CX::Status::Ok();
    return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                  "{1} (bind_{2}) failed to bind param {3} ith error {4} and msg '{5}'", Name(), kind,
                                  index, rc, sqlite3_errstr(rc));
}

CX::Status DBBaseStatement::Prepare(SQLiteDB* database)
{
    if (database == nullptr || !database->IsOpen()) return Failure("prepare", SQLITE_ERROR);
    sqlite3_stmt* prepared = nullptr;
    int rc = sqlite3_prepare_v2(database->Handle(), Sql(), -1, &prepared, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return Failure("prepare", rc);
    }
    db = database;
    stmt = prepared;
    return CX::Status::Ok();
}

CX::Status DBBaseStatement::Finalize()
{
    if (db != nullptr && stmt != nullptr) {
        if (!db->IsOpen()) return Failure("finalize", SQLITE_ERROR);
        // SQLite frees the statement whatever it answers; keeping the pointer would free it twice.
        int rc = sqlite3_finalize(stmt);
        db = nullptr;
        stmt = nullptr;
        if (rc != SQLITE_OK) return Failure("finalize", rc);
    }
    db = nullptr;
    stmt = nullptr;
    return CX::Status::Ok();
}

int DBBaseStatement::Step() { return HasConnection() && stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }

CX::Status DBBaseStatement::Reset()
{
    int rc = HasConnection() && stmt ? sqlite3_reset(stmt) : SQLITE_ERROR;
    return rc == SQLITE_OK ? CX::Status::Ok() : Failure("reset", rc);
}

CX::Status DBBaseStatement::BindInt(int index, std::int64_t value)
{
    int rc = HasConnection() && stmt ? sqlite3_bind_int64(stmt, index, value) : SQLITE_ERROR;
    return BindResult("int", index, rc);
}

CX::Status DBBaseStatement::BindDouble(int index, double value)
{
    int rc = HasConnection() && stmt ? sqlite3_bind_double(stmt, index, value) : SQLITE_ERROR;
    return BindResult("double", index, rc);
}

CX::Status DBBaseStatement::BindWText2(int index, const CX::WString& text)
{
    int rc = HasConnection() && stmt
                 ? sqlite3_bind_text16(stmt, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)),
                                       SQLITE_STATIC)
                 : SQLITE_ERROR;
    return BindResult("wtext2", index, rc);
}

CX::Status DBBaseStatement::BindWText1(int index, const char16_t* text)
{
    int rc = HasConnection() && stmt ? sqlite3_bind_text16(stmt, index, text, -1, SQLITE_STATIC) : SQLITE_ERROR;
    return BindResult("wtext1", index, rc);
}

CX::Status DBBaseStatement::BindBlob(int index, const void* bytes, int length)
{
    int rc = HasConnection() && stmt ? sqlite3_bind_blob(stmt, index, bytes, length, SQLITE_STATIC) : SQLITE_ERROR;
    return BindResult("blob", index, rc);
}

CX::Status DBBaseStatement::BindNull(int index)
{
    int rc = HasConnection() && stmt ? sqlite3_bind_null(stmt, index) : SQLITE_ERROR;
    return BindResult("null", index, rc);
}

}  // namespace TQ
