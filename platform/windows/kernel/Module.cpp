#include "platform/Module.h"
#include "platform/windows/Seam.h"

namespace Platform {

DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size)
{
    return ::GetModuleFileNameW(static_cast<::HMODULE>(module), Detail::Wide(buffer), size);
}

}  // namespace Platform
