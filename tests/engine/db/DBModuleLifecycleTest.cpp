/*
 * Tests the life cycle of TQ::DBModule: which database files Init opens with and without an
 * engine, how it treats SQLite's global state, open and version failures, per-thread contexts, and
 * the services passed in its options. Test services write every Init, SetEngine, Uninit and
 * Release into a shared Journal, so a test can compare the order of calls with an expected list.
 * Services are handed over as raw pointers and delete themselves in Release, as do the contexts
 * they create.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "cx/sys/Module.h"
#include "platform/Paths.h"
#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Rows;
using DBTest::Scalar;
namespace fs = std::filesystem;

// Records what the module does with its services, in order.
struct Journal {
    // Events in call order, e.g. "init TQ.Test.First".
    std::vector<std::string> events;
    // This count and contextsReleased are compared after Uninit to show that each created context
    // was released.
    int contextsCreated = 0;
    int contextsReleased = 0;
    // db and processor hold the arguments of the most recent Init; each service's Init overwrites
    // them.
    TQ::SQLiteDB* db = nullptr;
    TQ::IDBCommandProcessor* processor = nullptr;
};

class TestContext : public TQ::IDBContext {
public:
    // Counts itself on creation; Release counts and deletes the object, so it must be created with
    // new.
    explicit TestContext(Journal& journal) : journal_(journal) { ++journal_.contextsCreated; }
    void Release() override
    {
        ++journal_.contextsReleased;
        delete this;
    }

private:
    Journal& journal_;
};

class TestService : public TQ::IDBService {
public:
    TestService(const char* name, std::uint32_t contexts, Journal& journal, CX::Status initResult = CX::Status::Ok())
        : name_(name), contexts_(contexts), journal_(journal), initResult_(initResult)
    {}
    const char* Name() const override { return name_.c_str(); }
    // Returns the address of name_, which GetService hands back and the test casts to
    // std::string*.
    void* GetInterface() override { return &name_; }
    void Release() override
    {
        journal_.events.push_back("release " + name_);
        delete this;
    }
    // Records the call and its arguments, then returns the result fixed at construction, so a test
    // can make Init fail.
    CX::Status Init(TQ::SQLiteDB* db, TQ::IDBCommandProcessor* processor) override
    {
        journal_.events.push_back("init " + name_);
        journal_.db = db;
        journal_.processor = processor;
        return initResult_;
    }
    CX::Status Uninit() override
    {
        journal_.events.push_back("uninit " + name_);
        return CX::Status::Ok();
    }
    TQ::IDBContext* CreateContext(std::uint32_t index) override
    {
        // Creates a context only for indices below contexts_; other indices get nullptr.
        return index < contexts_ ? new TestContext(journal_) : nullptr;
    }

protected:
    std::string name_;
    std::uint32_t contexts_;
    Journal& journal_;
    CX::Status initResult_;
};

// Adds the engine-consumer interface so the journal shows whether and when SetEngine is called.
class EngineAwareService : public TestService, public TQ::IDBEngineConsumer {
public:
    using TestService::TestService;
    void SetEngine(TQ::IEngine* engine) override
    {
        journal_.events.push_back(engine ? "engine " + name_ : "no engine " + name_);
    }
};

// Directory of the running executable, which a default-constructed module uses for its databases.
std::string ModuleDirectory()
{
    CX::String directory;
    EXPECT_TRUE(CX::Sys::GetModuleDirectory(directory).IsOk());
    return std::string(directory.data(), directory.size());
}

void RemoveDatabases(const std::string& directory)
{
    // Removes the WAL and shared-memory companions of tqcx.db too, so no leftover state carries
    // into the next run.
    for (const char* name : {"tqcx.db", "tqcx.db-wal", "tqcx.db-shm", "tqa.db", "tqc.db"})
        fs::remove(fs::path(directory) / name);
}

TEST(DBModuleLifecycleTest, CatalogOnlyModeOpensOnlyTheCatalogDatabaseBesideTheExecutable)
{
    const std::string directory = ModuleDirectory();
    RemoveDatabases(directory);
    {
        // Default options give no directory and no services, so the databases go beside the
        // executable.
        TQ::DBModule module;
        ASSERT_TRUE(module.Init(nullptr).IsOk());
        EXPECT_FALSE(module.HasEngine());
        EXPECT_STREQ(module.GetName(), "TQ.DB");
        EXPECT_TRUE(fs::exists(fs::path(directory) / "tqcx.db"));
        EXPECT_FALSE(fs::exists(fs::path(directory) / "tqa.db"));
        EXPECT_FALSE(fs::exists(fs::path(directory) / "tqc.db"));
        EXPECT_FALSE(module.MainDb().IsOpen());

        sqlite3* db = module.CatalogDb().Handle();
        EXPECT_EQ(Rows(db, "PRAGMA encoding"), std::vector<std::string>{"UTF-16le"});
        EXPECT_EQ(Scalar(db, "PRAGMA page_size"), 16384);
        EXPECT_EQ(Rows(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
        EXPECT_EQ(Rows(db, "PRAGMA locking_mode"), std::vector<std::string>{"exclusive"});
        EXPECT_EQ(Scalar(db, "PRAGMA synchronous"), 1);
        EXPECT_EQ(Scalar(db, "PRAGMA foreign_keys"), 1);
        EXPECT_EQ(Scalar(db, "PRAGMA wal_autocheckpoint"), 2000);
        // Without an engine, no service contexts exist.
        EXPECT_EQ(module.GetContextStatement("anything", 0), nullptr);
        EXPECT_TRUE(module.Uninit(1).IsOk());
    }
    RemoveDatabases(directory);
}

TEST(DBModuleLifecycleTest, EngineModeOpensBothDatabasesAndRegistersForCacheNotifications)
{
    DBTest::TempDir dir;
    TestHost::Engine engine;
    TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
    ASSERT_TRUE(module.Init(&engine).IsOk());
    EXPECT_TRUE(module.HasEngine());
    EXPECT_TRUE(fs::exists(dir.Path() / "tqa.db"));
    EXPECT_TRUE(fs::exists(dir.Path() / "tqc.db"));
    EXPECT_FALSE(fs::exists(dir.Path() / "tqcx.db"));
    // The main database starts at schema version 2; a file already at 3 is refused in a later
    // test.
    EXPECT_EQ(Scalar(module.MainDb().Handle(), "PRAGMA user_version"), 2);
    ASSERT_EQ(engine.Registrations().size(), 1u);
    EXPECT_EQ(engine.Registrations()[0].name, "cache_default");
    // The module registers itself as the context for cache notifications.
    EXPECT_EQ(engine.Registrations()[0].context, &module);
    EXPECT_TRUE(module.Uninit(1).IsOk());
}

TEST(DBModuleLifecycleTest, HostKeepsItsOwnSQLiteStateAndConnections)
{
    // SQLite not yet started, as in a host that loads the module before opening anything.
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    DBTest::TempDir dir;
    TestHost::Engine engine;
    TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
    ASSERT_TRUE(module.Init(&engine).IsOk());

    sqlite3* host = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("host.db").c_str(), &host), SQLITE_OK);
    // Allocation statistics stay on, so that the host's heap limit holds.
    EXPECT_GT(sqlite3_memory_used(), 0);
    // Sets a heap limit 64 MiB (67,108,864 bytes) above current use.
    const sqlite3_int64 limit = sqlite3_memory_used() + (64 << 20);
    sqlite3_hard_heap_limit64(limit);

    EXPECT_TRUE(module.Uninit(1).IsOk());
    // A negative argument returns the current hard limit without changing it, showing that Uninit
    // left the host's limit in place.
    EXPECT_EQ(sqlite3_hard_heap_limit64(-1), limit);
    // The host connection still works after the module's Uninit, so the module did not shut SQLite
    // down.
    EXPECT_EQ(sqlite3_exec(host, "CREATE TABLE [t] ([x]); INSERT INTO [t] VALUES (1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(Scalar(host, "SELECT count(*) FROM [t]"), 1);
    // 0 removes the limit before the host closes.
    sqlite3_hard_heap_limit64(0);
    EXPECT_EQ(sqlite3_close(host), SQLITE_OK);
}

TEST(DBModuleLifecycleTest, OpenFailureNamesThePathAndUninitStillSucceeds)
{
    DBTest::TempDir dir;
    // The directory does not exist, so creating tqcx.db fails; 14 is SQLite's cannot-open result
    // code.
    std::string missing = (dir.Path() / "missing").string();
    TQ::DBModule module(TQ::DBModule::Options{missing, {}});
    CX::Status status = module.Init(nullptr);
    EXPECT_EQ(status.code, TQ::DBStatusCode::OpenFailed);
    EXPECT_EQ(std::string(status.message),
              "Failed to create db " + missing + Platform::kPathSeparatorNarrow + "tqcx.db with error 14");
    // Uninit after a failed Init still succeeds.
    EXPECT_TRUE(module.Uninit(1).IsOk());
}

TEST(DBModuleLifecycleTest, NewerMainDatabaseIsRefusedAndLeftUntouched)
{
    DBTest::TempDir dir;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("tqa.db").c_str(), &db), SQLITE_OK);
        // Marks the main database one version above the module's 2.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=3", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    TestHost::Engine engine;
    {
        TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
        CX::Status status = module.Init(&engine);
        EXPECT_EQ(status.code, CX::StatusCode::VersionTooNew);
        EXPECT_STREQ(status.message, "Database version is newer than the current version!");
        EXPECT_TRUE(module.Uninit(1).IsOk());
    }
    // The catalog database is opened after the main one, so the failure never reached it.
    EXPECT_FALSE(fs::exists(dir.Path() / "tqc.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("tqa.db").c_str(), &db), SQLITE_OK);
    // The refused file keeps version 3.
    EXPECT_EQ(Scalar(db, "PRAGMA user_version"), 3);
    sqlite3_close(db);
}

TEST(DBModuleLifecycleTest, EachThreadGetsItsOwnContextOnce)
{
    DBTest::TempDir dir;
    TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
    TQ::ThreadContext* before = nullptr;
    // Before Init the thread-local slot does not exist, so the call fails with NotInitialized.
    CX::Status early = module.GetThreadContext(before);
    EXPECT_EQ(early.code, CX::StatusCode::NotInitialized);
    EXPECT_STREQ(early.message, "Invalid TLS index");

    ASSERT_TRUE(module.Init(nullptr).IsOk());
    TQ::ThreadContext* first = nullptr;
    TQ::ThreadContext* again = nullptr;
    ASSERT_TRUE(module.GetThreadContext(first).IsOk());
    ASSERT_TRUE(module.GetThreadContext(again).IsOk());
    EXPECT_EQ(first, again);
    // The context holds a prepared statement for looking up a catalog path by hash.
    EXPECT_NE(first->catalogStatements[TQ::TcSelectPathByHash], nullptr);
    // Without an engine, the context has no service contexts.
    EXPECT_EQ(first->contexts, nullptr);

    TQ::ThreadContext* other = nullptr;
    // Another thread gets a separate context.
    std::thread([&] { EXPECT_TRUE(module.GetThreadContext(other).IsOk()); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_TRUE(module.Uninit(1).IsOk());
}

TEST(DBModuleLifecycleTest, ServicesAreInitialisedFoundAndReleasedInOrder)
{
    DBTest::TempDir dir;
    TestHost::Engine engine;
    Journal journal;
    {
        // Three services in list order: First gives two contexts, DBInventory one and Other none.
        TQ::DBModule module(TQ::DBModule::Options{
            dir.Path().string(),
            {new TestService("TQ.Test.First", 2, journal), new EngineAwareService("TQ.DB.DBInventory", 1, journal),
             new EngineAwareService("TQ.Test.Other", 0, journal)}});
        ASSERT_TRUE(module.Init(&engine).IsOk());
        // Init visits services in list order. Only the service named TQ.DB.DBInventory receives
        // SetEngine, just before its Init, although TQ.Test.Other implements the same interface.
        EXPECT_EQ(journal.events, (std::vector<std::string>{"init TQ.Test.First", "engine TQ.DB.DBInventory",
                                                            "init TQ.DB.DBInventory", "init TQ.Test.Other"}));
        // Services receive the main database and the module itself as command processor.
        EXPECT_EQ(journal.db, &module.MainDb());
        EXPECT_EQ(journal.processor, static_cast<TQ::IDBCommandProcessor*>(&module));

        auto* first = static_cast<std::string*>(module.GetService("TQ.Test.First"));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*first, "TQ.Test.First");
        // Service names are matched case-sensitively.
        EXPECT_EQ(module.GetService("tq.test.first"), nullptr);
        EXPECT_EQ(module.GetService("TQ.Test.Missing"), nullptr);

        TQ::IDBContext* a = module.GetContextStatement("TQ.Test.First", 0);
        TQ::IDBContext* b = module.GetContextStatement("TQ.Test.First", 1);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        EXPECT_NE(a, b);
        // Repeated requests on one thread return the cached context.
        EXPECT_EQ(module.GetContextStatement("TQ.Test.First", 1), b);
        // Index 2 is beyond First's two contexts, so CreateContext yields nullptr.
        EXPECT_EQ(module.GetContextStatement("TQ.Test.First", 2), nullptr);
        EXPECT_NE(module.GetContextStatement("TQ.DB.DBInventory", 0), nullptr);
        EXPECT_EQ(module.GetContextStatement("TQ.Test.Other", 0), nullptr);

        TQ::IDBContext* elsewhere = nullptr;
        // Another thread gets its own context for the same service and index.
        std::thread([&] { elsewhere = module.GetContextStatement("TQ.Test.First", 0); }).join();
        EXPECT_NE(elsewhere, nullptr);
        EXPECT_NE(elsewhere, a);

        journal.events.clear();
        EXPECT_TRUE(module.Uninit(1).IsOk());
        // Uninit runs in reverse list order and releases every context created on any thread.
        EXPECT_EQ(journal.events, (std::vector<std::string>{"uninit TQ.Test.Other", "uninit TQ.DB.DBInventory",
                                                            "uninit TQ.Test.First"}));
        EXPECT_EQ(journal.contextsReleased, journal.contextsCreated);
        journal.events.clear();
    }
    // Destroying the module releases services in reverse order too.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"release TQ.Test.Other", "release TQ.DB.DBInventory",
                                                        "release TQ.Test.First"}));
}

TEST(DBModuleLifecycleTest, FailingServiceStopsInit)
{
    DBTest::TempDir dir;
    TestHost::Engine engine;
    Journal journal;
    // Broken returns code 1 from Init; Later follows it in the list.
    TQ::DBModule module(
        TQ::DBModule::Options{dir.Path().string(),
                              {new TestService("TQ.Test.Broken", 0, journal, CX::Status::FromText(1, "")),
                               new TestService("TQ.Test.Later", 0, journal)}});
    CX::Status status = module.Init(&engine);
    EXPECT_EQ(status.code, 1u);
    // Init stops at the first failing service, so Later is never initialised and no cache
    // notification is registered.
    EXPECT_EQ(journal.events, std::vector<std::string>{"init TQ.Test.Broken"});
    EXPECT_TRUE(engine.Registrations().empty());
    EXPECT_TRUE(module.Uninit(1).IsOk());
}

TEST(DBModuleLifecycleTest, CatalogOnlyModeLeavesServicesAlone)
{
    DBTest::TempDir dir;
    Journal journal;
    {
        TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {new TestService("TQ.Test.First", 1, journal)}});
        ASSERT_TRUE(module.Init(nullptr).IsOk());
        EXPECT_EQ(module.GetContextStatement("TQ.Test.First", 0), nullptr);
        EXPECT_TRUE(module.Uninit(1).IsOk());
    }
    // Without an engine the module calls neither Init nor CreateContext on its services, yet still
    // calls Uninit and Release.
    EXPECT_EQ(journal.contextsCreated, 0);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"uninit TQ.Test.First", "release TQ.Test.First"}));
}

}  // namespace

namespace {

TEST(DBModuleLifecycleTest, DestroyingAModuleWithoutUninitStopsItsThreadAndKeepsQueuedWrites)
{
    DBTest::TempDir dir;
    TestHost::Engine engine;
    {
        TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
        ASSERT_TRUE(module.Init(&engine).IsOk());
        DBTest::ConfigureQueue(module, 100, 3600000);
        auto* record = new TQ::TextPairRecord();
        record->first = u"long";
        record->second = u"short";
        // The module leaves scope right after queueing, without Uninit.
        ASSERT_TRUE(module.QueueWriteRecord(TQ::WriteShortname, record).IsOk());
    }
    // The exclusive lock is gone and the last pass wrote the record.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("tqa.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM [shortnames]"), 1);
    sqlite3_close(db);
}

}  // namespace
