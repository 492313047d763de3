// Volumes are mounted file systems. Their GUID is derived from the file system's UUID when the
// system knows one, else from its device number and file-system id. The change journal is modelled
// on what Linux keeps for every inode: a file's update sequence number is its inode change time in
// nanoseconds, and its reference number is the inode number.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Volumes.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/FileObject.h"
#include "platform/linux/FileTime.h"
#include "platform/linux/Utf.h"
#include "platform/linux/fs/FileOpener.h"
#include "platform/linux/fs/FileSystemIdentity.h"
#include "platform/linux/fs/PathForms.h"

namespace Platform {
namespace {

constexpr DWORD ERROR_NOT_A_DIRECTORY_NAME = ERROR_DIRECTORY;

BOOL CopyOut(const std::u16string& text, LPWSTR buffer, DWORD bufferLength)
{
    if (!buffer || bufferLength <= text.size()) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

LONGLONG Nanoseconds(const struct timespec& time)
{
    // Clamped so that a time set to an extreme value cannot overflow.
    constexpr LONGLONG kMaxSeconds = 0x7FFFFFFFFFFFFFFFLL / 1000000000LL - 1;
    if (time.tv_sec < 0) return 0;
    if (time.tv_sec > kMaxSeconds) return 0x7FFFFFFFFFFFFFFFLL;
    return static_cast<LONGLONG>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

BOOL QueryJournal(const Detail::FileObject& object, void* out, DWORD outSize, DWORD* returned)
{
    if (!out || outSize < sizeof(USN_JOURNAL_DATA_V0)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    Detail::FileSystemIdentity identity;
    if (!Detail::IdentifyFileSystem(object.Fd(), identity)) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    USN_JOURNAL_DATA_V0 data{};
    data.UsnJournalID = identity.journalId;
    data.FirstUsn = 0;
    data.NextUsn = Nanoseconds(now);
    data.LowestValidUsn = 0;
    data.MaxUsn = 0x7FFFFFFFFFFFFFFFLL;
    std::memcpy(out, &data, sizeof(data));
    if (returned) *returned = sizeof(data);
    return 1;
}

BOOL ReadFileUsnData(Detail::FileObject& object, void* out, DWORD outSize, DWORD* returned)
{
    struct stat st;
    if (!object.TakeOpenLook(st) && fstat(object.Fd(), &st) != 0) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    std::u16string_view name = Detail::LastComponent(object.Path());
    const std::size_t nameOffset = offsetof(USN_RECORD_V2, FileName);
    const std::size_t nameBytes = name.size() * sizeof(char16_t);
    const std::size_t recordLength = (nameOffset + nameBytes + 7) & ~std::size_t{7};
    if (!out || outSize < recordLength || nameBytes > 0xFFFF) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    ULONGLONG parent = 0;
    if (object.ParentIndex()) {
        parent = *object.ParentIndex();
    } else {
        std::string parentPath = object.NativePath();
        while (parentPath.size() > 1 && parentPath.back() == '/') parentPath.pop_back();
        std::size_t cut = parentPath.rfind('/');
        parentPath = cut == std::string::npos ? "." : parentPath.substr(0, cut == 0 ? 1 : cut);
        struct stat up;
        if (stat(parentPath.c_str(), &up) == 0) parent = up.st_ino;
    }

    USN_RECORD_V2 record{};
    record.RecordLength = static_cast<DWORD>(recordLength);
    record.MajorVersion = 2;
    record.MinorVersion = 0;
    record.FileReferenceNumber = st.st_ino;
    record.ParentFileReferenceNumber = parent;
    record.Usn = Nanoseconds(st.st_ctim);
    record.TimeStamp.QuadPart = static_cast<LONGLONG>(Detail::FileTimeOf(st.st_ctim));
    record.FileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    record.FileNameLength = static_cast<WORD>(nameBytes);
    record.FileNameOffset = static_cast<WORD>(nameOffset);
    auto* bytes = static_cast<unsigned char*>(out);
    std::memset(bytes, 0, recordLength);
    std::memcpy(bytes, &record, nameOffset);
    std::memcpy(bytes + nameOffset, name.data(), nameBytes);
    if (returned) *returned = static_cast<DWORD>(recordLength);
    return 1;
}

}  // namespace

BOOL GetVolumePathNameW(LPCWSTR fileName, LPWSTR volumePathName, DWORD bufferLength)
{
    std::u16string_view path = Detail::ViewOf(fileName);
    if (!Detail::IsAbsoluteLinuxPath(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string mountPoint;
    if (!Detail::MountPointOf(Detail::ToNativePath(path), mountPoint)) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    return CopyOut(Detail::NativeToWide(mountPoint), volumePathName, bufferLength);
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR volumeMountPoint, LPWSTR volumeName, DWORD bufferLength)
{
    std::u16string_view path = Detail::ViewOf(volumeMountPoint);
    if (!Detail::IsAbsoluteLinuxPath(path) || !Detail::IsSeparator(path.back())) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string native = Detail::ToNativePath(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_NOT_A_DIRECTORY_NAME);
        return 0;
    }
    Detail::FileSystemIdentity identity;
    if (!Detail::IdentifyFileSystemAt(native, identity)) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    return CopyOut(Detail::VolumeName(identity), volumeName, bufferLength);
}

DWORD GetLogicalDriveStringsW(DWORD bufferLength, LPWSTR buffer)
{
    std::u16string list;
    for (const std::string& point : Detail::WholeFileSystemMountPoints()) {
        list += Detail::Utf8ToUtf16(point);
        list.push_back(u'\0');
    }
    if (list.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!buffer || bufferLength <= list.size()) return static_cast<DWORD>(list.size() + 1);
    std::memcpy(buffer, list.data(), list.size() * sizeof(char16_t));
    buffer[list.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(list.size());
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* /*inBuffer*/, DWORD /*inBufferSize*/, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, OVERLAPPED* overlapped)
{
    if (bytesReturned) *bytesReturned = 0;
    auto object = Detail::LookupHandleAs<Detail::FileObject>(device);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    switch (ioControlCode) {
    case FSCTL_QUERY_USN_JOURNAL: return QueryJournal(*object, outBuffer, outBufferSize, bytesReturned);
    case FSCTL_READ_FILE_USN_DATA: return ReadFileUsnData(*object, outBuffer, outBufferSize, bytesReturned);
    default: SetLastError(ERROR_INVALID_FUNCTION); return 0;
    }
}

}  // namespace Platform
