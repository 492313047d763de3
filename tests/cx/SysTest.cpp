#include <gtest/gtest.h>

#include <string>

#include "cx/sys/Module.h"
#include "cx/util/Time.h"
#include "cx/util/Timer.h"

namespace {

TEST(Module, PathAndDirectoryOfTheRunningExecutable)
{
    CX::WString wide;
    ASSERT_TRUE(CX::Sys::GetModulePath(wide).IsOk());
    CX::String path;
    ASSERT_TRUE(CX::Sys::GetModulePath(path).IsOk());
    const CX::String program = KESTREL_TEST_PROGRAM;  // with the system's suffix for programs
    ASSERT_GT(path.size(), program.size());
    EXPECT_EQ(path.substr(path.size() - program.size()), program);
    EXPECT_EQ(wide.size(), path.size());  // an ASCII build path

    CX::String directory = "stale";
    ASSERT_TRUE(CX::Sys::GetModuleDirectory(directory).IsOk());
    ASSERT_EQ(path.size(), directory.size() + 1 + program.size());
    EXPECT_EQ(path.substr(0, directory.size()), directory);
    EXPECT_TRUE(path[directory.size()] == '/' || path[directory.size()] == '\\') << path;
}

TEST(Module, ParentDirectory)
{
    struct Case {
        const char* path;
        const char* directory;
    };
    const Case cases[] = {
        {"C:\\dir\\tool.exe", "C:\\dir"},
        {"tool.exe", ""},
        {"/usr/bin/kestrel", "/usr/bin"},
        {"/kestrel", ""},
        {"a/b\\c", "a/b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CX::String directory = "stale";
        CX::Sys::GetParentDirectory(c.path, directory);
        EXPECT_EQ(directory, c.directory);
    }
}

TEST(Timer, ElapsedTimeGrowsAndRestarts)
{
    CX::Util::Timer timer;
    double first = timer.ElapsedSeconds();
    double second = timer.ElapsedSeconds();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first);
    EXPECT_TRUE(timer.Restart().IsOk());
    EXPECT_GE(timer.ElapsedSeconds(), 0.0);

    CX::Util::Time now;
    EXPECT_GE(now.year, 2000);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_LE(now.millisecond, 999);
}

}  // namespace
