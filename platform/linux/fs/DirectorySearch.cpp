#include "platform/linux/fs/DirectorySearch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/FileTime.h"
#include "platform/linux/Utf.h"
#include "platform/linux/fs/FileOpener.h"
#include "platform/linux/fs/PathForms.h"
#include "platform/linux/fs/Wildcard.h"

namespace Platform::Detail {

bool DirectorySearch::Start(std::u16string_view fullPattern, DWORD& error)
{
    std::size_t cut = fullPattern.find_last_of(u"\\/");
    std::u16string_view directory = cut == std::u16string_view::npos ? u"." : fullPattern.substr(0, cut + 1);
    pattern_ = std::u16string(cut == std::u16string_view::npos ? fullPattern : fullPattern.substr(cut + 1));
    if (pattern_.empty()) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    std::string native = ToNativePath(directory);
    dir_ = opendir(native.c_str());
    if (!dir_) {
        error = (errno == ENOENT || errno == ENOTDIR) ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
        return false;
    }
    return true;
}

DirectorySearch::~DirectorySearch()
{
    if (dir_) closedir(dir_);
}

bool DirectorySearch::Describe(const std::string& name, const std::u16string& wide, WIN32_FIND_DATAW& data)
{
    // Linux names hold at most 255 bytes, which never make MAX_PATH UTF-16 units; the check keeps
    // cFileName safe should a file system ever return more.
    if (wide.size() >= MAX_PATH) {
        errno = ENAMETOOLONG;
        return false;
    }
    struct stat st;
    if (fstatat(dirfd(dir_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    struct stat target;
    bool toDirectory =
        S_ISLNK(st.st_mode) && fstatat(dirfd(dir_), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
    std::memset(&data, 0, sizeof(data));
    data.dwFileAttributes = AttributesOf(st, toDirectory);
    if (S_ISLNK(st.st_mode)) data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    ULONGLONG modified = FileTimeOf(st.st_mtim);
    ULONGLONG changed = FileTimeOf(st.st_ctim);
    data.ftCreationTime = ToFileTime(changed < modified ? changed : modified);
    data.ftLastAccessTime = ToFileTime(FileTimeOf(st.st_atim));
    data.ftLastWriteTime = ToFileTime(modified);
    if (S_ISREG(st.st_mode)) {
        auto size = static_cast<ULONGLONG>(st.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
    }
    std::memcpy(data.cFileName, wide.data(), wide.size() * sizeof(char16_t));
    data.cFileName[wide.size()] = 0;
    return true;
}

bool DirectorySearch::Next(WIN32_FIND_DATAW& data, DWORD& error)
{
    while (dotEntriesLeft_ > 0) {
        std::string name = dotEntriesLeft_-- == 2 ? "." : "..";
        std::u16string wide = NativeToWide(name);
        if (MatchesWildcard(pattern_, wide) && Describe(name, wide, data)) return true;
    }
    for (;;) {
        errno = 0;
        dirent* entry = readdir(dir_);
        if (!entry) {
            error = errno ? ErrorFromErrno(errno) : ERROR_NO_MORE_FILES;
            return false;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        std::u16string wide = NativeToWide(entry->d_name);
        if (!MatchesWildcard(pattern_, wide)) continue;
        if (Describe(entry->d_name, wide, data)) return true;
        // An entry gone meanwhile is simply not there; one that cannot be looked at ends the
        // search with its error rather than vanishing from it.
        if (errno != ENOENT) {
            error = ErrorFromErrno(errno);
            return false;
        }
    }
}

}  // namespace Platform::Detail
