#pragma once
// An open file behind a handle. Other parts of the platform layer attach derived data to it
// (the trust provider keeps the file's bytes and digests there, so they are computed once per
// open file however many checks ask for them).
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/HandleTable.h"

namespace Platform::Detail {

class FileObject : public HandleObject {
public:
    // openLook: the file's status as the open took it; parentIndex: its directory's inode, when the
    // file was opened by its name from a handle of that directory.
    FileObject(int fd, std::u16string path, std::string nativePath, bool isDirectory,
               const struct stat* openLook = nullptr, std::optional<std::uint64_t> parentIndex = std::nullopt);
    ~FileObject() override;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int Fd() const { return fd_; }
    const std::u16string& Path() const { return path_; }
    const std::string& NativePath() const { return nativePath_; }
    bool IsDirectory() const { return isDirectory_; }
    // An open descriptor keeps its inode: these never change while the handle lives.
    std::uint64_t Index() const { return index_; }
    const std::optional<std::uint64_t>& ParentIndex() const { return parentIndex_; }

    // The status the open took, handed once to a query that comes within a moment of the open (a
    // catalog's identity is asked for right after it is opened): looking again so soon would
    // only repeat it. A later or second query finds nothing here and looks at the file itself.
    bool TakeOpenLook(struct stat& look);

    // Derived data owned by whichever platform part attached it; released with the file.
    std::mutex attachmentLock;
    std::shared_ptr<void> trustAttachment;

private:
    int fd_;
    std::u16string path_;
    std::string nativePath_;
    bool isDirectory_;
    std::uint64_t index_ = 0;
    std::optional<std::uint64_t> parentIndex_;
    struct stat openLook_ {};
    std::chrono::steady_clock::time_point openedAt_;
    std::atomic<bool> openLookLeft_{false};
};

}  // namespace Platform::Detail
