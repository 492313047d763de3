#include "platform/linux/fs/Native.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/linux/FileObject.h"
#include "platform/linux/Utf.h"
#include "platform/linux/fs/FileOpener.h"
#include "platform/linux/fs/FileSystemIdentity.h"
#include "platform/linux/fs/PathForms.h"

namespace Platform::Detail {
namespace {

NTSTATUS StatusOf(const OpenOutcome& outcome)
{
    switch (outcome.failure) {
    case OpenFailure::None: return STATUS_SUCCESS;
    case OpenFailure::MissingParent: return STATUS_OBJECT_PATH_NOT_FOUND;
    case OpenFailure::IsDirectory: return STATUS_FILE_IS_A_DIRECTORY;
    case OpenFailure::NotDirectory: return STATUS_NOT_A_DIRECTORY;
    case OpenFailure::NotRegularFile: return STATUS_ACCESS_DENIED;
    case OpenFailure::TableFull: return STATUS_TOO_MANY_OPENED_FILES;
    case OpenFailure::Errno: break;
    }
    switch (outcome.errnum) {
    case ENOENT: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return STATUS_OBJECT_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return STATUS_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return STATUS_TOO_MANY_OPENED_FILES;
    case ENAMETOOLONG: return STATUS_OBJECT_NAME_INVALID;
    case ENOMEM: return STATUS_NO_MEMORY;
    default: return STATUS_UNSUCCESSFUL;
    }
}

// Native calls leave the thread's last error alone on the platform; setting it here as well lets
// a caller that reports "failed with error N" name the reason.
NTSTATUS Fail(IO_STATUS_BLOCK* ioStatusBlock, NTSTATUS status, DWORD win32Error)
{
    if (ioStatusBlock) {
        ioStatusBlock->Status = status;
        ioStatusBlock->Information = 0;
    }
    SetLastError(win32Error);
    return status;
}

// A name below a directory handle: one or more components, none of them "." or "..", so that
// the name cannot climb out of the directory.
bool IsNameBelow(std::u16string_view name)
{
    if (name.empty() || IsSeparator(name.front()) || IsSeparator(name.back())) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::u16string_view part = name.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}

// The open of a name below the directory handle root, from that directory. A file directly in it
// gets the directory's inode as its parent's, which the change record would otherwise look up.
NTSTATUS PrepareBelow(HANDLE root, std::u16string_view name, OpenRequest& request,
                      std::shared_ptr<FileObject>& directory)
{
    directory = LookupHandleAs<FileObject>(root);
    if (!directory) return STATUS_INVALID_HANDLE;
    if (!directory->IsDirectory()) return STATUS_INVALID_PARAMETER;
    if (!IsNameBelow(name)) return STATUS_OBJECT_NAME_INVALID;
    request.relativeTo = directory->Fd();
    request.relativePath = ToNativePath(name);
    if (request.relativePath.find('/') == std::string::npos) request.parentIndex = directory->Index();
    // Each whole path is sized once: a catalog walk opens thousands of names this way.
    const std::u16string& base = directory->Path();
    request.path.reserve(base.size() + 1 + name.size());
    request.path.assign(base);
    if (!base.empty() && !IsSeparator(base.back())) request.path.push_back(kPathSeparator);
    request.path.append(name);
    const std::string& nativeBase = directory->NativePath();
    request.nativePath.reserve(nativeBase.size() + 1 + request.relativePath.size());
    request.nativePath.assign(nativeBase);
    if (request.nativePath.empty() || request.nativePath.back() != '/') request.nativePath.push_back('/');
    request.nativePath += request.relativePath;
    return STATUS_SUCCESS;
}

}  // namespace

void RtlInitUnicodeString(UNICODE_STRING* destination, LPCWSTR source)
{
    if (!destination) return;
    std::size_t units = ViewOf(source).size();
    if (units > 0x7FFE) units = 0x7FFE;  // the counts are 16-bit byte counts
    destination->Length = static_cast<USHORT>(units * sizeof(char16_t));
    destination->MaximumLength = source ? static_cast<USHORT>(destination->Length + sizeof(char16_t)) : 0;
    destination->Buffer = const_cast<WCHAR*>(source);
}

NTSTATUS NtOpenFile(HANDLE* fileHandle, ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* objectAttributes,
                    IO_STATUS_BLOCK* ioStatusBlock, ULONG /*shareAccess*/, ULONG openOptions)
{
    if (fileHandle) *fileHandle = nullptr;
    if (!fileHandle || !objectAttributes || objectAttributes->Length != sizeof(OBJECT_ATTRIBUTES) ||
        !objectAttributes->ObjectName || (objectAttributes->ObjectName->Length & 1) || (desiredAccess & kWriteRights) ||
        ((openOptions & FILE_DIRECTORY_FILE) && (openOptions & FILE_NON_DIRECTORY_FILE)))
        return Fail(ioStatusBlock, STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER);
    const UNICODE_STRING& name = *objectAttributes->ObjectName;
    if (name.Length && !name.Buffer) return Fail(ioStatusBlock, STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER);

    const std::u16string_view given(name.Buffer ? name.Buffer : u"", name.Length / sizeof(char16_t));
    OpenRequest request;
    if (!objectAttributes->RootDirectory) request.path.assign(given);
    request.readData = (desiredAccess & kReadDataRights) != 0;
    request.sequential = (openOptions & FILE_SEQUENTIAL_ONLY) != 0;
    request.rule = (openOptions & FILE_DIRECTORY_FILE)       ? DirectoryRule::DirectoryOnly
                   : (openOptions & FILE_NON_DIRECTORY_FILE) ? DirectoryRule::FileOnly
                                                             : DirectoryRule::Either;
    std::shared_ptr<FileObject> directory;  // held while its descriptor is used
    if (objectAttributes->RootDirectory) {
        NTSTATUS status = PrepareBelow(objectAttributes->RootDirectory, given, request, directory);
        if (status != STATUS_SUCCESS)
            return Fail(ioStatusBlock, status,
                        status == STATUS_INVALID_HANDLE      ? ERROR_INVALID_HANDLE
                        : status == STATUS_INVALID_PARAMETER ? ERROR_INVALID_PARAMETER
                                                             : ERROR_INVALID_NAME);
    } else if (auto volume = SplitVolumeGuidPath(request.path); volume && StartsWithNoCase(request.path, u"\\??\\")) {
        auto mountPoint = MountPointOfVolume(volume->guid);
        if (!mountPoint) return Fail(ioStatusBlock, STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND);
        request.nativePath = *mountPoint + ToNativePath(volume->rest);
    } else if (StartsWithNoCase(request.path, u"\\Device\\")) {
        return Fail(ioStatusBlock, STATUS_OBJECT_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND);
    } else if (StartsWithNoCase(request.path, u"\\??\\")) {
        return Fail(ioStatusBlock, STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND);
    } else if (!IsAbsoluteLinuxPath(request.path)) {
        return Fail(ioStatusBlock, STATUS_OBJECT_PATH_SYNTAX_BAD, ERROR_INVALID_NAME);
    } else {
        request.nativePath = ToNativePath(request.path);
    }

    OpenOutcome outcome = OpenPath(std::move(request));
    if (!outcome.handle) return Fail(ioStatusBlock, StatusOf(outcome), Win32ErrorOf(outcome));
    *fileHandle = outcome.handle;
    if (ioStatusBlock) {
        ioStatusBlock->Status = STATUS_SUCCESS;
        ioStatusBlock->Information = FILE_OPENED;
    }
    return STATUS_SUCCESS;
}

NTSTATUS NtQueryInformationFile(HANDLE fileHandle, IO_STATUS_BLOCK* ioStatusBlock, void* fileInformation, ULONG length,
                                FILE_INFORMATION_CLASS fileInformationClass)
{
    auto object = LookupHandleAs<FileObject>(fileHandle);
    if (!object) return Fail(ioStatusBlock, STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE);
    if (fileInformationClass != FileInternalInformation)
        return Fail(ioStatusBlock, STATUS_INVALID_INFO_CLASS, ERROR_INVALID_PARAMETER);
    if (!fileInformation || length < sizeof(FILE_INTERNAL_INFORMATION))
        return Fail(ioStatusBlock, STATUS_INFO_LENGTH_MISMATCH, ERROR_INSUFFICIENT_BUFFER);
    struct stat st;
    if (fstat(object->Fd(), &st) != 0) return Fail(ioStatusBlock, STATUS_UNSUCCESSFUL, ERROR_INVALID_FUNCTION);
    FILE_INTERNAL_INFORMATION info{};
    info.IndexNumber.QuadPart = static_cast<LONGLONG>(st.st_ino);
    std::memcpy(fileInformation, &info, sizeof(info));
    if (ioStatusBlock) {
        ioStatusBlock->Status = STATUS_SUCCESS;
        ioStatusBlock->Information = sizeof(info);
    }
    return STATUS_SUCCESS;
}

}  // namespace Platform::Detail
