#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/FileObject.h"
#include "platform/linux/Utf.h"
#include "platform/linux/fs/FileOpener.h"
#include "platform/linux/fs/FileSystemIdentity.h"
#include "platform/linux/fs/PathForms.h"

namespace Platform {
// Linux has no share locks: share modes are accepted and not enforced.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                   SECURITY_ATTRIBUTES* /*securityAttributes*/, DWORD creationDisposition, DWORD flagsAndAttributes,
                   HANDLE templateFile)
{
    if (!fileName || creationDisposition != OPEN_EXISTING || templateFile || (desiredAccess & Detail::kWriteRights)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Detail::OpenRequest request;
    request.path = fileName;
    request.readData = (desiredAccess & Detail::kReadDataRights) != 0;
    request.sequential = (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) != 0;
    request.rule = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) ? Detail::DirectoryRule::Either
                                                                     : Detail::DirectoryRule::FileOnly;
    if (auto volume = Detail::SplitVolumeGuidPath(request.path)) {
        auto mountPoint = Detail::MountPointOfVolume(volume->guid);
        if (!mountPoint) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // The bare volume name opens the volume itself, as a device would be opened.
        if (volume->rest.empty()) request.rule = Detail::DirectoryRule::DirectoryOnly;
        request.nativePath = *mountPoint + Detail::ToNativePath(volume->rest);
    } else {
        request.nativePath = Detail::ToNativePath(request.path);
    }
    Detail::OpenOutcome outcome = Detail::OpenPath(std::move(request));
    if (!outcome.handle) {
        SetLastError(Detail::Win32ErrorOf(outcome));
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return outcome.handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped)
{
    if (bytesRead) *bytesRead = 0;
    auto object = Detail::LookupHandleAs<Detail::FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (overlapped || (!buffer && bytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (fcntl(object->Fd(), F_GETFL) & O_PATH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    DWORD total = 0;
    while (total < bytesToRead) {
        ssize_t got = read(object->Fd(), out + total, bytesToRead - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            Detail::SetLastErrorFromErrno();
            if (bytesRead) *bytesRead = total;
            return 0;
        }
        if (got == 0) break;
        total += static_cast<DWORD>(got);
    }
    if (bytesRead) *bytesRead = total;
    return 1;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    auto object = Detail::LookupHandleAs<Detail::FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st;
    if (fstat(object->Fd(), &st) != 0) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    size->QuadPart = S_ISREG(st.st_mode) ? static_cast<LONGLONG>(st.st_size) : 0;
    return 1;
}

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string native = Detail::ToNativePath(fileName);
    // The entry itself, also when it is named with a trailing separator.
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) {
        Detail::SetLastErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat target;
    bool toDirectory = S_ISLNK(st.st_mode) && stat(native.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return Detail::AttributesOf(st, toDirectory);
}

}  // namespace Platform
