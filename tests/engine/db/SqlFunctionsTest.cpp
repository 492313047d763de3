#include <gtest/gtest.h>

#include "engine/db/SignatureList.h"
#include "tests/engine/db/DBTestSupport.h"

namespace {

using DBTest::Scalar;

class SqlFunctionsTest : public DBTest::EngineModuleTest {};

TEST_F(SqlFunctionsTest, SpecialPatternsCaseFlagAndNulls)
{
    DBTest::LogCapture capture(CX::Log::LevelDebug);
    struct Case {
        const char* sql;
        std::int64_t expected;
        const char* logged;
    } cases[] = {
        {"SELECT wildmat('C:\\a\\b.exe', '**', 0)", 1, "Sqlite3Wildmat code:1 string:C:\\a\\b.exe pattern:**"},
        {"SELECT wildmat('abc', '*', 0)", 0, "Sqlite3Wildmat code:0 string:abc pattern:*"},
        {"SELECT wildmat('', '**', 0)", 1, nullptr},
        {"SELECT wildmat('C:\\DIR\\A.EXE', 'c:\\dir\\*.exe', 0)", 1, nullptr},
        {"SELECT wildmat('C:\\DIR\\A.EXE', 'c:\\dir\\*.exe', -3)", 1, nullptr},
        {"SELECT wildmat('C:\\DIR\\A.EXE', 'c:\\dir\\*.exe', 1)", 0, nullptr},
        {"SELECT wildmat('C:\\dir\\sub\\a.exe', 'C:\\dir\\*', 0)", 0, nullptr},
        {"SELECT wildmat(NULL, 'x', 0)", 0, "Sqlite3Wildmat NULL string"},
        {"SELECT wildmat('x', NULL, 0)", 0, "Sqlite3Wildmat NULL pattern"},
        {"SELECT cmdlinemat('any thing', '*')", 1, "Sqlite3Cmdlinemat code:1 string:any thing pattern:*"},
        {"SELECT cmdlinemat('', '*')", 1, nullptr},
        {"SELECT cmdlinemat('tool.exe /X', '*/[xy]')", 1, nullptr},
        {"SELECT cmdlinemat('tool.exe /z', '*/[xy]')", 0, nullptr},
        {"SELECT cmdlinemat(NULL, NULL)", 0, "Sqlite3Cmdlinemat NULL pattern"},
        {"SELECT propsmat('Contoso Ltd', 'CONTOSO*')", 1, "Sqlite3Propsmat code:1 string:Contoso Ltd pattern:CONTOSO*"},
        {"SELECT propsmat('Contoso Ltd', '[a-z]*')", 0, nullptr},
        {"SELECT propsmat(NULL, '*')", 0, "Sqlite3Propsmat NULL string"},
        {"SELECT thumbsmat(NULL, zeroblob(32), 0)", 0, "Sqlite3Thumbsmat NULL vectorSignatures"},
        {"SELECT thumbsmat(x'00', NULL, 1)", 0, "Sqlite3Thumbsmat NULL CT"},
        {"SELECT thumbsmat(x'01000000' || zeroblob(32), zeroblob(32), 0)", 1, nullptr},
        {"SELECT thumbsmat(x'01000000' || zeroblob(32), zeroblob(31), 0)", 0, nullptr},
        {"SELECT thumbsmat(x'FFFFFFFF' || zeroblob(32), zeroblob(32), 1)", 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scalar(Main(), c.sql), c.expected) << c.sql;
        if (c.logged) {
            EXPECT_TRUE(capture.Contains(c.logged)) << c.logged;
        }
    }
    EXPECT_TRUE(capture.Contains("Sqlite3Cmdlinemat NULL string"));
}

TEST_F(SqlFunctionsTest, NoCaseXComparesThroughTheHost)
{
    EXPECT_EQ(Scalar(Main(), "SELECT 'C:\\\u00C4' = 'c:\\\u00E4' COLLATE NOCASEX"), 1);
    EXPECT_EQ(Scalar(Main(), "SELECT 'C:\\\u00C4' = 'c:\\\u00E4' COLLATE NOCASE"), 0);
    EXPECT_EQ(Scalar(Main(), "SELECT 'a' < 'B' COLLATE NOCASEX"), 1);
}

class NoEnvironmentEngine : public TestHost::Engine {
public:
    const TQ_Environment* GetEnvironment() override { return nullptr; }
};

TEST(SqlFunctionsWithoutEnvironmentTest, FunctionsRefuseAndCollationFallsBack)
{
    DBTest::TempDir dir;
    DBTest::LogCapture capture(CX::Log::LevelError);
    NoEnvironmentEngine engine;
    TQ::DBModule module(TQ::DBModule::Options{dir.Path().string(), {}});
    ASSERT_TRUE(module.Init(&engine).IsOk());
    EXPECT_EQ(Scalar(module.MainDb().Handle(), "SELECT wildmat('a', '**', 0)"), 0);
    EXPECT_EQ(Scalar(module.MainDb().Handle(), "SELECT thumbsmat(x'00', x'00', 0)"), 0);
    EXPECT_EQ(Scalar(module.MainDb().Handle(), "SELECT 'ABC' = 'abc' COLLATE NOCASEX"), 1);
    EXPECT_TRUE(capture.Contains("Sqlite3Wildmat error NULL TQ_Environment"));
    EXPECT_TRUE(capture.Contains("Sqlite3Thumbsmat error NULL TQ_Environment"));
    EXPECT_TRUE(module.Uninit(1).IsOk());
}

}  // namespace
