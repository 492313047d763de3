// The statement framework on its own connection, and the services as the module hosts them.
#include <gtest/gtest.h>

#include <string>

#include "engine/db/SQLiteDB.h"
#include "engine/db/services/DBCommand.h"
#include "engine/db/services/DBContext.h"
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBSettings.h"
#include "tests/engine/db/services/ServiceTestSupport.h"

namespace {

TQ_DB_STATEMENT(SelectPairStatement, "SELECT [a], [b] FROM [pairs] WHERE [a] >= ?;");
TQ_DB_STATEMENT(InsertPairStatement, "INSERT INTO [pairs] ([a], [b]) VALUES (?, ?);");
TQ_DB_STATEMENT(BrokenStatement, "SELECT [nothing] FROM [nowhere];");

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.Open(dir.File("t.db").c_str()), 0);
        ASSERT_EQ(db.Exec("CREATE TABLE [pairs] ([a] INTEGER UNIQUE, [b] TEXT);"), 0);
    }
    void TearDown() override { db.Close(); }

    DBTest::TempDir dir;
    TQ::SQLiteDB db;
};

TEST_F(StatementTest, FailuresNameTheStatementTheOperationAndSQLitesText)
{
    BrokenStatement broken;
    CX::Status status = broken.Prepare(&db);
    EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(status.message, "BrokenStatement (prepare) failed with error 1 and msg 'SQL logic error'");
    EXPECT_FALSE(broken.IsPrepared());

    SelectPairStatement select;
    // Nothing prepared or no connection: SQLite is not called and result 1 is reported.
    status = select.BindInt(1, 5);
    EXPECT_STREQ(status.message,
                 "SelectPairStatement (bind_int) failed to bind param 1 ith error 1 and msg 'SQL logic error'");
    ASSERT_TRUE(select.Prepare(&db).IsOk());
    status = select.BindWText1(7, u"x");
    EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(status.message,
                 "SelectPairStatement (bind_wtext1) failed to bind param 7 ith error 25 and msg 'column index out of "
                 "range'");
    struct Case {
        const char* kind;
        CX::Status status;
    };
    CX::WString text(u"t");
    for (const Case& c : {Case{"int", select.BindInt(9, 1)}, Case{"double", select.BindDouble(9, 1.5)},
                          Case{"wtext2", select.BindWText2(9, text)}, Case{"blob", select.BindBlob(9, "ab", 2)},
                          Case{"null", select.BindNull(9)}})
        EXPECT_EQ(std::string(c.status.message).rfind(std::string("SelectPairStatement (bind_") + c.kind + ")", 0), 0u)
            << c.status.message;
    EXPECT_TRUE(select.Finalize().IsOk());
    EXPECT_TRUE(select.Finalize().IsOk());
    EXPECT_FALSE(select.IsPrepared());
}

TEST_F(StatementTest, QueryLoopConsumesRowsAndReportsNoRowAsNotFoundWithoutText)
{
    ASSERT_EQ(db.Exec("INSERT INTO [pairs] VALUES (1, 'one'), (2, 'two'), (3, 'three');"), 0);
    SelectPairStatement select;
    ASSERT_TRUE(select.Prepare(&db).IsOk());
    std::vector<std::int64_t> seen;
    ASSERT_TRUE(select.BindInt(1, 2).IsOk());
    CX::Status status = TQ::RunQuery(select, [&] {
        seen.push_back(sqlite3_column_int64(select.Handle(), 0));
        return true;
    });
    EXPECT_TRUE(status.IsOk());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3}));

    // Reset keeps the bindings, so the same statement runs again; a handler can stop early.
    seen.clear();
    EXPECT_TRUE(TQ::RunQuery(select, [&] {
                    seen.push_back(sqlite3_column_int64(select.Handle(), 0));
                    return false;
                }).IsOk());
    EXPECT_EQ(seen.size(), 1u);

    ASSERT_TRUE(select.BindInt(1, 10).IsOk());
    status = TQ::RunQuery(select, [] { return true; });
    EXPECT_EQ(status.code, CX::StatusCode::NotFound);
    EXPECT_STREQ(status.message, "");
    EXPECT_TRUE(select.Finalize().IsOk());
}

TEST_F(StatementTest, CommandBindsItsArgumentsInOrderAndLogsItsOwnFailure)
{
    InsertPairStatement insert;
    ASSERT_TRUE(insert.Prepare(&db).IsOk());
    auto* first = new TQ::DBCommand<InsertPairStatement, std::int64_t, CX::WString>(&insert, 7, CX::WString(u"seven"));
    EXPECT_TRUE(first->Execute().IsOk());
    first->Release();
    EXPECT_EQ(DBTest::Rows(db.Handle(), "SELECT [a], [b] FROM [pairs];"), (std::vector<std::string>{"7|seven"}));

    DBTest::LogCapture log(CX::Log::LevelError);
    auto* duplicate = new TQ::DBCommand<InsertPairStatement, std::int64_t, CX::WString>(&insert, 7, CX::WString(u"x"));
    CX::Status status = duplicate->Execute();
    duplicate->Release();
    EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(status.message, "InsertPairStatement (step) failed with error 2067 and msg 'constraint failed'");
    EXPECT_TRUE(
        log.Contains("Query error 23:InsertPairStatement (step) failed with error 2067 and msg 'constraint failed' for "
                     "InsertPairStatement"));
    // The failed step left the statement reset: the next command runs.
    auto* next = new TQ::DBCommand<InsertPairStatement, std::int64_t, CX::WString>(&insert, 8, CX::WString(u"eight"));
    EXPECT_TRUE(next->Execute().IsOk());
    next->Release();
    EXPECT_TRUE(insert.Finalize().IsOk());
}

using ServiceTest::ServicesTest;

TEST_F(ServicesTest, InitCreatesEveryTableAndEachThreadGetsEveryContextInIndexOrder)
{
    EXPECT_EQ(DBTest::Rows(Main(),
                           "SELECT [name] FROM [sqlite_master] WHERE [type]='table' AND [name] IN ('settings', "
                           "'logger_outputs', 'events', 'pe_exts') ORDER BY [name];"),
              (std::vector<std::string>{"events", "logger_outputs", "pe_exts", "settings"}));
    struct Expected {
        const char* name;
        std::uint32_t contexts;
    };
    const Expected services[] = {{"TQ.DB.Settings", 3},       {"TQ.DB.Logger", 1},         {"TQ.DB.Events", 2},
                                 {"TQ.DB.RulesHelper", 12},   {"TQ.DB.TrustedSigners", 1}, {"TQ.DB.DBInventory", 1},
                                 {"TQ.DB.IDBPEExtensions", 2}};
    auto check = [&] {
        for (const Expected& service : services) {
            SCOPED_TRACE(service.name);
            EXPECT_NE(module->GetService(service.name), nullptr);
            for (std::uint32_t i = 0; i < service.contexts; ++i)
                EXPECT_NE(module->GetContextStatement(service.name, i), nullptr) << i;
            EXPECT_EQ(module->GetContextStatement(service.name, service.contexts), nullptr);
        }
    };
    check();
    std::thread other(check);
    other.join();
    EXPECT_EQ(module->GetService("tq.db.settings"), nullptr);
    EXPECT_EQ(module->GetContextStatement("TQ.DB.settings", 0), nullptr);
    EXPECT_EQ(module->GetService("TQ.DB.Settings"), static_cast<void*>(Service<TQ::IDBSettings>()));
}

TEST_F(ServicesTest, AFailingCommandOnlyLogsOnTheCommandChannel)
{
    auto* settings = Service<TQ::IDBSettings>();
    Exec("DROP TABLE [settings];");
    DBTest::LogCapture log(CX::Log::LevelError);
    EXPECT_TRUE(settings->SetInt(u"x", 1).IsOk());
    bool found = false;
    for (const std::string& line : log.Lines())
        if (line.find("IDBCommand") != std::string::npos &&
            line.find("Query error 23:InsertIntStatement (step) failed with error 1 and msg 'SQL logic error' for "
                      "InsertIntStatement") != std::string::npos)
            found = true;
    EXPECT_TRUE(found);
}

}  // namespace
