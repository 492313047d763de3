#pragma once
// An installer package: a compound file whose root holds the signature in the stream
// "\x05DigitalSignature". What it signs is every other stream's bytes, storage by storage with
// the entries of each sorted by their raw UTF-16LE names, each storage's class id after its
// entries. With the extended stream "\x05MsiDigitalSignatureEx", the digest of the entries'
// metadata (names, sizes, class ids, state bits, times) comes first, and the stream must hold it.
#include <optional>

#include "platform/linux/trust/CompoundFile.h"
#include "platform/linux/trust/SubjectFormat.h"

namespace Platform::Detail {

class InstallerSubject : public SubjectFormat {
public:
    // Null unless bytes are a well-formed compound file.
    static std::unique_ptr<InstallerSubject> Read(ByteSpan bytes);

    ByteSpan Signature() const override { return signature_; }
    std::optional<ByteBuffer> ContentDigest(DigestAlgorithm algorithm) const override;

private:
    explicit InstallerSubject(CompoundFile file) : file_(std::move(file)) {}
    // The entries of a storage in hashing order, without the signature streams at the root;
    // nothing when the tree is broken, nested too deep or reaches an entry twice.
    std::optional<std::vector<std::uint32_t>> SortedChildren(std::uint32_t storage, std::vector<bool>& seen) const;
    bool HashContent(EVP_MD_CTX* md, std::uint32_t storage, std::vector<bool>& seen, int depth) const;
    bool HashMetadata(EVP_MD_CTX* md, std::uint32_t entry, std::vector<bool>& seen, int depth) const;

    CompoundFile file_;
    ByteBuffer signature_;
    std::optional<ByteBuffer> extended_;  // the extended stream's bytes, when it is there
};

}  // namespace Platform::Detail
