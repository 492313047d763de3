/*
 * Converts between UTF-8 and UTF-16 through the system, accepting only code page CP_UTF8 with no
 * flags. Anything else returns 0, with ERROR_INVALID_PARAMETER for a wrong code page or
 * ERROR_INVALID_FLAGS for flags; the code page is checked first.
 */
#include "platform/Text.h"
#include "platform/windows/Seam.h"

namespace Platform {
namespace {

// Only UTF-8 is offered, so that narrow text means the same in every build.
bool Utf8WithoutFlags(unsigned codePage, DWORD flags)
{
    if (codePage != CP_UTF8) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (flags != 0) {
        ::SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    return true;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* source, int sourceBytes, char16_t* target,
                        int targetChars)
{
    if (!Utf8WithoutFlags(codePage, flags)) return 0;
    // The system's own results pass through unchanged, including 0 on failure and the size query
    // made with a zero target count.
    return ::MultiByteToWideChar(CP_UTF8, 0, source, sourceBytes, Detail::Wide(target), targetChars);
}

int WideCharToMultiByte(unsigned codePage, DWORD flags, const char16_t* source, int sourceChars, char* target,
                        int targetBytes, const char* defaultChar, BOOL* usedDefault)
{
    if (!Utf8WithoutFlags(codePage, flags)) return 0;
    return ::WideCharToMultiByte(CP_UTF8, 0, Detail::Wide(source), sourceChars, target, targetBytes, defaultChar,
                                 usedDefault);
}

}  // namespace Platform
