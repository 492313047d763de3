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
    EXPECT_EQ(path.substr(path.size() - 8), "cx_tests");
    EXPECT_EQ(wide.size(), path.size());  // an ASCII build path

    CX::String directory = "stale";
    ASSERT_TRUE(CX::Sys::GetModuleDirectory(directory).IsOk());
    EXPECT_EQ(directory + "/cx_tests", path);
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
