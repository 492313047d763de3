#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "tests/platform/fs/FsTestSupport.h"

using namespace Platform;
using FsTest::W;

namespace {

HANDLE Open(const std::string& path, DWORD access = GENERIC_READ, DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN)
{
    return CreateFileW(W(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ok());
        FsTest::WriteFile(dir / "data.bin", std::string(100000, 'x') + "end");
        mkdir((dir / "sub").c_str(), 0755);
    }
    FsTest::TempDir dir;
};

TEST_F(FilesTest, OpenFailuresReportThePlatformErrors)
{
    struct Case {
        std::string path;
        DWORD access;
        DWORD flags;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {dir / "missing.bin", GENERIC_READ, 0, ERROR_FILE_NOT_FOUND},
        {dir / "nodir/missing.bin", GENERIC_READ, 0, ERROR_PATH_NOT_FOUND},
        {dir / "data.bin/inner", GENERIC_READ, 0, ERROR_PATH_NOT_FOUND},
        {dir / "sub", GENERIC_READ, 0, ERROR_ACCESS_DENIED},
        {dir / "sub", SYNCHRONIZE | FILE_READ_ATTRIBUTES, 0, ERROR_ACCESS_DENIED},
        {dir / "data.bin", GENERIC_READ | 0x40000000 /* write */, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetLastError(0);
        EXPECT_EQ(Open(c.path, c.access, c.flags), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Any disposition but OPEN_EXISTING would create or truncate: refused.
    EXPECT_EQ(CreateFileW(W(dir / "new.bin").c_str(), GENERIC_READ, 7, nullptr, 2 /* CREATE_ALWAYS */, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_NE(access((dir / "new.bin").c_str(), F_OK), 0);
}

TEST_F(FilesTest, DirectoryOpensWithBackupSemanticsOnly)
{
    HANDLE h = Open(dir / "sub", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FilesTest, ReadFileDeliversFullRequestsThenEndOfFile)
{
    // Backslashes separate components just as slashes do.
    std::string mixed = dir.Path() + "\\data.bin";
    HANDLE h = Open(mixed);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 100003);

    std::vector<char> buffer(200000);
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h, buffer.data(), 99999, &got, nullptr));
    EXPECT_EQ(got, 99999u);
    ASSERT_TRUE(ReadFile(h, buffer.data(), 100, &got, nullptr));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer.data(), 4), "xend");
    ASSERT_TRUE(ReadFile(h, buffer.data(), 100, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(ReadFile(h, buffer.data(), 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesTest, AttributeOnlyOpenWorksWithoutReadPermission)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    FsTest::WriteFile(dir / "secret.cat", "abc");
    chmod((dir / "secret.cat").c_str(), 0);
    EXPECT_EQ(Open(dir / "secret.cat"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    HANDLE h = Open(dir / "secret.cat", SYNCHRONIZE | FILE_READ_ATTRIBUTES);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 3);
    char byte;
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(h, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(got, 0u);
    CloseHandle(h);
}

TEST_F(FilesTest, AttributeOnlyHandleCannotRead)
{
    HANDLE h = Open(dir / "data.bin", SYNCHRONIZE | FILE_READ_ATTRIBUTES);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char byte;
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(h, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(FilesTest, PipeIsRefusedWithoutBlocking)
{
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(Open(dir / "pipe"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, AttributesDescribeTheEntryItself)
{
    ASSERT_EQ(symlink((dir / "sub").c_str(), (dir / "linkdir").c_str()), 0);
    ASSERT_EQ(symlink((dir / "data.bin").c_str(), (dir / "linkfile").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    struct Case {
        std::string name;
        DWORD attributes;
    };
    const std::vector<Case> cases = {
        {"data.bin", FILE_ATTRIBUTE_NORMAL},
        {"sub", FILE_ATTRIBUTE_DIRECTORY},
        {"sub/", FILE_ATTRIBUTE_DIRECTORY},
        {"linkdir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
        {"linkfile", FILE_ATTRIBUTE_REPARSE_POINT},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFileAttributesW(W(dir / c.name).c_str()), c.attributes);
    }
    EXPECT_EQ(GetFileAttributesW(W(dir / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

// A file's times can be set to anything; what FILETIME cannot hold is clamped to its ends instead
// of wrapping around.
TEST_F(FilesTest, FileTimesOutsideTheFileTimeRangeAreClamped)
{
    if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
    struct Case {
        const char* name;
        time_t seconds;
        std::uint64_t ticks;
    };
    const std::vector<Case> cases = {
        {"1970", 0, 116444736000000000ULL},
        {"before 1601", -11644473601LL, 0},
        {"far future", 0x7FFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFULL},
    };
    // tmpfs holds any 64-bit time; disk file systems hold a narrower range.
    const std::string path = "/dev/shm/kestrel-filetime-" + std::to_string(getpid());
    FsTest::WriteFile(path, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
        if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
            ADD_FAILURE() << "cannot set the time on " << path;
            continue;
        }
        HANDLE file = Open(path, FILE_READ_ATTRIBUTES);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION information{};
        EXPECT_TRUE(GetFileInformationByHandle(file, &information));
        CloseHandle(file);
        const FILETIME& written = information.ftLastWriteTime;
        EXPECT_EQ((std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime, c.ticks);
    }
    unlink(path.c_str());
}

}  // namespace
