#include <cstdint>
#include <cstring>

#include "platform/Errors.h"
#include "platform/System.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/Utf.h"
#include "platform/linux/fs/ExecutablePath.h"
#include "platform/linux/fs/Native.h"
#include "platform/linux/fs/PathForms.h"

namespace Platform {
namespace {

// The address only serves as a recognisable module handle.
char g_ntdllModule;

struct NamedEntryPoint {
    const char* name;
    FARPROC address;
};

template <class F>
FARPROC AsProc(F function)
{
    return reinterpret_cast<FARPROC>(function);
}

const NamedEntryPoint kNtdllEntryPoints[] = {
    {"RtlInitUnicodeString", AsProc(&Detail::RtlInitUnicodeString)},
    {"NtOpenFile", AsProc(&Detail::NtOpenFile)},
    {"NtQueryInformationFile", AsProc(&Detail::NtQueryInformationFile)},
};

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && Detail::StartsWithNoCase(a, b);
}

}  // namespace

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    auto executable = Detail::ExecutablePath();
    if (!executable) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    std::size_t cut = executable->rfind('/');
    std::u16string directory = Detail::NativeToWide(cut == 0 ? std::string("/") : executable->substr(0, cut));
    if (!buffer || size <= directory.size()) return static_cast<UINT>(directory.size() + 1);
    std::memcpy(buffer, directory.data(), directory.size() * sizeof(char16_t));
    buffer[directory.size()] = 0;
    return static_cast<UINT>(directory.size());
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    std::u16string_view name = Detail::ViewOf(moduleName);
    if (moduleName && (EqualsNoCase(name, u"ntdll.dll") || EqualsNoCase(name, u"ntdll"))) return &g_ntdllModule;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    if (module != &g_ntdllModule) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Values below 64K are ordinals, not names: never read through them.
    if (reinterpret_cast<std::uintptr_t>(procName) >= 0x10000) {
        for (const NamedEntryPoint& entry : kNtdllEntryPoints)
            if (std::strcmp(entry.name, procName) == 0) return entry.address;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

}  // namespace Platform
