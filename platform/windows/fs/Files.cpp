#include "platform/Files.h"
#include "platform/Errors.h"
#include "platform/windows/Seam.h"

PLATFORM_SAME_SIZE(SECURITY_ATTRIBUTES, ::SECURITY_ATTRIBUTES);
PLATFORM_SAME_MEMBER(SECURITY_ATTRIBUTES, ::SECURITY_ATTRIBUTES, lpSecurityDescriptor);
PLATFORM_SAME_MEMBER(SECURITY_ATTRIBUTES, ::SECURITY_ATTRIBUTES, bInheritHandle);
PLATFORM_SAME_SIZE(LARGE_INTEGER, ::LARGE_INTEGER);

namespace Platform {

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    if (!fileName || creationDisposition != OPEN_EXISTING || templateFile || (desiredAccess & Detail::kWriteRights)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = ::CreateFileW(Detail::Wide(fileName), desiredAccess, shareMode, Detail::System(securityAttributes),
                                OPEN_EXISTING, flagsAndAttributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    // A console or a pipe could block a reader or never end: only file-system objects are handed out.
    const ::DWORD type = ::GetFileType(file);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        ::CloseHandle(file);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::SetLastError(ERROR_SUCCESS);
    return file;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped)
{
    if (bytesRead) *bytesRead = 0;
    if (overlapped) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A disk file reads short only at its end, but a volume or a network file may stop earlier.
    DWORD total = 0;
    while (total < bytesToRead) {
        ::DWORD got = 0;
        if (!::ReadFile(file, static_cast<BYTE*>(buffer) + total, bytesToRead - total, &got, nullptr)) {
            if (bytesRead) *bytesRead = total;
            return FALSE;
        }
        if (got == 0) break;
        total += got;
    }
    if (bytesRead) *bytesRead = total;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) { return ::GetFileSizeEx(file, Detail::System(size)); }

DWORD GetFileAttributesW(LPCWSTR fileName) { return ::GetFileAttributesW(Detail::Wide(fileName)); }

}  // namespace Platform
