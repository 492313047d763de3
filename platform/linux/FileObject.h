#pragma once
// An open file behind a handle. Other parts of the platform layer attach derived data to it
// (the trust provider keeps the file's bytes and digests there, so they are computed once per
// open file however many checks ask for them).
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/HandleTable.h"

namespace Platform::Detail {

class FileObject : public HandleObject {
public:
    FileObject(int fd, std::u16string path, std::string nativePath, bool isDirectory);
    ~FileObject() override;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int Fd() const { return fd_; }
    const std::u16string& Path() const { return path_; }
    const std::string& NativePath() const { return nativePath_; }
    bool IsDirectory() const { return isDirectory_; }

    // Derived data owned by whichever platform part attached it; released with the file.
    std::mutex attachmentLock;
    std::shared_ptr<void> trustAttachment;

private:
    int fd_;
    std::u16string path_;
    std::string nativePath_;
    bool isDirectory_;
};

}  // namespace Platform::Detail
