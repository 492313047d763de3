// What the Windows layer adds to the system's calls so that they keep the contract: refusals the
// system would not make itself, and answers it gives in another form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Crypt.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Native.h"
#include "platform/Shell.h"
#include "platform/Stdio.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Trust.h"
#include "platform/Version.h"

namespace {

using namespace Platform;

std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir()
        : path_(std::filesystem::temp_directory_path() /
                ("kestrel-guards-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count_)))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Path() const { return path_.string(); }
    std::string WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return (path_ / name).string();
    }

private:
    static inline int count_ = 0;
    std::filesystem::path path_;
};

HANDLE OpenRead(const std::u16string& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(WindowsFiles, OnlyExistingDiskObjectsOpenAndOnlyForReading)
{
    ScratchDir dir;
    const std::u16string file = W(dir.WriteText("a.txt", "text"));
    const std::u16string absent = W(dir.Path() + "\\absent.txt");
    struct Case {
        const char* what;
        std::u16string path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    const Case cases[] = {
        {"write access", file, GENERIC_READ | 0x40000000 /* GENERIC_WRITE */, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
        {"delete access", file, 0x00010000 /* DELETE */, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
        {"create", absent, GENERIC_READ, 2 /* CREATE_ALWAYS */, ERROR_INVALID_PARAMETER},
        {"a device", u"NUL", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileW(c.path.c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(GetFileAttributesW(absent.c_str()), INVALID_FILE_ATTRIBUTES);  // nothing was created

    SetLastError(0);
    EXPECT_EQ(_wfopen(u"NUL", u"r"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(_wfopen(file.c_str(), u"w"), nullptr);
    std::FILE* stream = _wfopen(file.c_str(), u"rt");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
}

TEST(WindowsNative, OpenFailuresSetTheLastErrorAndWritingIsRefused)
{
    ScratchDir dir;
    const std::u16string file = u"\\??\\" + W(dir.WriteText("a.txt", "text"));
    const std::u16string absent = u"\\??\\" + W(dir.Path()) + u"\\missing\\a.txt";
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    auto init = reinterpret_cast<RtlInitUnicodeStringFn>(GetProcAddress(ntdll, "RtlInitUnicodeString"));
    auto open = reinterpret_cast<NtOpenFileFn>(GetProcAddress(ntdll, "NtOpenFile"));
    ASSERT_TRUE(init && open);

    auto attempt = [&](const std::u16string& path, ACCESS_MASK access, HANDLE* handle) {
        UNICODE_STRING name{};
        init(&name, path.c_str());
        OBJECT_ATTRIBUTES attributes{};
        attributes.Length = sizeof(attributes);
        attributes.ObjectName = &name;
        attributes.Attributes = OBJ_CASE_INSENSITIVE;
        IO_STATUS_BLOCK io{};
        SetLastError(0);
        return open(handle, access, &attributes, &io, FILE_SHARE_READ,
                    FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE);
    };
    HANDLE handle = nullptr;
    EXPECT_FALSE(NT_SUCCESS(attempt(absent, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &handle)));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(attempt(file, 0x00000002 /* FILE_WRITE_DATA */ | SYNCHRONIZE, &handle), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(NT_SUCCESS(attempt(file, FILE_READ_DATA | SYNCHRONIZE, &handle)));
    EXPECT_TRUE(CloseHandle(handle));
}

// A verification may leave the file's position anywhere; the catalog hash is of the whole file.
TEST(WindowsTrust, CatalogHashIsOfTheWholeFileWhereverItsPositionIs)
{
    ScratchDir dir;
    const std::u16string path = W(dir.WriteText("member.inf", std::string(5000, 'x') + "tail"));
    HANDLE file = OpenRead(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BYTE first[20] = {};
    BYTE again[20] = {};
    DWORD size = sizeof(first);
    ASSERT_TRUE(CryptCATAdminCalcHashFromFileHandle(file, &size, first, 0));
    EXPECT_EQ(size, 20u);
    char skipped[1000];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, skipped, sizeof(skipped), &read, nullptr));
    size = sizeof(again);
    ASSERT_TRUE(CryptCATAdminCalcHashFromFileHandle(file, &size, again, 0));
    EXPECT_EQ(std::string(first, first + 20), std::string(again, again + 20));
    CloseHandle(file);
}

TEST(WindowsGuards, RequestsOutsideTheContractAreRefused)
{
    ScratchDir dir;
    const std::u16string text = W(dir.WriteText("notes.txt", "not an image"));
    char16_t wide[8];
    int count = 0;
    DWORD handle = 0;
    struct Case {
        const char* what;
        std::function<bool()> fails;
        DWORD error;
    };
    const Case cases[] = {
        {"another code page", [&] { return MultiByteToWideChar(1252, 0, "a", 1, wide, 8) == 0; },
         ERROR_INVALID_PARAMETER},
        {"conversion flags", [&] { return MultiByteToWideChar(CP_UTF8, 8, "a", 1, wide, 8) == 0; },
         ERROR_INVALID_FLAGS},
        {"no command line", [&] { return CommandLineToArgvW(nullptr, &count) == nullptr; }, ERROR_INVALID_PARAMETER},
        {"a certificate context",
         [] {
             return CertCreateContext(CERT_STORE_CERTIFICATE_CONTEXT, X509_ASN_ENCODING,
                                      reinterpret_cast<const BYTE*>("x"), 1, 0, nullptr) == nullptr;
         },
         ERROR_INVALID_PARAMETER},
        {"version of a text file",
         [&] { return GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, text.c_str(), &handle) == 0; },
         ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

}  // namespace
