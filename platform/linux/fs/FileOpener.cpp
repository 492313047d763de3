#include "platform/linux/fs/FileOpener.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/FileObject.h"

namespace Platform::Detail {
namespace {

// Whether a directory on the way to path (relative to directory) is missing.
bool ParentMissing(int directory, const std::string& path)
{
    std::string parent = path;
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    std::size_t cut = parent.rfind('/');
    if (cut == std::string::npos) return false;  // a single name: its parent is the directory itself
    parent.resize(cut == 0 ? 1 : cut);
    struct stat st;
    return fstatat(directory, parent.c_str(), &st, 0) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

OpenOutcome OpenPath(OpenRequest request)
{
    OpenOutcome outcome;
    // Non-blocking, so that opening a pipe without a writer cannot hang before it is refused.
    int flags = O_CLOEXEC | O_NOCTTY | (request.readData ? (O_RDONLY | O_NONBLOCK) : O_PATH);
    if (request.rule == DirectoryRule::DirectoryOnly) flags |= O_DIRECTORY;
    const std::string& target = request.relativeTo == AT_FDCWD ? request.nativePath : request.relativePath;
    int fd;
    do {
        fd = openat(request.relativeTo, target.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        outcome.errnum = errno;
        if (errno == ENOENT && ParentMissing(request.relativeTo, target))
            outcome.failure = OpenFailure::MissingParent;
        else if (errno == ENOTDIR && request.rule == DirectoryRule::DirectoryOnly)
            outcome.failure = OpenFailure::NotDirectory;
        else
            outcome.failure = OpenFailure::Errno;
        return outcome;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        outcome.errnum = errno;
        outcome.failure = OpenFailure::Errno;
        close(fd);
        return outcome;
    }
    const bool isDirectory = S_ISDIR(st.st_mode);
    if (isDirectory && request.rule == DirectoryRule::FileOnly)
        outcome.failure = OpenFailure::IsDirectory;
    else if (!isDirectory && !S_ISREG(st.st_mode))
        outcome.failure = OpenFailure::NotRegularFile;
    if (outcome.failure != OpenFailure::None) {
        close(fd);
        return outcome;
    }
    if (request.readData) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (request.sequential && !isDirectory) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    auto object = std::make_shared<FileObject>(fd, std::move(request.path), std::move(request.nativePath), isDirectory,
                                               &st, request.parentIndex);
    outcome.handle = RegisterHandle(std::move(object));
    if (!outcome.handle) outcome.failure = OpenFailure::TableFull;
    return outcome;
}

DWORD Win32ErrorOf(const OpenOutcome& outcome)
{
    switch (outcome.failure) {
    case OpenFailure::None: return ERROR_SUCCESS;
    case OpenFailure::MissingParent:
    case OpenFailure::NotDirectory: return ERROR_PATH_NOT_FOUND;
    case OpenFailure::IsDirectory:
    case OpenFailure::NotRegularFile: return ERROR_ACCESS_DENIED;
    case OpenFailure::TableFull: return ERROR_TOO_MANY_OPEN_FILES;
    case OpenFailure::Errno: break;
    }
    return ErrorFromErrno(outcome.errnum);
}

DWORD AttributesOf(const struct stat& linkStat, bool linkLeadsToDirectory)
{
    if (S_ISLNK(linkStat.st_mode))
        return FILE_ATTRIBUTE_REPARSE_POINT | (linkLeadsToDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0);
    if (S_ISDIR(linkStat.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return FILE_ATTRIBUTE_NORMAL;
}

}  // namespace Platform::Detail
