#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/FileObject.h"
#include "platform/linux/FileTime.h"

namespace Platform {
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information)
{
    auto object = Detail::LookupHandleAs<Detail::FileObject>(file);
    if (!object || information == nullptr) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    struct stat st {};
    if (::fstat(object->Fd(), &st) != 0) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    *information = {};
    information->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    information->ftCreationTime = Detail::ToFileTime(Detail::FileTimeOf(st.st_ctim));
    information->ftLastAccessTime = Detail::ToFileTime(Detail::FileTimeOf(st.st_atim));
    information->ftLastWriteTime = Detail::ToFileTime(Detail::FileTimeOf(st.st_mtim));
    // The device number stands for the volume: folded to 32 bits, as the platform's serial is.
    std::uint64_t device = static_cast<std::uint64_t>(st.st_dev);
    information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    information->nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
    information->nFileSizeLow = static_cast<DWORD>(st.st_size);
    information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_ino) >> 32);
    information->nFileIndexLow = static_cast<DWORD>(st.st_ino);
    return 1;
}

}  // namespace Platform
