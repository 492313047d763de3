#include "platform/Module.h"

#include <unistd.h>

#include <string>

#include "platform/Errors.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/Utf.h"

namespace Platform {
namespace {

bool ReadExecutablePath(std::string& path)
{
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            Detail::SetLastErrorFromErrno();
            return false;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            path = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);  // readlink does not say how long the target is
    }
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size)
{
    if (module != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (buffer == nullptr && size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string native;
    if (!ReadExecutablePath(native)) return 0;
    std::u16string path = Detail::NativeToWide(native);
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        path.copy(buffer, size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

}  // namespace Platform
