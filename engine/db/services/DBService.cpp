#include "engine/db/services/DBService.h"

#include <sqlite3.h>

#include "engine/db/SQLiteDB.h"

namespace TQ {

CX::Status DBService::InitWithoutTables(SQLiteDB* database, IDBCommandProcessor* commandProcessor)
{
    db = database;
    processor = commandProcessor;
    return CX::Status::Ok();
}

CX::Status DBService::InitTables(SQLiteDB* database, IDBCommandProcessor* commandProcessor, const char* schema,
                                 std::initializer_list<DBBaseStatement*> writeStatements)
{
    db = database;
    processor = commandProcessor;
    if (!db || !db->IsOpen()) return CX::Status::FromText(SQLITE_ERROR, "");
    int rc = sqlite3_exec(db->Handle(), schema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return CX::Status::FromText(static_cast<std::uint32_t>(rc), "");
    std::size_t slot = 0;
    for (DBBaseStatement* statement : writeStatements) {
        if (slot < kMaxWriteStatements) writeStatements_[slot++] = statement;
        CX::Status status = statement->Prepare(db);
        if (status.IsError()) return status;
    }
    return CX::Status::Ok();
}

CX::Status DBService::Uninit()
{
    for (DBBaseStatement*& statement : writeStatements_) {
        if (statement) (void)statement->Finalize();
        statement = nullptr;
    }
    db = nullptr;
    processor = nullptr;
    return CX::Status::Ok();
}

}  // namespace TQ
