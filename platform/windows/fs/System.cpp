#include "platform/System.h"
#include "platform/windows/Seam.h"

namespace Platform {

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return ::GetSystemDirectoryW(Detail::Wide(buffer), size); }

HMODULE GetModuleHandleW(LPCWSTR moduleName) { return ::GetModuleHandleW(Detail::Wide(moduleName)); }

// The caller casts the address to the entry point's own type (platform/Native.h).
FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    return reinterpret_cast<FARPROC>(::GetProcAddress(static_cast<::HMODULE>(module), procName));
}

}  // namespace Platform
