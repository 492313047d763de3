#pragma once
// The one way this layer opens a path into a file handle, shared by CreateFileW and NtOpenFile so
// that both hand out the same kind of open-file object.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Types.h"

namespace Platform::Detail {

// Rights that read a file's data; without one of them a handle is for attributes only.
constexpr DWORD kReadDataRights = 0x80000000 /* GENERIC_READ */ | 0x20000000 /* GENERIC_EXECUTE */ |
                                  0x1 /* FILE_READ_DATA */ | 0x20 /* FILE_EXECUTE */;
// Rights that would change a file, its metadata or its security: this layer grants none.
constexpr DWORD kWriteRights = 0x40000000 /* GENERIC_WRITE */ | 0x10000000 /* GENERIC_ALL */ |
                               0x2 /* FILE_WRITE_DATA */ | 0x4 /* FILE_APPEND_DATA */ | 0x10 /* FILE_WRITE_EA */ |
                               0x40 /* FILE_DELETE_CHILD */ | 0x100 /* FILE_WRITE_ATTRIBUTES */ | 0x10000 /* DELETE */ |
                               0x40000 /* WRITE_DAC */ | 0x80000 /* WRITE_OWNER */;

enum class DirectoryRule { FileOnly, DirectoryOnly, Either };

enum class OpenFailure {
    None,
    Errno,           // errnum holds the reason
    MissingParent,   // a directory on the way does not exist
    IsDirectory,     // a directory where a file was asked for
    NotDirectory,    // a file where a directory was asked for
    NotRegularFile,  // a device, pipe or socket: reading one could block or never end
    TableFull,
};

struct OpenOutcome {
    HANDLE handle = nullptr;
    OpenFailure failure = OpenFailure::None;
    int errnum = 0;
};

struct OpenRequest {
    std::u16string path;     // as the caller gave it; below a directory handle, that handle's path and the name
    std::string nativePath;  // as the file system takes it, whole
    // A name opened from an open directory rather than along the whole path: relativeTo is that
    // directory's descriptor and relativePath the name below it.
    int relativeTo = AT_FDCWD;
    std::string relativePath;
    std::optional<std::uint64_t> parentIndex;  // the directory's inode, when the file is directly in it
    bool readData = false;                     // false opens for attributes only
    DirectoryRule rule = DirectoryRule::FileOnly;
    bool sequential = false;
};

// Takes the request: its paths become the open file's.
OpenOutcome OpenPath(OpenRequest request);

// The platform's last-error value for a failed open.
DWORD Win32ErrorOf(const OpenOutcome& outcome);

// Attributes as the platform reports them, from lstat() of an entry.
DWORD AttributesOf(const struct stat& linkStat, bool linkLeadsToDirectory);

}  // namespace Platform::Detail
