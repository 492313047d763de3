#include "platform/Files.h"
#include "platform/windows/Seam.h"

PLATFORM_SAME_SIZE(WIN32_FIND_DATAW, ::WIN32_FIND_DATAW);
PLATFORM_SAME_MEMBER(WIN32_FIND_DATAW, ::WIN32_FIND_DATAW, nFileSizeLow);
PLATFORM_SAME_MEMBER(WIN32_FIND_DATAW, ::WIN32_FIND_DATAW, dwReserved0);
PLATFORM_SAME_MEMBER(WIN32_FIND_DATAW, ::WIN32_FIND_DATAW, cFileName);
PLATFORM_SAME_MEMBER(WIN32_FIND_DATAW, ::WIN32_FIND_DATAW, cAlternateFileName);

namespace Platform {
namespace {

::WIN32_FIND_DATAW* System(WIN32_FIND_DATAW* findData) { return reinterpret_cast<::WIN32_FIND_DATAW*>(findData); }

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData)
{
    return ::FindFirstFileW(Detail::Wide(fileName), System(findData));
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData) { return ::FindNextFileW(findFile, System(findData)); }

BOOL FindClose(HANDLE findFile) { return ::FindClose(findFile); }

}  // namespace Platform
