#pragma once
// What every service shares: the connection and processor it was given, its read statements offered
// per thread, the query loop, and changes queued as commands.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>

#include "cx/Status.h"
#include "engine/db/services/DBBaseStatement.h"
#include "engine/db/services/DBCommand.h"
#include "engine/db/services/DBContext.h"
#include "engine/db/services/IDBCommandProcessor.h"
#include "engine/db/services/IDBService.h"

namespace TQ {

class DBService : public IDBService {
public:
    CX::Status Uninit() override;

protected:
    // Stores db and processor; then, for a service with tables, runs its schema script and prepares
    // its write statements in order.
    CX::Status InitTables(SQLiteDB* database, IDBCommandProcessor* commandProcessor, const char* schema,
                          std::initializer_list<DBBaseStatement*> writeStatements);
    CX::Status InitWithoutTables(SQLiteDB* database, IDBCommandProcessor* commandProcessor);

    // The calling thread's copy of read statement number index, or null.
    template <class Stmt>
    Stmt* Context(std::uint32_t index)
    {
        if (!processor) return nullptr;
        IDBContext* context = processor->GetContextStatement(Name(), index);
        return context ? &static_cast<DBContext<Stmt>*>(context)->statement : nullptr;
    }

    // Queues a command on a write statement; the processor owns it from then on.
    template <class Stmt, class... Args>
    CX::Status Queue(Stmt& statement, Args... args)
    {
        if (!processor) return CX::Status::FromText(CX::StatusCode::NotInitialized, "Service not initialized");
        auto* command = new (std::nothrow) DBCommand<Stmt, Args...>(&statement, std::move(args)...);
        if (!command) return CX::Status::FromText(CX::StatusCode::OutOfMemory, "Failed to allocate command");
        return processor->QueueCommand(command);
    }

    SQLiteDB* db = nullptr;
    IDBCommandProcessor* processor = nullptr;

private:
    static constexpr std::size_t kMaxWriteStatements = 3;
    DBBaseStatement* writeStatements_[kMaxWriteStatements] = {};
};

// Steps a bound statement until it stops yielding rows, handing each row to onRow (which returns
// false to stop early), then resets it. No row at all is code 3 with an empty message; a reset
// failure counts only when nothing failed before it.
template <class OnRow>
CX::Status RunQuery(DBBaseStatement& statement, OnRow&& onRow)
{
    constexpr int kRow = 100;
    constexpr int kDone = 101;
    CX::Status result;
    std::uint64_t rows = 0;
    for (;;) {
        int rc = statement.Step();
        if (rc == kRow) {
            ++rows;
            if (!onRow()) break;
            continue;
        }
        if (rc != kDone)
            result = statement.Failure("step", rc);
        else if (rows == 0)
            result = CX::Status::FromText(CX::StatusCode::NotFound, "");
        break;
    }
    CX::Status reset = statement.Reset();
    if (result.IsOk()) result = reset;
    return result;
}

}  // namespace TQ
