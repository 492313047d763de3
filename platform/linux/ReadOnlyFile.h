#pragma once
// A file opened by its native path for reading, closed with this object.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace Platform::Detail {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& nativePath)
        : fd_(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC)), openErrno_(fd_ < 0 ? errno : 0)
    {}
    ~ReadOnlyFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // errno of the failed open.
    int OpenErrno() const { return openErrno_; }

private:
    int fd_;
    int openErrno_;
};

}  // namespace Platform::Detail
