#pragma once
// One file's bytes and digests, read once and computed at most once per algorithm, so that the
// embedded check, the catalog hash and the catalog member check of one open file share them.
// Attached to the open file behind a handle and released with it.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Types.h"
#include "platform/linux/pe/PeImage.h"
#include "platform/linux/trust/Digest.h"

namespace Platform::Detail {

class FileDigests {
public:
    // Files above this size are refused: the bytes are held in memory while the file is open.
    static constexpr std::uint64_t kMaxFileSize = 1ull << 30;

    static std::shared_ptr<FileDigests> FromBytes(ReadBuffer bytes);
    // The digests of the file open behind handle, attached to it on first use; null with *error
    // set when the handle is not an open file or cannot be read.
    static std::shared_ptr<FileDigests> ForHandle(HANDLE file, DWORD* error);
    static std::shared_ptr<FileDigests> ForPath(const std::string& nativePath, DWORD* error);
    // Reads a whole open file (from offset 0, up to kMaxFileSize) without moving its position.
    static bool ReadDescriptor(int fd, ReadBuffer& out, DWORD* error);
    static bool ReadDescriptor(int fd, ByteBuffer& out, DWORD* error);

    ByteSpan Bytes() const { return bytes_; }
    // The PE view of the bytes, or null when they are not a PE image.
    const PeImage* Image() const { return image_ ? &*image_ : nullptr; }

    // The Authenticode image digest; nothing when the file is not a PE image or its certificate
    // table is malformed.
    std::optional<Detail::ByteBuffer> ImageDigest(DigestAlgorithm algorithm);
    Detail::ByteBuffer FlatDigest(DigestAlgorithm algorithm);
    // What a catalog lists for this file: the image digest of a PE image, the flat digest of
    // anything else.
    std::optional<Detail::ByteBuffer> SubjectDigest(DigestAlgorithm algorithm);

    // How many digests have been computed (each is computed once).
    unsigned Computations() const;

    explicit FileDigests(ReadBuffer bytes);
    FileDigests(const FileDigests&) = delete;
    FileDigests& operator=(const FileDigests&) = delete;

private:
    const ReadBuffer bytes_;
    const std::optional<PeImage> image_;
    mutable std::mutex lock_;
    std::array<std::optional<Detail::ByteBuffer>, kDigestAlgorithmCount> image_digests_;
    std::array<std::optional<Detail::ByteBuffer>, kDigestAlgorithmCount> flat_digests_;
    unsigned computations_ = 0;
};

}  // namespace Platform::Detail
