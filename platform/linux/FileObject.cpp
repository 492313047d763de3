#include "platform/linux/FileObject.h"

#include <unistd.h>

namespace Platform::Detail {

FileObject::FileObject(int fd, std::u16string path, std::string nativePath, bool isDirectory)
    : fd_(fd), path_(std::move(path)), nativePath_(std::move(nativePath)), isDirectory_(isDirectory)
{}

FileObject::~FileObject()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace Platform::Detail
