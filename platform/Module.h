#pragma once
// The running program's module.
#include "platform/Types.h"

namespace Platform {

using HMODULE = void*;

// Full path of the running executable (module null; other modules are unknown here and fail with
// ERROR_MOD_NOT_FOUND). Returns the length without the NUL. When the path does not fit, the buffer
// receives the first size - 1 characters and a NUL, and the call returns size with
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size);

}  // namespace Platform
