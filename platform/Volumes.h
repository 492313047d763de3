#pragma once
// Volumes and file identity. A volume is the file system that holds a path; its name is a stable
// "\\?\Volume{GUID}\" derived from that file system's identity. A file's update sequence number
// changes with any change to its content or metadata.
#include "platform/Files.h"
#include "platform/Types.h"

namespace Platform {

using USN = LONGLONG;

// Mount point of the file system holding an absolute path, with a trailing separator. Symbolic links in the existing
// part of the path are resolved first; components that do not exist yet belong to the file system of their closest
// existing ancestor. Fails with ERROR_INVALID_NAME for relative paths and for "\\server", "\??\" or "\Device\" forms,
// ERROR_FILENAME_EXCED_RANGE when bufferLength (characters, with the NUL) is too small.
BOOL GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength);

// "\\?\Volume{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}\" for the file system of an existing
// directory given with a trailing separator. The name is the same for every path on one file
// system and across runs. 50 characters hold the name and its NUL.
BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR volumeMountPoint, LPWSTR volumeName, DWORD bufferLength);

// The roots of the drives, one after another, each with its NUL, and a final NUL: here the
// mount points where whole file systems are mounted ("/", "/mnt/data/"), in mount order. Returns
// the characters written without the final NUL; when bufferLength (characters) is too small, the
// characters needed with it, and the buffer is left alone; 0 on failure.
DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer);

constexpr DWORD FSCTL_READ_FILE_USN_DATA = 0x000900EB;
constexpr DWORD FSCTL_QUERY_USN_JOURNAL = 0x000900F4;

struct USN_JOURNAL_DATA_V0 {
    ULONGLONG UsnJournalID;
    USN FirstUsn;
    USN NextUsn;
    USN LowestValidUsn;
    USN MaxUsn;
    ULONGLONG MaximumSize;
    ULONGLONG AllocationDelta;
};

// Layout of the record FSCTL_READ_FILE_USN_DATA returns; FileName holds FileNameLength bytes.
struct USN_RECORD_V2 {
    DWORD RecordLength;
    WORD MajorVersion;
    WORD MinorVersion;
    ULONGLONG FileReferenceNumber;
    ULONGLONG ParentFileReferenceNumber;
    USN Usn;
    LARGE_INTEGER TimeStamp;
    DWORD Reason;
    DWORD SourceInfo;
    DWORD SecurityId;
    DWORD FileAttributes;
    WORD FileNameLength;
    WORD FileNameOffset;
    WCHAR FileName[1];
};

// Control codes on any handle of a file or volume (overlapped must be null):
//   FSCTL_QUERY_USN_JOURNAL   USN_JOURNAL_DATA_V0; UsnJournalID is a stable 64-bit identity of
//                             the handle's file system
//   FSCTL_READ_FILE_USN_DATA  a USN_RECORD_V2 for the handle's file: its index on the volume as
//                             FileReferenceNumber, its update sequence number as Usn
// Output too small for the whole result: ERROR_INSUFFICIENT_BUFFER; another code:
// ERROR_INVALID_FUNCTION.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, OVERLAPPED* overlapped);

}  // namespace Platform
