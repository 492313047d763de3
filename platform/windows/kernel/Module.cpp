#include "platform/Module.h"
#include "platform/windows/Seam.h"

namespace Platform {

DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size)
{
    const ::DWORD length = ::GetModuleFileNameW(static_cast<::HMODULE>(module), Detail::Wide(buffer), size);
    // Older systems fill a short buffer without a terminator and without saying so.
    if (length == size && size > 0) {
        buffer[size - 1] = 0;
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    return length;
}

}  // namespace Platform
