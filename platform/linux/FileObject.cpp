#include "platform/linux/FileObject.h"

#include <unistd.h>

namespace Platform::Detail {

FileObject::FileObject(int fd, std::u16string path, std::string nativePath, bool isDirectory,
                       const struct stat* openLook, std::optional<std::uint64_t> parentIndex)
    : fd_(fd),
      path_(std::move(path)),
      nativePath_(std::move(nativePath)),
      isDirectory_(isDirectory),
      parentIndex_(parentIndex)
{
    if (!openLook) return;
    index_ = static_cast<std::uint64_t>(openLook->st_ino);
    openLook_ = *openLook;
    openedAt_ = std::chrono::steady_clock::now();
    openLookLeft_ = true;
}

bool FileObject::TakeOpenLook(struct stat& look)
{
    // Long enough for the query that follows the open, short enough that no caller could have
    // changed the file meanwhile and expect to see it.
    constexpr auto kMoment = std::chrono::milliseconds(1);
    if (!openLookLeft_.exchange(false)) return false;
    if (std::chrono::steady_clock::now() - openedAt_ > kMoment) return false;
    look = openLook_;
    return true;
}

FileObject::~FileObject()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace Platform::Detail
