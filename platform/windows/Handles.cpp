#include "platform/Handles.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }

}  // namespace Platform
