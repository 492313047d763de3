#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Version.h"
#include "platform/linux/fs/VersionData.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/platform/fs/FsTestSupport.h"

using namespace Platform;
using FsTest::W;

namespace {

void WriteBytes(const std::string& path, const Fixtures::Bytes& bytes)
{
    FsTest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<unsigned char> LoadVersionData(const std::string& path)
{
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, W(path).c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> data(size);
    if (size == 0 || !GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, W(path).c_str(), 0, size, data.data())) data.clear();
    return data;
}

std::u16string QueryText(const void* data, const std::u16string& subBlock)
{
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data, subBlock.c_str(), &value, &length)) return u"<none>";
    std::u16string text(static_cast<const char16_t*>(value), length);
    return text.substr(0, text.find(u'\0'));
}

class VersionResourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }
    FsTest::TempDir dir;
};

TEST_F(VersionResourceTest, ReadsFixedInfoTranslationAndStrings)
{
    Fixtures::VersionResource version;
    version.fileVersion = {10, 0, 19041, 1};
    version.productVersion = {2, 3, 4, 5};
    version.strings = {{u"CompanyName", u"Contoso Ltd"}, {u"ProductName", u"Widget"}, {u"FileDescription", u""}};
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        Fixtures::PeOptions options;
        options.pe32Plus = pe32Plus;
        options.version = version;
        WriteBytes(dir / "app.exe", Fixtures::BuildPe(options));
        std::vector<unsigned char> data = LoadVersionData(dir / "app.exe");
        ASSERT_FALSE(data.empty());

        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(data.data(), u"\\", &value, &length));
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof(fixed));
        EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(fixed.dwFileVersionMS, (10u << 16) | 0);
        EXPECT_EQ(fixed.dwFileVersionLS, (19041u << 16) | 1);
        EXPECT_EQ(fixed.dwProductVersionLS, (4u << 16) | 5);

        ASSERT_TRUE(VerQueryValueW(data.data(), u"\\VarFileInfo\\Translation", &value, &length));
        ASSERT_EQ(length, 4u);
        WORD pair[2];
        std::memcpy(pair, value, 4);
        EXPECT_EQ(pair[0], 0x0409);
        EXPECT_EQ(pair[1], 1200);

        // The table key is stored in lower case; queries use upper case.
        EXPECT_EQ(QueryText(data.data(), u"\\StringFileInfo\\040904B0\\CompanyName"), u"Contoso Ltd");
        EXPECT_EQ(QueryText(data.data(), u"\\stringfileinfo\\040904b0\\PRODUCTNAME"), u"Widget");
        EXPECT_EQ(QueryText(data.data(), u"\\StringFileInfo\\040904B0\\FileDescription"), u"");
        EXPECT_EQ(QueryText(data.data(), u"\\StringFileInfo\\040904E4\\CompanyName"), u"<none>");
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
        EXPECT_EQ(QueryText(data.data(), u"\\StringFileInfo\\040904B0\\LegalCopyright"), u"<none>");
    }
}

TEST_F(VersionResourceTest, FilesWithoutAResource)
{
    WriteBytes(dir / "plain.exe", Fixtures::BuildPe());
    FsTest::WriteFile(dir / "notes.txt", "MZ but not really an image");
    FsTest::WriteFile(dir / "empty.dll", "");
    struct Case {
        std::string path;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {dir / "plain.exe", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {dir / "notes.txt", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {dir / "empty.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {dir / "missing.exe", ERROR_FILE_NOT_FOUND},
        {dir.Path(), ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, W(c.path).c_str(), nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(VersionResourceTest, ShortCopyKeepsQueriesInsideIt)
{
    Fixtures::PeOptions options;
    options.version = Fixtures::VersionResource{};
    WriteBytes(dir / "app.exe", Fixtures::BuildPe(options));
    DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, W(dir / "app.exe").c_str(), nullptr);
    ASSERT_GT(size, 100u);
    // Exact-size heap blocks, so that the sanitizer sees any read past them.
    for (DWORD len : {DWORD{6}, DWORD{40}, DWORD{96}, size - 1}) {
        SCOPED_TRACE(len);
        std::vector<unsigned char> data(len);
        ASSERT_TRUE(GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, W(dir / "app.exe").c_str(), 0, len, data.data()));
        QueryText(data.data(), u"\\StringFileInfo\\040904B0\\CompanyName");
        for (const char16_t* binary : {u"\\", u"\\VarFileInfo\\Translation"}) {
            void* value;
            UINT length;
            if (VerQueryValueW(data.data(), binary, &value, &length)) {
                EXPECT_LE(static_cast<unsigned char*>(value) + length, data.data() + len);
            }
        }
    }
    std::vector<unsigned char> tiny(5);
    EXPECT_FALSE(GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, W(dir / "app.exe").c_str(), 0, 5, tiny.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(VersionData, MalformedTreesAreWalkedSafely)
{
    const Fixtures::Bytes good = Fixtures::BuildVersionResource(Fixtures::VersionResource{});
    // Offsets in the blob: the root key starts at 6, its fixed info at 40, StringFileInfo at 92.
    constexpr std::size_t kStringFileInfo = 92;
    auto corrupt = [&](auto change) {
        Fixtures::Bytes blob = good;
        change(blob);
        return blob;
    };
    auto put16 = [](Fixtures::Bytes& b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    struct Case {
        const char* what;
        Fixtures::Bytes blob;
        bool rootFound;
        bool companyFound;
    };
    const std::vector<Case> cases = {
        {"intact", good, true, true},
        {"child of length zero", corrupt([&](auto& b) { put16(b, kStringFileInfo, 0); }), true, false},
        {"child longer than its parent", corrupt([&](auto& b) { put16(b, kStringFileInfo, 0xFFF0); }), true, true},
        {"key without terminator", corrupt([&](auto& b) {
             for (std::size_t i = 6; i < b.size(); i += 2) put16(b, i, u'A');
         }),
         false, false},
        {"value longer than the node", corrupt([&](auto& b) { put16(b, 2, 0xFFFF); }), true, false},
        {"root shorter than a header", corrupt([&](auto& b) { put16(b, 0, 4); }), false, false},
        {"string stored as binary", corrupt([&](auto& b) {
             const std::u16string key = u"CompanyName";
             auto at = std::search(b.begin(), b.end(), reinterpret_cast<const std::uint8_t*>(key.data()),
                                   reinterpret_cast<const std::uint8_t*>(key.data() + key.size()));
             put16(b, static_cast<std::size_t>(at - b.begin()) - 2, 0);  // wType: binary
         }),
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> data(Detail::VersionDataSize(c.blob));
        if (data.empty()) {
            EXPECT_FALSE(c.rootFound);
            continue;
        }
        ASSERT_TRUE(Detail::CopyVersionData(c.blob, data.data(), data.size()));
        auto root = Detail::QueryVersionValue(data.data(), u"\\");
        EXPECT_EQ(root.has_value(), c.rootFound);
        auto company = Detail::QueryVersionValue(data.data(), u"\\StringFileInfo\\040904B0\\CompanyName");
        EXPECT_EQ(company.has_value(), c.companyFound);
        // Callers read string-table values as text: the length must count characters.
        if (company) {
            EXPECT_TRUE(company->inCharacters);
        }
        // Lengths are bytes for the fixed info and characters for text.
        for (const auto& [value, unit] : {std::pair{root, 1u}, std::pair{company, 2u}}) {
            if (!value) continue;
            auto* begin = static_cast<const unsigned char*>(value->data);
            EXPECT_GE(begin, data.data());
            EXPECT_LE(begin + value->length * unit, data.data() + data.size());
        }
    }
}

}  // namespace
