#pragma once
#include "platform/Types.h"

namespace Platform {

// Closes any handle the platform handed out (file, search, event, semaphore, thread, volume).
// An invalid or already closed handle fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);

}  // namespace Platform
