#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Native.h"
#include "platform/System.h"
#include "platform/Volumes.h"
#include "tests/platform/fs/FsTestSupport.h"

using namespace Platform;
using FsTest::N;
using FsTest::W;

namespace {

std::u16string VolumePath(const std::string& path)
{
    std::vector<char16_t> buffer(4096);
    if (!GetVolumePathNameW(W(path).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()))) return u"";
    return buffer.data();
}

std::u16string VolumeNameOf(const std::u16string& mountPoint)
{
    char16_t buffer[64] = {};
    if (!GetVolumeNameForVolumeMountPointW(mountPoint.c_str(), buffer, 64)) return u"";
    return buffer;
}

HANDLE Open(const std::string& path, DWORD access = GENERIC_READ, DWORD flags = 0)
{
    return CreateFileW(W(path).c_str(), access, 7, nullptr, OPEN_EXISTING, flags, nullptr);
}

ULONGLONG JournalId(HANDLE h)
{
    USN_JOURNAL_DATA_V0 data{};
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(h, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &data, sizeof(data), &returned, nullptr));
    EXPECT_EQ(returned, sizeof(data));
    return data.UsnJournalID;
}

LONGLONG Usn(HANDLE h)
{
    std::vector<unsigned char> buffer(512);
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(h, FSCTL_READ_FILE_USN_DATA, nullptr, 0, buffer.data(),
                                static_cast<DWORD>(buffer.size()), &returned, nullptr));
    LONGLONG usn;
    std::memcpy(&usn, buffer.data() + 24, sizeof(usn));
    return usn;
}

class VolumesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ok());
        mkdir((dir / "a").c_str(), 0755);
        mkdir((dir / "a/b").c_str(), 0755);
        FsTest::WriteFile(dir / "a/b/file.cat", "content");
    }
    FsTest::TempDir dir;
};

TEST_F(VolumesTest, VolumePathIsTheMountPointOfTheHoldingFileSystem)
{
    std::u16string mount = VolumePath(dir / "a/b/file.cat");
    ASSERT_FALSE(mount.empty());
    EXPECT_EQ(mount.back(), u'/');
    EXPECT_EQ(N(mount).compare(0, mount.size() - 1, dir.Path(), 0, mount.size() - 1), 0)
        << N(mount) << " is not above " << dir.Path();
    // Components that do not exist belong to their closest existing ancestor; ".." is lexical.
    EXPECT_EQ(VolumePath(dir / "a/not/there/yet"), mount);
    EXPECT_EQ(VolumePath(dir / "a/b/../b/./file.cat"), mount);
    EXPECT_EQ(VolumePath("/"), u"/");
    EXPECT_EQ(VolumePath("/proc/self/status"), u"/proc/");
}

TEST_F(VolumesTest, VolumePathRejectsWhatHasNoRoot)
{
    char16_t buffer[260];
    for (const char16_t* path : {u"relative/x", u"C:\\Windows", u"\\\\server\\share\\x", u"\\??\\C:\\x",
                                 u"\\Device\\HarddiskVolume1\\x", u""}) {
        SCOPED_TRACE(N(path));
        EXPECT_FALSE(GetVolumePathNameW(path, buffer, 260));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    }
    EXPECT_FALSE(GetVolumePathNameW(W(dir / "a").c_str(), buffer, 1));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(VolumesTest, VolumeNameIsStableAndSharedByOneFileSystem)
{
    std::u16string mount = VolumePath(dir / "a/b/file.cat");
    std::u16string name = VolumeNameOf(mount);
    ASSERT_EQ(name.size(), 49u) << N(name);
    EXPECT_EQ(name.substr(0, 11), u"\\\\?\\Volume{");
    EXPECT_EQ(name.substr(47), u"}\\");
    EXPECT_EQ(VolumeNameOf(W(dir / "a/")), name);
    EXPECT_EQ(VolumeNameOf(W(dir.Path() + "\\a\\b\\")), name);
    EXPECT_EQ(VolumeNameOf(mount), name);
    EXPECT_NE(VolumeNameOf(u"/proc/"), name);

    char16_t small[49];
    EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(mount.c_str(), small, 49));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(W(dir / "a").c_str(), small, 49));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(VolumeNameOf(W(dir / "missing/")), u"");
}

TEST_F(VolumesTest, VolumeGuidPathOpensTheVolume)
{
    std::u16string name = VolumeNameOf(VolumePath(dir / "a"));
    ASSERT_FALSE(name.empty());
    std::u16string bare = name.substr(0, name.size() - 1);
    HANDLE volume =
        CreateFileW(bare.c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE file = Open(dir / "a/b/file.cat");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(JournalId(volume), JournalId(file));
    CloseHandle(volume);
    CloseHandle(file);

    EXPECT_EQ(CreateFileW(u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}", GENERIC_READ, 7, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(VolumesTest, UsnRecordCarriesInodeAndChangeTime)
{
    std::string path = dir / "a/b/file.cat";
    HANDLE h = Open(path, SYNCHRONIZE | FILE_READ_ATTRIBUTES);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<unsigned char> buffer(512, 0xCC);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(h, FSCTL_READ_FILE_USN_DATA, nullptr, 0, buffer.data(), 512, &returned, nullptr));
    USN_RECORD_V2 record;
    std::memcpy(&record, buffer.data(), offsetof(USN_RECORD_V2, FileName));
    EXPECT_EQ(returned, record.RecordLength);
    EXPECT_EQ(record.RecordLength % 8, 0u);
    EXPECT_EQ(record.MajorVersion, 2);
    EXPECT_EQ(record.FileReferenceNumber, FsTest::InodeOf(path));
    EXPECT_EQ(record.ParentFileReferenceNumber, FsTest::InodeOf(dir / "a/b"));
    EXPECT_EQ(record.Usn, FsTest::ChangeTimeNs(path));
    ASSERT_EQ(record.FileNameLength, 16);
    std::u16string name(reinterpret_cast<const char16_t*>(buffer.data() + record.FileNameOffset), 8);
    EXPECT_EQ(name, u"file.cat");
    EXPECT_EQ(buffer[record.RecordLength], 0xCC) << "wrote past the record";

    // A buffer that cannot hold the whole record is refused, not overrun.
    std::vector<unsigned char> small(record.RecordLength - 1, 0xCC);
    EXPECT_FALSE(DeviceIoControl(h, FSCTL_READ_FILE_USN_DATA, nullptr, 0, small.data(),
                                 static_cast<DWORD>(small.size()), &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, 0u);
    USN_JOURNAL_DATA_V0 journal;
    EXPECT_FALSE(DeviceIoControl(h, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &journal, 40, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_FALSE(DeviceIoControl(h, 0x00090000, nullptr, 0, &journal, sizeof(journal), &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(h);
    EXPECT_FALSE(
        DeviceIoControl(h, FSCTL_QUERY_USN_JOURNAL, nullptr, 0, &journal, sizeof(journal), &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(VolumesTest, UsnChangesWhenTheFileChanges)
{
    std::string path = dir / "a/b/file.cat";
    auto usnNow = [&] {
        HANDLE h = Open(path, SYNCHRONIZE | FILE_READ_ATTRIBUTES);
        LONGLONG usn = Usn(h);
        CloseHandle(h);
        return usn;
    };
    // The change time has the kernel clock's granularity: change until it moves.
    auto changeUntilMoved = [&](auto change) {
        long long before = FsTest::ChangeTimeNs(path);
        for (int i = 0; i < 400 && FsTest::ChangeTimeNs(path) == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            change();
        }
    };
    LONGLONG original = usnNow();
    changeUntilMoved([&] { FsTest::WriteFile(path, "rewritten"); });
    LONGLONG rewritten = usnNow();
    EXPECT_NE(rewritten, original);
    EXPECT_EQ(rewritten, FsTest::ChangeTimeNs(path));
    changeUntilMoved([&] {
        chmod(path.c_str(), 0640);
        chmod(path.c_str(), 0644);
    });
    EXPECT_NE(usnNow(), rewritten);

    // A handle kept open sees changes made after its first query, and after its open.
    HANDLE queried = Open(path, SYNCHRONIZE | FILE_READ_ATTRIBUTES);
    HANDLE unqueried = Open(path, SYNCHRONIZE | FILE_READ_ATTRIBUTES);
    const LONGLONG before = Usn(queried);
    changeUntilMoved([&] { FsTest::WriteFile(path, "changed while open"); });
    EXPECT_NE(Usn(queried), before);
    EXPECT_EQ(Usn(queried), FsTest::ChangeTimeNs(path));
    EXPECT_EQ(Usn(unqueried), FsTest::ChangeTimeNs(path));
    CloseHandle(queried);
    CloseHandle(unqueried);
}

TEST_F(VolumesTest, NativeEntryPointsOfTheSystemModule)
{
    HMODULE ntdll = GetModuleHandleW(u"NTDLL.DLL");
    ASSERT_NE(ntdll, nullptr);
    for (const char* present : {"RtlInitUnicodeString", "NtOpenFile", "NtQueryInformationFile"})
        EXPECT_NE(GetProcAddress(ntdll, present), nullptr) << present;
    for (const char* absent :
         {"NtQueryEaFile", "NtGetCachedSigningLevel", "NtMapViewOfSection", "NtUnmapViewOfSection", "ntopenfile"}) {
        EXPECT_EQ(GetProcAddress(ntdll, absent), nullptr) << absent;
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    EXPECT_EQ(GetProcAddress(ntdll, reinterpret_cast<const char*>(12)), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(VolumesTest, NtOpenFileOpensAbsolutePathsOnly)
{
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    auto init = reinterpret_cast<RtlInitUnicodeStringFn>(GetProcAddress(ntdll, "RtlInitUnicodeString"));
    auto open = reinterpret_cast<NtOpenFileFn>(GetProcAddress(ntdll, "NtOpenFile"));
    auto query = reinterpret_cast<NtQueryInformationFileFn>(GetProcAddress(ntdll, "NtQueryInformationFile"));
    ASSERT_TRUE(init && open && query);

    auto openNative = [&](const std::u16string& path, ULONG options, NTSTATUS* status) {
        UNICODE_STRING name;
        init(&name, path.c_str());
        OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
        IO_STATUS_BLOCK io{};
        HANDLE h = reinterpret_cast<HANDLE>(1);
        *status = open(&h, SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_READ_DATA, &attributes, &io, 7, options);
        return h;
    };
    std::string path = dir / "a/b/file.cat";
    NTSTATUS status;
    HANDLE h =
        openNative(W(path), FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    ASSERT_NE(h, nullptr);
    FILE_INTERNAL_INFORMATION info{};
    IO_STATUS_BLOCK io{};
    EXPECT_EQ(query(h, &io, &info, sizeof(info), FileInternalInformation), STATUS_SUCCESS);
    EXPECT_EQ(static_cast<unsigned long long>(info.IndexNumber.QuadPart), FsTest::InodeOf(path));
    EXPECT_EQ(query(h, &io, &info, 4, FileInternalInformation), STATUS_INFO_LENGTH_MISMATCH);
    char data[7];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, data, 7, &got, nullptr));
    EXPECT_EQ(std::string(data, got), "content");
    CloseHandle(h);
    EXPECT_EQ(query(h, &io, &info, sizeof(info), FileInternalInformation), STATUS_INVALID_HANDLE);

    // A mount point opens as a handle the journal query accepts.
    HANDLE volume = openNative(VolumePath(path), FILE_SYNCHRONOUS_IO_NONALERT, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    EXPECT_NE(JournalId(volume), 0u);
    CloseHandle(volume);

    struct Case {
        std::u16string path;
        ULONG options;
        NTSTATUS status;
    };
    const std::vector<Case> failures = {
        {u"\\Device\\HarddiskVolume3\\Windows\\notepad.exe", 0, STATUS_OBJECT_PATH_NOT_FOUND},
        {u"\\??\\C:", 0, STATUS_OBJECT_NAME_NOT_FOUND},
        {u"relative\\file", 0, STATUS_OBJECT_PATH_SYNTAX_BAD},
        {W(dir / "a/missing"), 0, STATUS_OBJECT_NAME_NOT_FOUND},
        {W(dir / "a/b"), FILE_NON_DIRECTORY_FILE, STATUS_FILE_IS_A_DIRECTORY},
        {W(path), FILE_DIRECTORY_FILE, STATUS_NOT_A_DIRECTORY},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(N(c.path));
        HANDLE none = openNative(c.path, c.options, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(VolumesTest, NtOpenFileOpensNamesBelowADirectoryHandle)
{
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    auto init = reinterpret_cast<RtlInitUnicodeStringFn>(GetProcAddress(ntdll, "RtlInitUnicodeString"));
    auto open = reinterpret_cast<NtOpenFileFn>(GetProcAddress(ntdll, "NtOpenFile"));
    ASSERT_TRUE(init && open);
    auto openBelow = [&](HANDLE root, const std::u16string& path, ULONG options, NTSTATUS* status) {
        UNICODE_STRING name;
        init(&name, path.c_str());
        OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), root, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
        IO_STATUS_BLOCK io{};
        HANDLE h = reinterpret_cast<HANDLE>(1);
        *status = open(&h, SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, 7, options);
        return h;
    };
    auto record = [](HANDLE h) {
        std::vector<unsigned char> buffer(512);
        DWORD returned = 0;
        EXPECT_TRUE(DeviceIoControl(h, FSCTL_READ_FILE_USN_DATA, nullptr, 0, buffer.data(), 512, &returned, nullptr));
        USN_RECORD_V2 out;
        std::memcpy(&out, buffer.data(), offsetof(USN_RECORD_V2, FileName));
        std::u16string name(out.FileNameLength / 2, u'\0');
        std::memcpy(name.data(), buffer.data() + out.FileNameOffset, out.FileNameLength);
        return std::make_pair(out, name);
    };
    const std::string path = dir / "a/b/file.cat";
    HANDLE a = Open(dir / "a", SYNCHRONIZE | FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    HANDLE b = Open(dir / "a/b", SYNCHRONIZE | FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);

    // The change record is the one the whole path gives: the file, its folder, its change time.
    NTSTATUS status;
    for (auto [root, name] : {std::pair{b, u"file.cat"}, std::pair{a, u"b\\file.cat"}}) {
        SCOPED_TRACE(N(name));
        HANDLE h = openBelow(root, name, FILE_NON_DIRECTORY_FILE, &status);
        ASSERT_EQ(status, STATUS_SUCCESS);
        auto [below, belowName] = record(h);
        HANDLE whole = Open(path, SYNCHRONIZE | FILE_READ_ATTRIBUTES);
        auto [expected, expectedName] = record(whole);
        EXPECT_EQ(below.FileReferenceNumber, FsTest::InodeOf(path));
        EXPECT_EQ(below.ParentFileReferenceNumber, FsTest::InodeOf(dir / "a/b"));
        EXPECT_EQ(below.ParentFileReferenceNumber, expected.ParentFileReferenceNumber);
        EXPECT_EQ(below.Usn, expected.Usn);
        EXPECT_EQ(belowName, u"file.cat");
        EXPECT_EQ(JournalId(h), JournalId(whole));
        CloseHandle(h);
        CloseHandle(whole);
    }

    // The handle holds its folder: renamed meanwhile, the folder still serves its names.
    const unsigned long long folder = FsTest::InodeOf(dir / "a/b");
    ASSERT_EQ(rename((dir / "a/b").c_str(), (dir / "a/moved").c_str()), 0);
    HANDLE moved = openBelow(b, u"file.cat", FILE_NON_DIRECTORY_FILE, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(record(moved).first.ParentFileReferenceNumber, folder);
    CloseHandle(moved);

    HANDLE file = Open(dir / "a/moved/file.cat", SYNCHRONIZE | FILE_READ_ATTRIBUTES);
    struct Case {
        HANDLE root;
        std::u16string name;
        ULONG options;
        NTSTATUS status;
    };
    const std::vector<Case> failures = {
        {b, u"missing.cat", 0, STATUS_OBJECT_NAME_NOT_FOUND},
        {a, u"none/file.cat", 0, STATUS_OBJECT_PATH_NOT_FOUND},
        {a, u"moved", FILE_NON_DIRECTORY_FILE, STATUS_FILE_IS_A_DIRECTORY},
        {b, u"..\\moved\\file.cat", 0, STATUS_OBJECT_NAME_INVALID},
        {b, u"./file.cat", 0, STATUS_OBJECT_NAME_INVALID},
        {b, u"\\file.cat", 0, STATUS_OBJECT_NAME_INVALID},
        {b, u"", 0, STATUS_OBJECT_NAME_INVALID},
        {file, u"file.cat", 0, STATUS_INVALID_PARAMETER},
        {reinterpret_cast<HANDLE>(0x7777), u"file.cat", 0, STATUS_INVALID_HANDLE},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(N(c.name));
        EXPECT_EQ(openBelow(c.root, c.name, c.options, &status), nullptr);
        EXPECT_EQ(status, c.status);
    }
    CloseHandle(file);
    CloseHandle(a);
    CloseHandle(b);
}

TEST(SystemDirectory, IsTheDirectoryOfTheExecutable)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string expected(exe, n);
    expected.resize(expected.rfind('/'));

    char16_t buffer[4096];
    UINT length = GetSystemDirectoryW(buffer, 4096);
    ASSERT_EQ(length, W(expected).size());
    EXPECT_EQ(N(buffer), expected);
    EXPECT_EQ(GetSystemDirectoryW(buffer, length), length + 1);
    EXPECT_EQ(GetSystemDirectoryW(nullptr, 0), length + 1);
}

}  // namespace
