// File ids, change stamps, volumes and the native route, checked against what stat and the
// Linux mount table say about the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "engine/support/FileSystemHelper.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "tests/platform/fs/FsTestSupport.h"

using FsTest::W;
using TQ::FileSystemHelper;

namespace {

class FileSystemHelperIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ok());
        mkdir((dir / "cats").c_str(), 0755);
        FsTest::WriteFile(dir / "cats/one.cat", "catalog bytes");
    }
    FileSystemHelper& helper = FileSystemHelper::Instance();
    FsTest::TempDir dir;
};

TEST_F(FileSystemHelperIdentityTest, CatalogIdentityComesFromTheFileSystem)
{
    const std::u16string path = W(dir / "cats/one.cat");
    Platform::HANDLE file =
        FileSystemHelper::OpenFile(path.c_str(), Platform::SYNCHRONIZE | Platform::FILE_READ_ATTRIBUTES);
    ASSERT_NE(file, nullptr);
    std::uint64_t fileId = 0, usn = 0;
    ASSERT_TRUE(helper.GetFileId(file, fileId).IsOk());
    EXPECT_EQ(fileId, FsTest::InodeOf(dir / "cats/one.cat"));
    ASSERT_TRUE(FileSystemHelper::GetFileUsn(path.c_str(), file, usn).IsOk());
    EXPECT_EQ(usn, static_cast<std::uint64_t>(FsTest::ChangeTimeNs(dir / "cats/one.cat")));
    std::uint64_t withoutPath = 0;
    ASSERT_TRUE(FileSystemHelper::GetFileUsn(nullptr, file, withoutPath).IsOk());
    EXPECT_EQ(withoutPath, usn);
    Platform::CloseHandle(file);

    // The journal of the directory's volume is the same whichever path reaches it.
    std::uint64_t journal = 0, again = 0;
    Platform::HANDLE volume = helper.OpenVolume(W(dir / "cats").c_str());
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(FileSystemHelper::GetUsnJournalId(volume, journal).IsOk());
    Platform::CloseHandle(volume);
    CX::WString volumeName;
    ASSERT_TRUE(FileSystemHelper::GetVolumeName(W(dir / "cats").c_str(), volumeName).IsOk());
    volumeName += u"ignored\\after\\the\\brace";
    volume = helper.OpenVolume(volumeName.c_str());
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(FileSystemHelper::GetUsnJournalId(volume, again).IsOk());
    Platform::CloseHandle(volume);
    EXPECT_EQ(journal, again);

    EXPECT_EQ(helper.OpenVolume(u"relative\\dir"), nullptr);
    EXPECT_EQ(helper.OpenVolume(u"\\Device\\HarddiskVolume2\\Windows"), nullptr);
}

TEST_F(FileSystemHelperIdentityTest, CatalogOpenedBelowItsFolderHasTheSameIdentity)
{
    constexpr Platform::DWORD kAccess = Platform::SYNCHRONIZE | Platform::FILE_READ_ATTRIBUTES;
    const std::u16string path = W(dir / "cats/one.cat");
    auto identity = [&](Platform::HANDLE file) {
        std::uint64_t fileId = 0, usn = 0;
        EXPECT_TRUE(FileSystemHelper::GetFileIdAndUsn(path.c_str(), file, fileId, usn).IsOk());
        Platform::CloseHandle(file);
        return std::pair{fileId, usn};
    };
    Platform::HANDLE folder = FileSystemHelper::OpenDirectory(W(dir / "cats").c_str());
    ASSERT_NE(folder, nullptr);
    Platform::HANDLE below = helper.OpenBelow(folder, u"one.cat", kAccess);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(identity(below), identity(FileSystemHelper::OpenFile(path.c_str(), kAccess)));

    // Neither a folder nor a missing name opens; nothing opens without the native entry points.
    mkdir((dir / "cats/sub.cat").c_str(), 0755);
    EXPECT_EQ(helper.OpenBelow(folder, u"sub.cat", kAccess), nullptr);
    EXPECT_EQ(helper.OpenBelow(folder, u"two.cat", kAccess), nullptr);
    FileSystemHelper unbound{FileSystemHelper::EntryPoints{}};
    EXPECT_FALSE(unbound.CanOpenBelow());
    EXPECT_EQ(unbound.OpenBelow(folder, u"one.cat", kAccess), nullptr);
    Platform::CloseHandle(folder);
}

TEST_F(FileSystemHelperIdentityTest, UsnFollowsRewrites)
{
    const std::string native = dir / "cats/one.cat";
    const std::u16string path = W(native);
    auto usnNow = [&] {
        Platform::HANDLE file =
            FileSystemHelper::OpenFile(path.c_str(), Platform::SYNCHRONIZE | Platform::FILE_READ_ATTRIBUTES);
        std::uint64_t usn = 0;
        EXPECT_TRUE(FileSystemHelper::GetFileUsn(path.c_str(), file, usn).IsOk());
        Platform::CloseHandle(file);
        return usn;
    };
    std::uint64_t before = usnNow();
    long long ctime = FsTest::ChangeTimeNs(native);
    // The change time moves with the kernel clock's tick; rewrite until it has.
    for (int i = 0; i < 400 && FsTest::ChangeTimeNs(native) == ctime; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        FsTest::WriteFile(native, "catalog bytes, version 2");
    }
    EXPECT_NE(usnNow(), before);
}

TEST_F(FileSystemHelperIdentityTest, OpenFileForReadPicksTheRoute)
{
    Platform::HANDLE file = helper.OpenFileForRead(W(dir / "cats/one.cat").c_str());
    ASSERT_NE(file, nullptr);
    char bytes[32];
    Platform::DWORD got = 0;
    EXPECT_TRUE(Platform::ReadFile(file, bytes, sizeof(bytes), &got, nullptr));
    EXPECT_EQ(std::string(bytes, got), "catalog bytes");
    Platform::CloseHandle(file);

    EXPECT_EQ(helper.OpenFileForRead(W(dir / "cats/missing.cat").c_str()), nullptr);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_FILE_NOT_FOUND);
    // The device prefix in any case goes the native way, where it names nothing.
    EXPECT_EQ(helper.OpenFileForRead(u"\\device\\HarddiskVolume3\\cats\\one.cat"), nullptr);
    // The native route opens absolute paths; directories are refused as files.
    Platform::HANDLE native = helper.OpenNative(W(dir / "cats/one.cat").c_str(), 100);
    EXPECT_NE(native, nullptr);
    Platform::CloseHandle(native);
    EXPECT_EQ(helper.OpenNative(W(dir / "cats").c_str(), 100), nullptr);
}

}  // namespace
