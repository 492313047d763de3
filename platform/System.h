#pragma once
// System directory and run-time lookup of system entry points.
#include "platform/Types.h"

namespace Platform {

using UINT = unsigned int;
using HMODULE = void*;
using FARPROC = void (*)();

// The system directory is the directory of the running executable, so that its "CatRoot" folder
// sits beside the program. Returns the length without the NUL; when size (characters) is too
// small, returns the size needed including the NUL and leaves the buffer unspecified; 0 on failure.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);

// The one system module offered is "ntdll.dll" (also "ntdll", any case). Other names, and null:
// null with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// An entry point of "ntdll.dll" (see platform/Native.h for which exist), or null with
// ERROR_PROC_NOT_FOUND. Cast the result to the entry point's type from Native.h.
FARPROC GetProcAddress(HMODULE module, const char* procName);

}  // namespace Platform
