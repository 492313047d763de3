#include "platform/Version.h"
#include "platform/windows/Seam.h"

PLATFORM_SAME_SIZE(VS_FIXEDFILEINFO, ::VS_FIXEDFILEINFO);
PLATFORM_SAME_MEMBER(VS_FIXEDFILEINFO, ::VS_FIXEDFILEINFO, dwFileVersionMS);
PLATFORM_SAME_MEMBER(VS_FIXEDFILEINFO, ::VS_FIXEDFILEINFO, dwProductVersionLS);

namespace Platform {
namespace {

using SizeExFn = ::DWORD(WINAPI*)(::DWORD flags, ::LPCWSTR fileName, ::DWORD* handle);
using InfoExFn = ::BOOL(WINAPI*)(::DWORD flags, ::LPCWSTR fileName, ::DWORD handle, ::DWORD len, void* data);

// The 32-bit import library of the toolchain lacks the Ex functions, though version.dll has exported
// them since Vista. Looking them up at run time needs no import library of our own to build and keep.
struct VersionEntryPoints {
    SizeExFn sizeEx = nullptr;
    InfoExFn infoEx = nullptr;
};

const VersionEntryPoints& Entries()
{
    static const VersionEntryPoints entries = [] {
        VersionEntryPoints found;
        // Loaded for the life of the process, as an import would be.
        if (::HMODULE module = ::LoadLibraryW(L"version.dll")) {
            found.sizeEx = reinterpret_cast<SizeExFn>(
                reinterpret_cast<void (*)()>(::GetProcAddress(module, "GetFileVersionInfoSizeExW")));
            found.infoEx = reinterpret_cast<InfoExFn>(
                reinterpret_cast<void (*)()>(::GetProcAddress(module, "GetFileVersionInfoExW")));
        }
        return found;
    }();
    return entries;
}

}  // namespace

DWORD GetFileVersionInfoSizeExW(DWORD flags, LPCWSTR fileName, DWORD* handle)
{
    if (!Entries().sizeEx) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }
    ::DWORD received = 0;
    const ::DWORD size = Entries().sizeEx(flags, Detail::Wide(fileName), &received);
    if (handle) *handle = received;
    // The system says "no resource section" (also for a file that is not an image) and "not an image"
    // where this layer says "no version resource"; it has no distinct answer for an unusable one.
    const ::DWORD error = ::GetLastError();
    if (size == 0 &&
        (error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_BAD_FORMAT || error == ERROR_BAD_EXE_FORMAT))
        ::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return size;
}

BOOL GetFileVersionInfoExW(DWORD flags, LPCWSTR fileName, DWORD handle, DWORD len, void* data)
{
    if (!Entries().infoEx) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    return Entries().infoEx(flags, Detail::Wide(fileName), handle, len, data);
}

BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* len)
{
    // The system leaves the last error alone when a value is missing.
    ::SetLastError(ERROR_SUCCESS);
    const BOOL found = ::VerQueryValueW(block, Detail::Wide(subBlock), buffer, len);
    if (!found && ::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return found;
}

LANGID GetUserDefaultUILanguage() { return ::GetUserDefaultUILanguage(); }

UINT GetACP() { return ::GetACP(); }

}  // namespace Platform
