#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cx/StatusCode.h"
#include "cx/log/IOutput.h"
#include "cx/log/Logger.h"
#include "cx/str/UtfConvert.h"
#include "engine/support/FileSystemHelper.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "tests/engine/db/DBTestSupport.h"
#include "tests/fixtures/PeBuilder.h"

using TQ::FileSystemHelper;

namespace {

std::u16string W(const std::string& text)
{
    CX::WString wide;
    EXPECT_TRUE(CX::Str::Utf8ToWide(text, wide).IsOk());
    return std::u16string(wide.begin(), wide.end());
}

std::string Text(const CX::WString& text) { return DBTest::Narrow(std::u16string_view(text.data(), text.size())); }

class FileSystemHelperTest : public ::testing::Test {
protected:
    std::string Write(const char* name, const Fixtures::Bytes& bytes)
    {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    FileSystemHelper& helper = FileSystemHelper::Instance();
    DBTest::TempDir dir;
};

TEST_F(FileSystemHelperTest, JournalAndUsnFailuresCarryTheLastError)
{
    std::uint64_t value = 0;
    Platform::HANDLE bogus = reinterpret_cast<Platform::HANDLE>(0x1234);
    CX::Status journal = FileSystemHelper::GetUsnJournalId(bogus, value);
    EXPECT_EQ(journal.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(journal.message, "FSCTL_QUERY_USN_JOURNAL failed with error code 6");
    CX::Status usn = FileSystemHelper::GetFileUsn(u"x", bogus, value);
    EXPECT_EQ(usn.code, CX::StatusCode::SystemCallFailed);
    EXPECT_STREQ(usn.message, "FSCTL_READ_FILE_USN_DATA failed with error code 6");
    CX::Status id = helper.GetFileId(bogus, value);
    EXPECT_EQ(id.code, CX::StatusCode::SystemCallFailed);
    EXPECT_EQ(std::string(id.message),
              "NtQueryInformationFile failed with error code " + std::to_string(static_cast<std::int32_t>(0xC0000008)));
}

TEST_F(FileSystemHelperTest, VersionInfoFromAnImage)
{
    Fixtures::PeOptions options;
    options.version = Fixtures::VersionResource{};
    options.version->fileVersion = {10, 0, 19041, 7};
    options.version->productVersion = {4, 5, 6, 8};
    options.version->strings = {
        {u"CompanyName", u"Contoso Ltd"}, {u"FileDescription", u"Widget Tool"}, {u"ProductName", u"Widget"}};
    Fixtures::Bytes pe = Fixtures::BuildPe(options);
    Write("app.exe", pe);

    TQ::VersionInfo info;
    ASSERT_TRUE(FileSystemHelper::GetVersionInfo(W(dir.File("app.exe")).c_str(), info).IsOk());
    // The least significant word's halves come low word first.
    EXPECT_EQ(info.fileVersion, (std::array<std::uint16_t, 4>{10, 0, 7, 19041}));
    EXPECT_EQ(info.productVersion, (std::array<std::uint16_t, 4>{4, 5, 8, 6}));
    EXPECT_EQ(Text(info.companyName), "Contoso Ltd");
    EXPECT_EQ(Text(info.fileDescription), "Widget Tool");
    EXPECT_EQ(Text(info.productName), "Widget");

    // A translation that names no table: the user-interface language with the same code page
    // is tried last and finds the en-US table.
    const std::u16string key = u"Translation";
    auto at = std::search(pe.begin(), pe.end(), reinterpret_cast<const std::uint8_t*>(key.data()),
                          reinterpret_cast<const std::uint8_t*>(key.data() + key.size()));
    ASSERT_NE(at, pe.end());
    std::size_t value = (static_cast<std::size_t>(at - pe.begin()) + 2 * key.size() + 2 + 3) & ~std::size_t{3};
    pe[value] = 0x07;  // language 0x0407
    Write("german.exe", pe);
    ASSERT_TRUE(FileSystemHelper::GetVersionInfo(W(dir.File("german.exe")).c_str(), info).IsOk());
    EXPECT_EQ(Text(info.companyName), "Contoso Ltd");
}

// Offset in an image of the first occurrence of a UTF-16 key of its version resource.
std::size_t KeyOffset(const Fixtures::Bytes& pe, const std::u16string& key)
{
    auto at = std::search(pe.begin(), pe.end(), reinterpret_cast<const std::uint8_t*>(key.data()),
                          reinterpret_cast<const std::uint8_t*>(key.data() + key.size()));
    EXPECT_NE(at, pe.end());
    return static_cast<std::size_t>(at - pe.begin());
}

TEST_F(FileSystemHelperTest, StringsFallBackToTheLanguagesOwnCodePage)
{
    // The string table is keyed 040904E4 (en-US, 1252); the translation names 0407 / 04B0.
    Fixtures::PeOptions options;
    options.version = Fixtures::VersionResource{};
    options.version->codePage = 1252;
    options.version->strings = {{u"CompanyName", u"Contoso Ltd"}};
    Fixtures::Bytes pe = Fixtures::BuildPe(options);
    std::size_t value = (KeyOffset(pe, u"Translation") + 2 * 11 + 2 + 3) & ~std::size_t{3};
    pe[value] = 0x07;
    pe[value + 2] = 0xB0;
    Write("german.exe", pe);

    TQ::VersionInfo info;
    ASSERT_TRUE(FileSystemHelper::GetVersionInfo(W(dir.File("german.exe")).c_str(), info).IsOk());
    EXPECT_EQ(Text(info.companyName), "Contoso Ltd");
}

TEST_F(FileSystemHelperTest, VersionQueryFailuresNameTheirQuery)
{
    Fixtures::PeOptions options;
    options.version = Fixtures::VersionResource{};
    const Fixtures::Bytes pe = Fixtures::BuildPe(options);

    Fixtures::Bytes noTranslation = pe;
    noTranslation[KeyOffset(pe, u"VarFileInfo")] = 'W';
    // A root whose fixed part is shorter than its structure.
    Fixtures::Bytes shortRoot = pe;
    std::size_t valueLength = KeyOffset(pe, u"VS_VERSION_INFO") - 4;
    shortRoot[valueLength] = 8;
    shortRoot[valueLength + 1] = 0;

    struct Case {
        const char* name;
        const Fixtures::Bytes& bytes;
        const char* query;
    };
    for (const Case& c : {Case{"root.exe", shortRoot, "(\\)"},
                          Case{"translation.exe", noTranslation, "(\\VarFileInfo\\Translation)"}}) {
        const std::string path = Write(c.name, c.bytes);
        TQ::VersionInfo info;
        CX::Status status = FileSystemHelper::GetVersionInfo(W(path).c_str(), info);
        EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
        EXPECT_EQ(
            std::string(status.message).rfind("VerQueryValueW failed on " + path + " " + c.query + " with error ", 0),
            0u)
            << status.message;
    }
}

TEST_F(FileSystemHelperTest, VersionInfoWithoutAResource)
{
    Fixtures::Bytes pe = Fixtures::BuildPe();
    Write("plain.exe", pe);
    TQ::VersionInfo info;
    info.fileVersion = {1, 2, 3, 4};
    info.companyName = u"stale";
    ASSERT_TRUE(FileSystemHelper::GetVersionInfo(W(dir.File("plain.exe")).c_str(), info).IsOk());
    EXPECT_EQ(info.fileVersion, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(info.companyName.empty());

    const std::string missing = dir.File("missing.exe");
    CX::Status status = FileSystemHelper::GetVersionInfo(W(missing).c_str(), info);
    EXPECT_EQ(status.code, CX::StatusCode::SystemCallFailed);
    EXPECT_EQ(std::string(status.message), "GetFileVersionInfoSizeExW failed on " + missing + " with error 2");
}

// Entry points that stand in for the kernel's signing cache, which this platform does not have; in
// the native calling convention, as the entry points they replace.
struct FakeKernel {
    static inline Platform::NTSTATUS levelStatus = 0;
    static inline Platform::NTSTATUS eaStatus = 0;
    static inline Platform::USHORT eaValueLength = 0;
    static inline std::string requestedName;
    static inline Platform::ULONG requestedLength = 0;

    static Platform::NTSTATUS PLATFORM_NTAPI GetCachedSigningLevel(Platform::HANDLE, Platform::ULONG* flags,
                                                                   Platform::SE_SIGNING_LEVEL* level,
                                                                   Platform::UCHAR* thumbprint, Platform::ULONG*,
                                                                   Platform::ULONG*)
    {
        EXPECT_EQ(*flags, 0u);
        EXPECT_EQ(*level, 0);
        EXPECT_EQ(thumbprint, nullptr);
        *level = 12;
        return levelStatus;
    }
    static Platform::NTSTATUS PLATFORM_NTAPI QueryEaFile(Platform::HANDLE, Platform::IO_STATUS_BLOCK*, void* buffer,
                                                         Platform::ULONG length, Platform::BOOLEAN single, void* list,
                                                         Platform::ULONG listLength, Platform::ULONG* index,
                                                         Platform::BOOLEAN restart)
    {
        EXPECT_EQ(length, 256u);
        EXPECT_TRUE(single && restart);
        EXPECT_EQ(index, nullptr);
        const auto* request = static_cast<const unsigned char*>(list);
        requestedName.assign(reinterpret_cast<const char*>(request + 5), request[4]);
        requestedLength = listLength;
        Platform::FILE_FULL_EA_INFORMATION entry{};
        entry.EaValueLength = eaValueLength;
        std::memcpy(buffer, &entry, sizeof(entry));
        return eaStatus;
    }
};

TEST(FileSystemHelperCachedSigning, AbsentEntryPointsGiveNotInitialized)
{
    bool cached = true;
    std::uint32_t level = 99;
    CX::Status status = FileSystemHelper::Instance().GetCachedSigning(nullptr, &cached, &level);
    EXPECT_EQ(status.code, CX::StatusCode::NotInitialized);
    EXPECT_STREQ(status.message, "");
    EXPECT_TRUE(cached);
    EXPECT_EQ(level, 99u);
}

TEST(FileSystemHelperCachedSigning, ReadsLevelAndCacheMarker)
{
    FileSystemHelper::EntryPoints entry;
    entry.ntGetCachedSigningLevel = &FakeKernel::GetCachedSigningLevel;
    entry.ntQueryEaFile = &FakeKernel::QueryEaFile;
    FileSystemHelper helper(entry);
    struct Case {
        Platform::NTSTATUS levelStatus, eaStatus;
        Platform::USHORT valueLength;
        std::uint32_t code, level;
        bool cached;
    };
    const std::vector<Case> cases = {
        {0, 0, 1, 0, 12, true},
        {0, 0, 0, 0, 12, false},
        {-1, 0, 4, 0, 0, true},
        {0, -1, 4, CX::StatusCode::SystemCallFailed, 12, false},
    };
    for (const Case& c : cases) {
        FakeKernel::levelStatus = c.levelStatus;
        FakeKernel::eaStatus = c.eaStatus;
        FakeKernel::eaValueLength = c.valueLength;
        bool cached = !c.cached;
        std::uint32_t level = 77;
        CX::Status status = helper.GetCachedSigning(nullptr, &cached, &level);
        EXPECT_EQ(status.code, c.code);
        EXPECT_STREQ(status.message, "");
        EXPECT_EQ(cached, c.cached);
        EXPECT_EQ(level, c.level);
    }
    EXPECT_EQ(FakeKernel::requestedName, "$Kernel.Purge.ESBCache");
    EXPECT_EQ(FakeKernel::requestedLength, 30u);
    // Either output may be left out.
    FakeKernel::eaStatus = 0;
    EXPECT_TRUE(helper.GetCachedSigning(nullptr, nullptr, nullptr).IsOk());
}

TEST(FileSystemHelperBinding, MissingEntryPointsAreLoggedAndUnbound)
{
    struct Capture : CX::Log::IOutput {
        CX::Status Write(std::uint32_t, const char* channel, const char* line, std::uint32_t length) override
        {
            if (std::string(channel) == "FSHELPER") lines.emplace_back(line, length);
            return CX::Status::Ok();
        }
        std::vector<std::string> lines;
    };
    auto* capture = new Capture;
    auto& logger = CX::Log::Logger::Instance();
    ASSERT_TRUE(logger.AttachOutput(capture, [](CX::Log::IOutput* o) { delete o; }).IsOk());
    FileSystemHelper::EntryPoints entry = FileSystemHelper::Bind();
    const std::vector<std::string> expected = {
        "Error GetProcAddress NtQueryEaFile", "Error GetProcAddress NtGetCachedSigningLevel",
        "Error GetProcAddress NtMapViewOfSection", "Error GetProcAddress NtUnmapViewOfSection"};
    ASSERT_EQ(capture->lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(capture->lines[i].find(expected[i]), std::string::npos) << capture->lines[i];
    EXPECT_TRUE(logger.DetachOutput(capture).IsOk());

    EXPECT_NE(entry.rtlInitUnicodeString, nullptr);
    EXPECT_NE(entry.ntOpenFile, nullptr);
    EXPECT_NE(entry.ntQueryInformationFile, nullptr);
    EXPECT_EQ(entry.ntQueryEaFile, nullptr);
    EXPECT_EQ(entry.ntGetCachedSigningLevel, nullptr);

    // Without the open entry points nothing opens natively.
    FileSystemHelper unbound{FileSystemHelper::EntryPoints{}};
    EXPECT_EQ(unbound.OpenNative(u"/", 32), nullptr);
    std::uint64_t id = 0;
    CX::Status status = unbound.GetFileId(nullptr, id);
    EXPECT_EQ(status.code, CX::StatusCode::NotInitialized);
    EXPECT_STREQ(status.message, "");
}

}  // namespace
