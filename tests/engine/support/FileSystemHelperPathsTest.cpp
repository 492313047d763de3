#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cx/StatusCode.h"
#include "engine/support/FileSystemHelper.h"
#include "engine/support/PathText.h"
#include "tests/platform/fs/FsTestSupport.h"

using TQ::FileSystemHelper;

namespace {

std::string Text(const CX::WString& text) { return FsTest::N(std::u16string(text.begin(), text.end())); }

TEST(PathTextExtractGuid, FindsTheFirstBracedGuid)
{
    struct Case {
        std::u16string text;
        std::uint32_t code;
        std::string result;  // the GUID, or the message
    };
    const std::vector<Case> cases = {
        {u"\\\\?\\Volume{0b6e2c1a-1d2f-4a5b-8c9d-0e1f2a3b4c5d}\\", 0, "{0b6e2c1a-1d2f-4a5b-8c9d-0e1f2a3b4c5d}"},
        {u"x{F750E6C3-38EE-11D1-85E5-00C04FC295EE}y{00000000-0000-0000-0000-000000000000}", 0,
         "{F750E6C3-38EE-11D1-85E5-00C04FC295EE}"},
        {u"{123}", CX::StatusCode::InvalidArgument, "Invalid size"},
        {u"{F750E6C3-38EE-11D1-85E5-00C04FC295EEE}", CX::StatusCode::InvalidArgument, "Invalid size"},
        {u"no braces", CX::StatusCode::InvalidArgument, "'{' not found"},
        {u"}{F750E6C3-38EE-11D1-85E5-00C04FC295EE", CX::StatusCode::InvalidArgument, "'}' not found"},
        {u"", CX::StatusCode::InvalidArgument, "'{' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FsTest::N(c.text));
        CX::WString guid = u"unchanged";
        CX::Status status = PathText::ExtractGuid(c.text, guid);
        EXPECT_EQ(status.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(Text(guid), c.result);
        } else {
            EXPECT_STREQ(status.message, c.result.c_str());
            EXPECT_EQ(Text(guid), "unchanged");
        }
    }
}

TEST(FileSystemHelperGetDrivePath, ReducesEachPathForm)
{
    struct Case {
        std::u16string path;
        std::string drive;  // empty: no drive
    };
    const std::vector<Case> cases = {
        {u"C:\\Windows\\System32\\CatRoot\\", "\\??\\C:"},
        {u"c:", "\\??\\c:"},
        {u"\\\\?\\C:\\Windows", "\\??\\C:"},
        {u"\\\\.\\d:\\x", "\\??\\d:"},
        {u"\\??\\E:\\x", "\\??\\E:"},
        {u"\\Device\\HarddiskVolume3\\Windows\\notepad.exe", "\\Device\\HarddiskVolume3"},
        {u"\\device\\Mup", "\\device\\Mup"},
        {u"\\Device\\", "\\Device\\"},
        {u"x\\y", ""},
        {u"\\\\server\\share\\cats", ""},
        {u"\\\\?\\Volume{0b6e2c1a-1d2f-4a5b-8c9d-0e1f2a3b4c5d}\\x", ""},
        {u"1:\\x", ""},
        {u"\\??\\", ""},
        {u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FsTest::N(c.path));
        CX::WString drive;
        CX::Status status = FileSystemHelper::GetDrivePath(c.path.c_str(), drive);
        if (c.drive.empty()) {
            EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
            EXPECT_EQ(std::string(status.message), "Failed to get drive from '" + FsTest::N(c.path) + "'");
        } else {
            EXPECT_TRUE(status.IsOk()) << status.message;
            EXPECT_EQ(Text(drive), c.drive);
        }
    }
}

TEST(FileSystemHelperGetDrivePath, RootedPathReducesToItsMountPoint)
{
    FsTest::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    CX::WString drive;
    ASSERT_TRUE(FileSystemHelper::GetDrivePath(FsTest::W(dir / "CatRoot/").c_str(), drive).IsOk());
    std::string mount = Text(drive);
    ASSERT_FALSE(mount.empty());
    EXPECT_EQ(mount.back(), '/');
    EXPECT_EQ(dir.Path().compare(0, mount.size() - 1, mount, 0, mount.size() - 1), 0);
    ASSERT_TRUE(FileSystemHelper::GetDrivePath(u"/", drive).IsOk());
    EXPECT_EQ(Text(drive), "/");
}

TEST(FileSystemHelperGetVolumeName, SameNameForPathsOfOneFileSystem)
{
    FsTest::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    mkdir((dir / "cats").c_str(), 0755);
    CX::WString first, second;
    ASSERT_TRUE(FileSystemHelper::GetVolumeName(FsTest::W(dir / "cats").c_str(), first).IsOk());
    ASSERT_TRUE(FileSystemHelper::GetVolumeName(FsTest::W(dir / "not/yet/there").c_str(), second).IsOk());
    EXPECT_EQ(first, second);
    EXPECT_EQ(Text(first).substr(0, 11), "\\\\?\\Volume{");
    CX::WString guid;
    EXPECT_TRUE(PathText::ExtractGuid(first, guid).IsOk());

    CX::Status relative = FileSystemHelper::GetVolumeName(u"x\\y", first);
    EXPECT_EQ(relative.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(relative.message, "Failed to get drive from 'x\\y'");
    // Drive letters name nothing here: the volume call itself fails.
    CX::Status letter = FileSystemHelper::GetVolumeName(u"C:\\Windows\\System32\\CatRoot\\", first);
    EXPECT_EQ(letter.code, CX::StatusCode::SystemCallFailed);
    EXPECT_EQ(std::string(letter.message).rfind("GetVolumeNameForVolumeMountPoint failed with error code ", 0), 0u)
        << letter.message;
}

}  // namespace
