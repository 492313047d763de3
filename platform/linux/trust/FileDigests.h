#pragma once
// One file's bytes and digests, read once and computed at most once per algorithm, so that the
// embedded check, the catalog hash and the catalog member check of one open file share them.
// Attached to the open file behind a handle and released with it.
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "platform/linux/pe/PeImage.h"
#include "platform/linux/trust/Digest.h"
#include "platform/linux/trust/SubjectFormat.h"

namespace Platform::Detail {

class FileDigests {
public:
    // Files above this size are refused: the bytes are held in memory while the file is open.
    static constexpr std::uint64_t kMaxFileSize = 1ull << 30;

    // fileName tells scripts apart by their extension; nothing else depends on it.
    static std::shared_ptr<FileDigests> FromBytes(ReadBuffer bytes, std::string_view fileName = {});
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
    // The signed format the file is in, or null when it is none.
    const SubjectFormat* Format() const { return format_.get(); }

    // The digest of what the file's signature signs (the Authenticode image digest of a PE
    // image...); nothing when the file is in no signed format or its layout allows no digest.
    std::optional<Detail::ByteBuffer> ContentDigest(DigestAlgorithm algorithm);
    Detail::ByteBuffer FlatDigest(DigestAlgorithm algorithm);
    // What a catalog lists for this file: the content digest of a PE image or cabinet, the flat
    // digest of anything else.
    std::optional<Detail::ByteBuffer> SubjectDigest(DigestAlgorithm algorithm);

    // How many digests have been computed (each is computed once).
    unsigned Computations() const;

    FileDigests(ReadBuffer bytes, std::string_view fileName);
    FileDigests(const FileDigests&) = delete;
    FileDigests& operator=(const FileDigests&) = delete;

private:
    const ReadBuffer bytes_;
    const std::optional<PeImage> image_;
    const std::unique_ptr<SubjectFormat> format_;
    mutable std::mutex lock_;
    std::array<std::optional<Detail::ByteBuffer>, kDigestAlgorithmCount> content_digests_;
    std::array<std::optional<Detail::ByteBuffer>, kDigestAlgorithmCount> flat_digests_;
    unsigned computations_ = 0;
};

}  // namespace Platform::Detail
