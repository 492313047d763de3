#include "platform/Locale.h"
#include "platform/windows/Seam.h"

namespace Platform {

// Only the default ANSI code page is asked for anywhere; refusing other types keeps every build
// answering the same questions.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size)
{
    if ((type & ~LOCALE_RETURN_NUMBER) != LOCALE_IDEFAULTANSICODEPAGE) {
        ::SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return ::GetLocaleInfoW(locale, type, Detail::Wide(data), size);
}

}  // namespace Platform
