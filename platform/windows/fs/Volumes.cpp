/*
 * Forwards volume-path, volume-name, drive-string and device-control requests to the system, after
 * layout checks tie the contract's USN journal and record structures and two control codes to the
 * system's definitions. Device control is synchronous only: an overlapped request is refused with
 * ERROR_INVALID_PARAMETER before the system sees it, and the byte count is gathered in a local and
 * copied out only when the caller gave a place for it.
 */
#include "platform/Volumes.h"
#include "platform/windows/Seam.h"

#include <winioctl.h>

PLATFORM_SAME_SIZE(USN_JOURNAL_DATA_V0, ::USN_JOURNAL_DATA);
PLATFORM_SAME_MEMBER(USN_JOURNAL_DATA_V0, ::USN_JOURNAL_DATA, NextUsn);
PLATFORM_SAME_MEMBER(USN_JOURNAL_DATA_V0, ::USN_JOURNAL_DATA, AllocationDelta);
PLATFORM_SAME_SIZE(USN_RECORD_V2, ::USN_RECORD);
PLATFORM_SAME_MEMBER(USN_RECORD_V2, ::USN_RECORD, FileReferenceNumber);
PLATFORM_SAME_MEMBER(USN_RECORD_V2, ::USN_RECORD, Usn);
PLATFORM_SAME_MEMBER(USN_RECORD_V2, ::USN_RECORD, FileNameLength);
PLATFORM_SAME_MEMBER(USN_RECORD_V2, ::USN_RECORD, FileName);
// The system's codes must equal these numbers, so callers holding the contract's codes send
// exactly the requests the system defines.
static_assert(FSCTL_QUERY_USN_JOURNAL == 0x000900F4 && FSCTL_READ_FILE_USN_DATA == 0x000900EB);

namespace Platform {

BOOL GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength)
{
    return ::GetVolumePathNameW(Detail::Wide(fileName), Detail::Wide(volumePathName), bufferLength);
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR volumeMountPoint, LPWSTR volumeName, DWORD bufferLength)
{
    return ::GetVolumeNameForVolumeMountPointW(Detail::Wide(volumeMountPoint), Detail::Wide(volumeName), bufferLength);
}

DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer)
{
    return ::GetLogicalDriveStringsW(bufferLength, Detail::Wide(buffer));
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, OVERLAPPED* overlapped)
{
    // Only synchronous control is offered, so an OVERLAPPED request never reaches the system.
    if (overlapped) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ::DWORD returned = 0;
    // The system is always given a place for the count; a null bytesReturned from the caller only
    // means the count is dropped.
    BOOL done =
        ::DeviceIoControl(device, ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, &returned, nullptr);
    if (bytesReturned) *bytesReturned = returned;
    return done;
}

}  // namespace Platform
