#pragma once
// Files and directory enumeration. This layer opens existing files for reading only: it never
// creates, writes or deletes. Paths accept "\" and "/" between components.
#include "platform/Types.h"

namespace Platform {

// Access rights (desired access).
constexpr DWORD FILE_READ_DATA = 0x00000001;
constexpr DWORD FILE_LIST_DIRECTORY = 0x00000001;
constexpr DWORD FILE_READ_EA = 0x00000008;
constexpr DWORD FILE_EXECUTE = 0x00000020;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x00000080;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;

// Share modes: what other opens of the file may do while this handle is open, where the platform
// enforces them.
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Creation disposition: only OPEN_EXISTING is offered.
constexpr DWORD OPEN_EXISTING = 3;

// Flags and attributes.
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Reparse tag reported in WIN32_FIND_DATAW::dwReserved0 for a symbolic link.
constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;

constexpr DWORD MAX_PATH = 260;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// Asynchronous I/O is not offered: every call that takes one wants null.
struct OVERLAPPED;

// Opens an existing file (or, with FILE_FLAG_BACKUP_SEMANTICS, a directory) and returns a handle
// for CloseHandle, or INVALID_HANDLE_VALUE with the last error set:
//   ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND  the path does not exist
//   ERROR_ACCESS_DENIED                          no permission; a directory without backup
//                                                semantics; a device, pipe or socket
//   ERROR_INVALID_PARAMETER                      write access, another disposition, a template
// Access without FILE_READ_DATA / GENERIC_READ / GENERIC_EXECUTE opens for attributes only, so it
// works on files the caller may not read. Symbolic links are followed.
// "\\?\Volume{GUID}" (no trailing separator) opens the volume of that name.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to bytesToRead bytes at the file position; loops over short reads so that only the end
// of the file returns fewer. At the end of the file it succeeds with 0 bytes.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped);

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);

// Attributes of the path itself (a symbolic link is reported as a reparse point, with the
// directory attribute when it leads to a directory), or INVALID_FILE_ATTRIBUTES.
DWORD GetFileAttributesW(LPCWSTR fileName);

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;  // reparse tag when FILE_ATTRIBUTE_REPARSE_POINT is set
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};

// Enumerates a directory. The pattern is a directory, a separator and a last component that may
// hold wildcards: "*" any run of characters, "?" exactly one; matched without regard to case.
// "." and ".." come first, then the entries in the order the file system returns them. Names of
// MAX_PATH or more UTF-16 units cannot be reported and are skipped. Attributes describe the entry
// itself, as GetFileAttributesW does.
// No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND; a directory that cannot be read:
// INVALID_HANDLE_VALUE with ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ...
HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE findFile);

}  // namespace Platform
