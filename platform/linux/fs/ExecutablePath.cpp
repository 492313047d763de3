#include "platform/linux/fs/ExecutablePath.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Platform::Detail {

std::optional<std::string> ExecutablePath()
{
    for (std::size_t size = 256; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    }
    errno = ENAMETOOLONG;
    return std::nullopt;
}

}  // namespace Platform::Detail
