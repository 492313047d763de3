#include <cstdint>
#include <cstring>

#include "platform/Native.h"
#include "platform/System.h"
#include "platform/windows/Seam.h"
#include "platform/windows/fs/Native.h"

namespace Platform {

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return ::GetSystemDirectoryW(Detail::Wide(buffer), size); }

HMODULE GetModuleHandleW(LPCWSTR moduleName) { return ::GetModuleHandleW(Detail::Wide(moduleName)); }

// The caller casts the address to the entry point's own type (platform/Native.h).
FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    const ::FARPROC address = ::GetProcAddress(static_cast<::HMODULE>(module), procName);
    // Values below 64K are ordinals, not names.
    const bool named = reinterpret_cast<std::uintptr_t>(procName) >= 0x10000;
    if (address && named && std::strcmp(procName, "NtOpenFile") == 0 && module == ::GetModuleHandleW(L"ntdll.dll"))
        return reinterpret_cast<FARPROC>(&Detail::NtOpenFile);
    return reinterpret_cast<FARPROC>(address);
}

}  // namespace Platform
