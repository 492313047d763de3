#include "platform/linux/fs/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform::Detail {

MappedFile::~MappedFile()
{
    if (data_) munmap(data_, size_);
}

bool MappedFile::Map(const std::string& nativePath)
{
    int fd;
    do {
        fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EACCES;
        ok = false;
    }
    if (ok && st.st_size > 0) {
        void* data = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            ok = false;
        } else {
            data_ = data;
            size_ = static_cast<std::size_t>(st.st_size);
        }
    }
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

}  // namespace Platform::Detail
