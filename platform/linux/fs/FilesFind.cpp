#include <memory>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/linux/fs/DirectorySearch.h"
#include "platform/linux/fs/PathForms.h"

namespace Platform {

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData)
{
    if (!fileName || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<Detail::DirectorySearch>();
    DWORD error = ERROR_SUCCESS;
    if (!search->Start(Detail::ViewOf(fileName), error)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (!search->Next(*findData, error)) {
        SetLastError(error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = Detail::RegisterHandle(std::move(search));
    if (!handle) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData)
{
    auto search = Detail::LookupHandleAs<Detail::DirectorySearch>(findFile);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error = ERROR_SUCCESS;
    if (!search->Next(*findData, error)) {
        SetLastError(error);
        return 0;
    }
    return 1;
}

BOOL FindClose(HANDLE findFile)
{
    if (!Detail::LookupHandleAs<Detail::DirectorySearch>(findFile) || !Detail::ReleaseHandle(findFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

}  // namespace Platform
