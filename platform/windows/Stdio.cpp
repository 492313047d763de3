#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Stdio.h"
#include "platform/windows/Seam.h"

#include <io.h>

namespace Platform {
namespace {

// The runtime reports some failures through errno alone.
DWORD ErrorOfErrno(int err)
{
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace

std::FILE* _wfopen(LPCWSTR path, LPCWSTR mode)
{
    if (path == nullptr || mode == nullptr) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string_view modeText(mode);
    if (modeText != u"r" && modeText != u"rb" && modeText != u"rt") {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::SetLastError(ERROR_SUCCESS);
    errno = 0;
    std::FILE* stream = ::_wfopen(Detail::Wide(path), Detail::Wide(mode));
    if (stream == nullptr) {
        if (::GetLastError() == ERROR_SUCCESS) ::SetLastError(ErrorOfErrno(errno));
        return nullptr;
    }
    // A console or a pipe could block a reader or never end; only disk files are streams here.
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(stream);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return stream;
}

}  // namespace Platform
