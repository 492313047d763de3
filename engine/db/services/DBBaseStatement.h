#pragma once
// A prepared statement of a service: one SQL text and the name its failures are reported under.
// Texts and blobs are bound without copying; the caller keeps them alive until the statement has
// been stepped and reset.
#include <cstdint>

#include "cx/Status.h"
#include "cx/String.h"

struct sqlite3_stmt;

namespace TQ {

class SQLiteDB;

class DBBaseStatement {
public:
    DBBaseStatement() = default;
    DBBaseStatement(const DBBaseStatement&) = delete;
    DBBaseStatement& operator=(const DBBaseStatement&) = delete;
    // Leaves finalizing to its owner, which knows whether the connection is still open.
    virtual ~DBBaseStatement() = default;
    virtual const char* Sql() const = 0;
    virtual const char* Name() const = 0;

    CX::Status Prepare(SQLiteDB* database);
    // Keeps the statement when SQLite refuses to finalize it.
    CX::Status Finalize();
    // The SQLite result code; 1 without an open connection. Failure() words it.
    int Step();
    CX::Status Reset();

    CX::Status BindInt(int index, std::int64_t value);
    CX::Status BindDouble(int index, double value);
    CX::Status BindWText2(int index, const CX::WString& text);
    CX::Status BindWText1(int index, const char16_t* text);
    CX::Status BindBlob(int index, const void* bytes, int length);
    CX::Status BindNull(int index);

    // Code 23 with the statement's name, the operation word and SQLite's text for rc.
    CX::Status Failure(const char* operation, int rc) const;

    sqlite3_stmt* Handle() const { return stmt; }
    bool IsPrepared() const { return stmt != nullptr; }

protected:
    SQLiteDB* db = nullptr;
    sqlite3_stmt* stmt = nullptr;

private:
    bool HasConnection() const;
    CX::Status BindResult(const char* kind, int index, int rc) const;
};

}  // namespace TQ

// A statement class of a service: its SQL text and its name, nothing else.
#define TQ_DB_STATEMENT(ClassName, SqlText)                      \
    class ClassName final : public ::TQ::DBBaseStatement {       \
    public:                                                      \
        const char* Sql() const override { return SqlText; }     \
        const char* Name() const override { return #ClassName; } \
    }
