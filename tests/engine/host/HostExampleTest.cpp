#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/engine/db/DBTestSupport.h"
#include "tests/engine/host/HostExample.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines between the example markers of the source.
std::string ExampleText()
{
    const std::string source = ReadText(KESTREL_SOURCE_DIR "/tests/engine/host/HostExample.cpp");
    const std::string begin = "// README example begin\n";
    const std::size_t from = source.find(begin);
    const std::size_t to = source.find("// README example end");
    if (from == std::string::npos || to == std::string::npos) return {};
    return source.substr(from + begin.size(), to - from - begin.size());
}

TEST(HostExampleTest, TheReadmeShowsTheExampleThatRuns)
{
    const std::string example = ExampleText();
    ASSERT_FALSE(example.empty());
    EXPECT_NE(ReadText(KESTREL_SOURCE_DIR "/README.md").find("```cpp\n" + example + "```\n"), std::string::npos)
        << "README.md must quote tests/engine/host/HostExample.cpp between its markers";

    DBTest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "catalogs");
    const std::string catalogs = (dir.Path() / "catalogs").string();
    std::int64_t level = 0;
    std::uint32_t objects = 0;
    CX::Status status =
        RunHost(dir.Path().string().c_str(), std::u16string(catalogs.begin(), catalogs.end()).c_str(), level, objects);
    ASSERT_TRUE(status.IsOk()) << status.code << " " << status.message;
    EXPECT_EQ(level, 3);
    EXPECT_EQ(objects, 0u);
    // The queued setting was written when the module stopped.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("tqa.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(DBTest::Scalar(db, "SELECT [value] FROM [settings] WHERE [name]='logger_level';"), 4);
    sqlite3_close(db);
}

}  // namespace
