#include "platform/linux/trust/FileDigests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Errors.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/FileObject.h"
#include "platform/linux/ReadOnlyFile.h"

namespace Platform::Detail {
namespace {

constexpr DWORD kErrorFileTooLarge = 223;

template <class Buffer>
bool ReadWhole(int fd, Buffer& out, DWORD* error)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = ErrorFromErrno(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > FileDigests::kMaxFileSize) {
        *error = kErrorFileTooLarge;
        return false;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    // pread keeps the handle's own position untouched. Never past the size fstat reported: a
    // pseudo-file reports none and may block on a read or never end, and a file that grows
    // meanwhile is taken as it was.
    while (have < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + have, out.size() - have, static_cast<off_t>(have));
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = ErrorFromErrno(errno);
            return false;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return true;
}

}  // namespace

bool FileDigests::ReadDescriptor(int fd, ReadBuffer& out, DWORD* error) { return ReadWhole(fd, out, error); }

bool FileDigests::ReadDescriptor(int fd, ByteBuffer& out, DWORD* error) { return ReadWhole(fd, out, error); }

FileDigests::FileDigests(ReadBuffer bytes, std::string_view fileName)
    : bytes_(std::move(bytes)),
      image_(PeImage::Parse(bytes_)),
      format_(ReadSubjectFormat(bytes_, image_ ? &*image_ : nullptr, fileName))
{}

std::shared_ptr<FileDigests> FileDigests::FromBytes(ReadBuffer bytes, std::string_view fileName)
{
    return std::make_shared<FileDigests>(std::move(bytes), fileName);
}

std::shared_ptr<FileDigests> FileDigests::ForHandle(HANDLE file, DWORD* error)
{
    auto object = LookupHandleAs<FileObject>(file);
    if (!object || object->IsDirectory()) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    std::lock_guard guard(object->attachmentLock);
    if (auto attached = std::static_pointer_cast<FileDigests>(object->trustAttachment)) return attached;
    ReadBuffer bytes;
    if (!ReadDescriptor(object->Fd(), bytes, error)) return nullptr;
    auto digests = FromBytes(std::move(bytes), object->NativePath());
    object->trustAttachment = digests;
    return digests;
}

std::shared_ptr<FileDigests> FileDigests::ForPath(const std::string& nativePath, DWORD* error)
{
    const ReadOnlyFile file(nativePath);
    if (!file.IsOpen()) {
        *error = ErrorFromErrno(file.OpenErrno());
        return nullptr;
    }
    ReadBuffer bytes;
    return ReadDescriptor(file.Fd(), bytes, error) ? FromBytes(std::move(bytes), nativePath) : nullptr;
}

std::optional<Detail::ByteBuffer> FileDigests::ContentDigest(DigestAlgorithm algorithm)
{
    if (!format_) return std::nullopt;
    std::lock_guard guard(lock_);
    auto& slot = content_digests_[static_cast<int>(algorithm)];
    if (!slot) {
        slot = format_->ContentDigest(algorithm);
        if (!slot) return std::nullopt;
        ++computations_;
    }
    return slot;
}

Detail::ByteBuffer FileDigests::FlatDigest(DigestAlgorithm algorithm)
{
    std::lock_guard guard(lock_);
    auto& slot = flat_digests_[static_cast<int>(algorithm)];
    if (!slot) {
        slot = ComputeDigest(algorithm, bytes_);
        ++computations_;
    }
    return *slot;
}

std::optional<Detail::ByteBuffer> FileDigests::SubjectDigest(DigestAlgorithm algorithm)
{
    return format_ && format_->ListedByContentDigest() ? ContentDigest(algorithm) : FlatDigest(algorithm);
}

unsigned FileDigests::Computations() const
{
    std::lock_guard guard(lock_);
    return computations_;
}

}  // namespace Platform::Detail
