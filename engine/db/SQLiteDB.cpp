#include "engine/db/SQLiteDB.h"

#include "engine/db/DBModuleHost.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <random>

#include "platform/Threads.h"

namespace TQ {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
static_assert(kOpenFlags == 0x10006);

// Encoding and page size only take effect before the first table exists, so
// they run straight after the open.
constexpr const char* kCreationPragmas[] = {
    "PRAGMA encoding=\"UTF-16\";",
    "PRAGMA page_size=16384;",
};

// Exclusive locking comes before WAL: the log's index then lives in this process's memory, not in a
// shared "-shm" file another process (or a leftover read-only one) could hold, and a second process
// waits for the first at its open instead of failing at its first write.
constexpr const char* kConnectionPragmas[] = {
    "PRAGMA locking_mode=EXCLUSIVE;", "PRAGMA journal_mode=WAL;", "PRAGMA wal_autocheckpoint=2000;",
    "PRAGMA synchronous=NORMAL;",     "PRAGMA foreign_keys=ON;",
};

}  // namespace

// SQLite skips the busy handler where waiting could deadlock: two runs opening the same store each
// hold a shared lock while asking for the exclusive one. The open then lets go of everything and
// starts again after a pause of its own length, for as long as the busy timeout allows.
int SQLiteDB::Open(const char* utf8Path, int busyTimeoutMs)
{
    std::minstd_rand pauses(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)) ^
                            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int waited = 0;;) {
        const int rc = OpenOnce(utf8Path, busyTimeoutMs);
        if ((rc & 0xFF) != SQLITE_BUSY || waited >= busyTimeoutMs) return rc;
        Close();
        const auto pause = static_cast<Platform::DWORD>(10 + pauses() % 40);
        Platform::Sleep(pause);
        waited += static_cast<int>(pause);
    }
}

int SQLiteDB::OpenOnce(const char* utf8Path, int busyTimeoutMs)
{
    if (handle_) Close();
    path_ = utf8Path ? utf8Path : "";
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(utf8Path, &handle, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        if (handle) sqlite3_close(handle);
        return rc;
    }
    if (!handle) return SQLITE_ERROR;
    handle_ = handle;
    // A file that cannot be written is opened read-only without a word; every write would then fail.
    if (sqlite3_db_readonly(handle_, "main") == 1) return SQLITE_READONLY;
    (void)sqlite3_busy_timeout(handle_, busyTimeoutMs);
    for (const char* pragma : kCreationPragmas) {
        rc = sqlite3_exec(handle_, pragma, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    sqlite3_extended_result_codes(handle_, 1);
    for (const char* pragma : kConnectionPragmas) {
        rc = Exec(pragma);
        if (rc != SQLITE_OK) return rc;
    }
    inTransaction_ = false;
    return SQLITE_OK;
}

int SQLiteDB::Close()
{
    if (!handle_) return SQLITE_OK;
    int rc = sqlite3_close(handle_);
    handle_ = nullptr;
    inTransaction_ = false;
    return rc;
}

int SQLiteDB::Exec(const char* sql)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr);
}

int SQLiteDB::Commit()
{
    if (!handle_ || !inTransaction_) return SQLITE_ERROR;
    int rc = sqlite3_exec(handle_, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) inTransaction_ = false;
    return rc;
}

int SQLiteDB::Rollback()
{
    if (!handle_) return SQLITE_ERROR;
    inTransaction_ = false;
    // SQLite may have rolled back by itself already (after a full disk, for one).
    if (sqlite3_get_autocommit(handle_)) return SQLITE_OK;
    return sqlite3_exec(handle_, "ROLLBACK TRANSACTION;", nullptr, nullptr, nullptr);
}

int SQLiteDB::Prepare(const char* sql, sqlite3_stmt** statement)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_prepare_v2(handle_, sql, -1, statement, nullptr);
}

int SQLiteDB::PreparePersistent(const char* sql, sqlite3_stmt** statement)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_prepare_v3(handle_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
}

int SQLiteDB::Step(sqlite3_stmt* statement)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_step(statement);
}

int SQLiteDB::Reset(sqlite3_stmt* statement)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_reset(statement);
}

int SQLiteDB::BindText(sqlite3_stmt* statement, int index, const char16_t* text, int lengthInBytes)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_bind_text16(statement, index, text, lengthInBytes, SQLITE_STATIC);
}

int SQLiteDB::BindBlob(sqlite3_stmt* statement, int index, const void* bytes, int length)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_bind_blob(statement, index, bytes, length, SQLITE_STATIC);
}

int SQLiteDB::BindInt64(sqlite3_stmt* statement, int index, std::uint32_t low, std::int32_t high)
{
    std::uint64_t value = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low;
    return BindInt64(statement, index, value);
}

int SQLiteDB::BindInt64(sqlite3_stmt* statement, int index, std::uint64_t value)
{
    return BindInt64(statement, index, static_cast<std::int64_t>(value));
}

int SQLiteDB::BindInt64(sqlite3_stmt* statement, int index, std::int64_t value)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value));
}

int SQLiteDB::BindNull(sqlite3_stmt* statement, int index)
{
    if (!handle_) return SQLITE_ERROR;
    return sqlite3_bind_null(statement, index);
}

void SQLiteDB::Finalize(sqlite3_stmt*& statement)
{
    if (statement && handle_) sqlite3_finalize(statement);
    statement = nullptr;
}

const char* SQLiteErrorText(int code) { return sqlite3_errstr(code); }

void DisableSQLiteMemoryStatistics() { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

}  // namespace TQ
