// Version resources: the fixed versions and three strings of the string table.
#include <cstring>

#include "cx/StatusCode.h"
#include "engine/support/FileSystemHelper.h"
#include "engine/support/HeapBlock.h"
#include "platform/Errors.h"
#include "platform/Locale.h"
#include "platform/Version.h"

namespace TQ {
namespace {

std::uint16_t High(Platform::DWORD value) { return static_cast<std::uint16_t>(value >> 16); }
std::uint16_t Low(Platform::DWORD value) { return static_cast<std::uint16_t>(value); }

void AppendHex4(CX::WString& text, unsigned value)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    int digits = 4;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i) text.push_back(kDigits[(value >> (4 * i)) & 0xF]);
}

// "\StringFileInfo\llllcccc\Name".
CX::WString StringQuery(unsigned language, unsigned codePage, const char16_t* name)
{
    CX::WString query = u"\\StringFileInfo\\";
    AppendHex4(query, language);
    AppendHex4(query, codePage);
    query.push_back(u'\\');
    query.append(name);
    return query;
}

bool QueryString(const void* data, unsigned language, unsigned codePage, const char16_t* name, CX::WString& field)
{
    void* value = nullptr;
    Platform::UINT length = 0;
    if (!Platform::VerQueryValueW(data, StringQuery(language, codePage, name).c_str(), &value, &length)) return false;
    const auto* text = static_cast<const char16_t*>(value);
    std::size_t n = 0;
    while (n < length && text[n] != 0) ++n;
    field.assign(text, n);
    return true;
}

}  // namespace

CX::Status FileSystemHelper::GetVersionInfo(const char16_t* path, VersionInfo& info)
{
    info = VersionInfo{};
    Platform::DWORD handle = 0;
    Platform::DWORD size = Platform::GetFileVersionInfoSizeExW(Platform::FILE_VER_GET_NEUTRAL, path, &handle);
    if (size == 0) {
        Platform::DWORD error = Platform::GetLastError();
        if (error == Platform::ERROR_RESOURCE_TYPE_NOT_FOUND) return CX::Status::Ok();
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                      "GetFileVersionInfoSizeExW failed on {1} with error {2}", path, error);
    }
    HeapBlock data(size);
    if (!data.Ok()) return CX::Status::FromFormat(CX::StatusCode::OutOfMemory, "Failed to allocate {1} bytes", size);
    if (!Platform::GetFileVersionInfoExW(Platform::FILE_VER_GET_NEUTRAL, path, handle, size, data.Bytes())) {
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                      "GetFileVersionInfoExW failed on {1} with error {2}", path,
                                      Platform::GetLastError());
    }

    void* value = nullptr;
    Platform::UINT length = 0;
    bool found = Platform::VerQueryValueW(data.Bytes(), u"\\", &value, &length);
    Platform::DWORD error = Platform::GetLastError();
    // A fixed part shorter than its structure would be read past its end.
    if (found && length < sizeof(Platform::VS_FIXEDFILEINFO)) {
        found = false;
        error = Platform::ERROR_INVALID_DATA;
    }
    if (!found) {
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                      "VerQueryValueW failed on {1} (\\) with error {2}", path, error);
    }
    Platform::VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof(fixed));
    info.fileVersion = {High(fixed.dwFileVersionMS), Low(fixed.dwFileVersionMS), Low(fixed.dwFileVersionLS),
                        High(fixed.dwFileVersionLS)};
    info.productVersion = {High(fixed.dwProductVersionMS), Low(fixed.dwProductVersionMS), Low(fixed.dwProductVersionLS),
                           High(fixed.dwProductVersionLS)};

    if (!Platform::VerQueryValueW(data.Bytes(), u"\\VarFileInfo\\Translation", &value, &length)) {
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                      "VerQueryValueW failed on {1} (\\VarFileInfo\\Translation) with error {2}", path,
                                      Platform::GetLastError());
    }
    if (length < 4) return CX::Status::Ok();
    std::uint16_t translation[2];
    std::memcpy(translation, value, sizeof(translation));
    const unsigned language = translation[0];
    const unsigned codePage = translation[1];
    const Platform::LANGID uiLanguage = Platform::GetUserDefaultUILanguage();
    // The language's own ANSI code page, not the process's: string tables are keyed by the
    // former (040904E4 for en-US), and this process's code page may be UTF-8.
    Platform::DWORD ansiCodePage = 0;
    const bool haveAnsiCodePage =
        Platform::GetLocaleInfoW(Platform::MAKELCID(uiLanguage, Platform::SORT_DEFAULT),
                                 Platform::LOCALE_IDEFAULTANSICODEPAGE | Platform::LOCALE_RETURN_NUMBER,
                                 reinterpret_cast<Platform::LPWSTR>(&ansiCodePage),
                                 sizeof(ansiCodePage) / sizeof(Platform::WCHAR)) != 0;

    struct Field {
        const char16_t* name;
        CX::WString* target;
    };
    const Field fields[] = {
        {u"ProductName", &info.productName},
        {u"CompanyName", &info.companyName},
        {u"FileDescription", &info.fileDescription},
    };
    for (const Field& field : fields) {
        if (QueryString(data.Bytes(), language, codePage, field.name, *field.target)) continue;
        if (haveAnsiCodePage && QueryString(data.Bytes(), uiLanguage, ansiCodePage, field.name, *field.target))
            continue;
        QueryString(data.Bytes(), uiLanguage, codePage, field.name, *field.target);
    }
    return CX::Status::Ok();
}

}  // namespace TQ
