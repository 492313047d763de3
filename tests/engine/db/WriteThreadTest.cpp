#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Rows;
using DBTest::Scalar;

struct CommandLog {
    std::mutex mutex;
    std::vector<std::thread::id> executedOn;
    std::atomic<int> executed{0};
    std::atomic<int> released{0};
};

class RecordingCommand : public TQ::IDBCommand {
public:
    explicit RecordingCommand(CommandLog& log, std::function<void()> action = {}) : log_(log), action_(action) {}
    CX::Status Execute() override
    {
        if (action_) action_();
        std::lock_guard<std::mutex> guard(log_.mutex);
        log_.executedOn.push_back(std::this_thread::get_id());
        ++log_.executed;
        return CX::Status::Ok();
    }
    void Release() override
    {
        ++log_.released;
        delete this;
    }

private:
    CommandLog& log_;
    std::function<void()> action_;
};

// Polls without asserting how long anything takes.
bool Eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class WriteThreadTest : public DBTest::EngineModuleTest {
protected:
    // The interval changes from inside a pass, so the write thread's next
    // sleep is already the long one: no periodic pass interferes afterwards.
    void SettleOnLongInterval(CommandLog& log)
    {
        ASSERT_TRUE(
            module->QueueCommand(new RecordingCommand(log, [this] { DBTest::ConfigureQueue(*module, 10000, 3600000); }))
                .IsOk());
        ASSERT_TRUE(Eventually([&] { return log.executed == 1; }));
    }
};

TEST_F(WriteThreadTest, TenThousandthCommandIsWrittenOnTheProducingThread)
{
    CommandLog log;
    SettleOnLongInterval(log);

    for (int i = 0; i < 9999; ++i) ASSERT_TRUE(module->QueueCommand(new RecordingCommand(log)).IsOk());
    EXPECT_EQ(log.executed, 1);
    ASSERT_TRUE(module->QueueCommand(new RecordingCommand(log)).IsOk());
    EXPECT_EQ(log.executed, 10001);
    EXPECT_EQ(log.released, 10001);
    {
        std::lock_guard<std::mutex> guard(log.mutex);
        EXPECT_EQ(std::count(log.executedOn.begin(), log.executedOn.end(), std::this_thread::get_id()), 10000);
    }

    // Queued after the last pass: Uninit still writes it, on the write thread.
    ASSERT_TRUE(module->QueueCommand(new RecordingCommand(log)).IsOk());
    EXPECT_EQ(log.executed, 10001);
    EXPECT_TRUE(module->Uninit(1).IsOk());
    module.reset();
    EXPECT_EQ(log.executed, 10002);
    EXPECT_NE(log.executedOn.back(), std::this_thread::get_id());
}

TEST_F(WriteThreadTest, PeriodicPassRunsOnTheWriteThread)
{
    CommandLog log;
    ASSERT_TRUE(module->QueueCommand(new RecordingCommand(log)).IsOk());
    ASSERT_TRUE(Eventually([&] { return log.executed == 1; }));
    EXPECT_NE(log.executedOn[0], std::this_thread::get_id());
}

TEST_F(WriteThreadTest, RecordsAreWrittenBeforeCommandsOfTheSamePass)
{
    CommandLog log;
    SettleOnLongInterval(log);

    sqlite3* db = Main();
    std::int64_t seenByCommand = -1;
    ASSERT_TRUE(module
                    ->QueueCommand(new RecordingCommand(
                        log, [&] { seenByCommand = Scalar(db, "SELECT count(*) FROM [shortnames]"); }))
                    .IsOk());
    auto* record = new TQ::TextPairRecord();
    record->first = u"C:\\Program Files";
    record->second = u"C:\\PROGRA~1";
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteShortname, record).IsOk());
    EXPECT_EQ(seenByCommand, -1);
    // Uninit runs the last pass.
    EXPECT_TRUE(module->Uninit(1).IsOk());
    module.reset();
    EXPECT_EQ(seenByCommand, 1);
}

TEST_F(WriteThreadTest, InvalidWriteTypesAreReportedAndTheBatchGoesOn)
{
    DBTest::LogCapture capture(CX::Log::LevelError);
    DBTest::ConfigureQueue(*module, 5, 3600000);
    auto shortname = [](const char16_t* name) {
        auto* record = new TQ::TextPairRecord();
        record->first = name;
        record->second = u"S";
        return record;
    };
    ASSERT_TRUE(module->QueueWriteRecord(20, new TQ::TextPairRecord()).IsOk());
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteShortname, shortname(u"a")).IsOk());
    ASSERT_TRUE(module->QueueWriteRecord(21, nullptr).IsOk());
    ASSERT_TRUE(module->QueueWriteRecord(26, nullptr).IsOk());
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteShortname, shortname(u"b")).IsOk());

    EXPECT_EQ(Rows(Main(), "SELECT [longname] FROM [shortnames] ORDER BY 1"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(capture.Contains("DBModule::WriteData error invalid command 20"));
    EXPECT_TRUE(capture.Contains("DBModule::WriteData error invalid command 21"));
    EXPECT_TRUE(capture.Contains("DBModule::WriteData error invalid command 26"));
}

TEST_F(WriteThreadTest, FailedCommitDoesNotStopLaterWrites)
{
    DBTest::LogCapture capture(CX::Log::LevelError);
    DBTest::FlushEveryEntry(*module);
    CommandLog log;
    sqlite3* db = Main();
    // A deferred foreign-key violation makes the commit itself fail.
    ASSERT_TRUE(module
                    ->QueueCommand(new RecordingCommand(
                        log,
                        [db] {
                            sqlite3_exec(db,
                                         "PRAGMA defer_foreign_keys=ON;"
                                         "INSERT INTO [persistent_cache] ([volume_id], [path]) VALUES (999, 'x');",
                                         nullptr, nullptr, nullptr);
                        }))
                    .IsOk());
    EXPECT_TRUE(capture.Contains("DBModule::ExecuteCommands error nResult : 787"));

    ASSERT_TRUE(module
                    ->QueueCommand(new RecordingCommand(log,
                                                        [db] {
                                                            sqlite3_exec(
                                                                db, "INSERT INTO [shortnames] VALUES ('long', 'short')",
                                                                nullptr, nullptr, nullptr);
                                                        }))
                    .IsOk());
    auto* record = new TQ::TextPairRecord();
    record->first = u"other";
    record->second = u"o";
    ASSERT_TRUE(module->QueueWriteRecord(TQ::WriteShortname, record).IsOk());
    EXPECT_EQ(Rows(db, "SELECT [longname] FROM [shortnames] ORDER BY 1"), (std::vector<std::string>{"long", "other"}));
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM [persistent_cache]"), 0);
    EXPECT_FALSE(module->MainDb().InTransaction());
}

TEST(WriteThreadCatalogOnlyTest, CommandsWaitWithoutAMainDatabaseAndAreReleasedWithTheModule)
{
    DBTest::TempDir dir;
    DBTest::LogCapture capture(CX::Log::LevelError);
    CommandLog log;
    {
        TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
        ASSERT_TRUE(module.Init(nullptr).IsOk());
        DBTest::FlushEveryEntry(module);
        ASSERT_TRUE(module.QueueCommand(new RecordingCommand(log)).IsOk());
        ASSERT_TRUE(module.QueueWriteRecord(TQ::WriteDeleteAllPids, nullptr).IsOk());
        EXPECT_TRUE(module.Uninit(1).IsOk());
        EXPECT_EQ(log.released, 0);
    }
    EXPECT_EQ(log.executed, 0);
    EXPECT_EQ(log.released, 1);
    EXPECT_TRUE(capture.Contains("DBModule::ExecuteCommands error nResult : 1"));
    EXPECT_TRUE(capture.Contains("DBModule::WriteData nResult:1"));
}

TEST_F(WriteThreadTest, ConfigureReplacesOnlyWithMethodReplace)
{
    CommandLog log;
    DBTest::ConfigureQueue(*module, 2, 3600000);
    TQ::ConfigurationRoot root;
    root.pdbSet = true;
    root.pdb.writeQueue.size = 1;
    root.pdb.method = TQ::PDB::Method::Merge;
    CX::Status merge = module->Configure(root);
    EXPECT_EQ(merge.code, CX::StatusCode::InvalidArgument);
    EXPECT_STREQ(merge.message, "Merge not supported for PDB");
    root.pdb.method = TQ::PDB::Method::Ignore;
    EXPECT_TRUE(module->Configure(root).IsOk());
    root.pdb.method = TQ::PDB::Method::Replace;
    root.pdbSet = false;
    EXPECT_TRUE(module->Configure(root).IsOk());

    // Still flushing at two entries, not one.
    ASSERT_TRUE(module->QueueCommand(new RecordingCommand(log)).IsOk());
    EXPECT_EQ(log.executed, 0);
    ASSERT_TRUE(module->QueueCommand(new RecordingCommand(log)).IsOk());
    EXPECT_EQ(log.executed, 2);
}

TEST(PDBConfigurationTest, RoundTripsThroughASerializer)
{
    TQ::PDB::Configuration written;
    written.method = TQ::PDB::Method::Replace;
    written.writeQueue.size = 7;
    written.writeQueue.interval = 250;
    written.catalogs = false;
    written.cacheVolatile = false;
    TestHost::KeyValueSerializer serializer;
    ASSERT_TRUE(written.Write(serializer, "pdb").IsOk());
    EXPECT_EQ(serializer.values["pdb.method"], "replace");
    EXPECT_EQ(serializer.values["pdb.write_queue.interval"], "250");

    TQ::PDB::Configuration read;
    ASSERT_TRUE(read.Read(serializer, "pdb").IsOk());
    EXPECT_EQ(read.method, TQ::PDB::Method::Replace);
    EXPECT_EQ(read.writeQueue.size, 7u);
    EXPECT_EQ(read.writeQueue.interval, 250u);
    EXPECT_FALSE(read.catalogs);
    EXPECT_FALSE(read.cacheVolatile);
    EXPECT_TRUE(read.inventory);
    EXPECT_EQ(read.fieldMask, 0xFF);
    EXPECT_EQ(read.writeQueue.fieldMask, 3u);
    EXPECT_TRUE(read.IsFieldSet("cache_volatile"));

    // Reset restores the defaults but not the mask.
    read.Reset();
    EXPECT_EQ(read.method, TQ::PDB::Method::Ignore);
    EXPECT_EQ(read.writeQueue.size, 10000u);
    EXPECT_TRUE(read.catalogs);
    EXPECT_EQ(read.fieldMask, 0xFF);
}

TEST(PDBConfigurationTest, MissingOrWrongValuesAreRefused)
{
    struct Case {
        const char* removedKey;
        std::pair<const char*, const char*> changed;
        std::uint32_t code;
        const char* message;
    } cases[] = {
        {"pdb.cache_volatile", {}, 31, "TQ.PDB.Configuration : Key not found pdb.cache_volatile"},
        {"pdb.method", {}, 31, "TQ.PDB.Configuration : Key not found pdb.method"},
        {"pdb.write_queue.interval", {}, 31, "TQ.PDB.WriteQueue : Key not found pdb.write_queue.interval"},
        {nullptr, {"pdb.method", "Replace"}, 16, ""},
        {nullptr, {"pdb.method", "copy"}, 16, ""},
    };
    for (const Case& c : cases) {
        TestHost::KeyValueSerializer serializer;
        ASSERT_TRUE(TQ::PDB::Configuration().Write(serializer, "pdb").IsOk());
        if (c.removedKey) serializer.values.erase(c.removedKey);
        if (c.changed.first) serializer.values[c.changed.first] = c.changed.second;
        TQ::PDB::Configuration read;
        CX::Status status = read.Read(serializer, "pdb");
        EXPECT_EQ(status.code, c.code) << c.message;
        EXPECT_STREQ(status.message, c.message);
    }
}

TEST(PDBConfigurationTest, FieldMaskOperations)
{
    TQ::PDB::Configuration configuration;
    EXPECT_EQ(configuration.FieldCount(), 8u);
    EXPECT_EQ(configuration.writeQueue.FieldCount(), 2u);
    EXPECT_STREQ(configuration.TypeName(), "TQ.PDB.Configuration");
    EXPECT_STREQ(configuration.writeQueue.TypeName(), "TQ.PDB.WriteQueue");
    EXPECT_TRUE(configuration.SetFieldSet("catalogs", true).IsOk());
    EXPECT_TRUE(configuration.IsFieldSet(4u));
    EXPECT_FALSE(configuration.IsFieldSet(8u));
    EXPECT_EQ(configuration.SetFieldSet("nope", true).code, CX::StatusCode::InvalidArgument);
    EXPECT_EQ(configuration.SetFieldSet(8u, true).code, CX::StatusCode::InvalidArgument);
    EXPECT_EQ(configuration.writeQueue.SetFieldSet(2u, true).code, CX::StatusCode::InvalidArgument);
    configuration.SetAllFields(true);
    EXPECT_EQ(configuration.fieldMask, 0xFF);
    configuration.writeQueue.SetAllFields(true);
    EXPECT_EQ(configuration.writeQueue.fieldMask, 3u);
    configuration.SetAllFields(false);
    EXPECT_EQ(configuration.fieldMask, 0);

    configuration.method = static_cast<TQ::PDB::Method>(7);
    TestHost::KeyValueSerializer serializer;
    EXPECT_EQ(configuration.Write(serializer, "pdb").code, CX::StatusCode::InvalidArgument);
}

}  // namespace
