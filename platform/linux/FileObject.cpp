#include "platform/linux/FileObject.h"

#include <unistd.h>

namespace Platform::Detail {

FileObject::FileObject(int fd, std::u16string path, std::string nativePath, bool isDirectory, std::uint64_t index,
                       std::optional<std::uint64_t> parentIndex)
    : fd_(fd),
      path_(std::move(path)),
      nativePath_(std::move(nativePath)),
      isDirectory_(isDirectory),
      index_(index),
      parentIndex_(parentIndex)
{}

FileObject::~FileObject()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace Platform::Detail
