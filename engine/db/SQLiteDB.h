#pragma once
// One SQLite connection. The destructor deliberately leaves the handle open:
// the owning module closes its connections in a fixed order in Uninit.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace TQ {

class SQLiteDB {
public:
    SQLiteDB() = default;
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;
    virtual ~SQLiteDB() = default;

    // How long a connection waits for another process's lock before it reports SQLITE_BUSY.
    static constexpr int kDefaultBusyTimeoutMs = 60000;

    // Opens (or creates) the file in serialized mode and applies the
    // connection pragmas. Returns the SQLite result code; SQLITE_READONLY
    // when the file can only be read.
    int Open(const char* utf8Path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    // Closes the handle; every statement must have been finalized first.
    int Close();

    int Exec(const char* sql);
    int Commit();
    // Ends the open transaction, if SQLite has not ended it already, and clears the flag.
    int Rollback();
    int Prepare(const char* sql, sqlite3_stmt** statement);
    // Prepared for reuse over the connection's lifetime (SQLITE_PREPARE_PERSISTENT).
    int PreparePersistent(const char* sql, sqlite3_stmt** statement);
    int Step(sqlite3_stmt* statement);
    int Reset(sqlite3_stmt* statement);
    // Texts and blobs are bound without copying: the caller keeps them alive
    // until the statement has been stepped and reset.
    int BindText(sqlite3_stmt* statement, int index, const char16_t* text, int lengthInBytes);
    int BindBlob(sqlite3_stmt* statement, int index, const void* bytes, int length);
    int BindInt64(sqlite3_stmt* statement, int index, std::uint32_t low, std::int32_t high);
    int BindInt64(sqlite3_stmt* statement, int index, std::uint64_t value);
    int BindInt64(sqlite3_stmt* statement, int index, std::int64_t value);
    int BindNull(sqlite3_stmt* statement, int index);

    // Finalizes while the connection is open and clears the pointer either way.
    void Finalize(sqlite3_stmt*& statement);

    bool IsOpen() const { return handle_ != nullptr; }
    sqlite3* Handle() const { return handle_; }
    // The file as it was given to Open, for messages.
    const std::string& Path() const { return path_; }
    bool InTransaction() const { return inTransaction_; }
    void SetInTransaction(bool value) { inTransaction_ = value; }

private:
    int OpenOnce(const char* utf8Path, int busyTimeoutMs);

    sqlite3* handle_ = nullptr;
    bool inTransaction_ = false;
    std::string path_;
};

// The library's English text for a result code, as messages quote it.
const char* SQLiteErrorText(int code);

}  // namespace TQ
