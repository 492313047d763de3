#include "platform/Errors.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

DWORD GetLastError() { return ::GetLastError(); }

void SetLastError(DWORD code) { ::SetLastError(code); }

}  // namespace Platform
