#pragma once
// A cabinet. A signed one reserves 20 bytes in its header; they give the signature's offset and
// size, and the signature fills the file to its end. The digest covers the header without the
// fields that signing changes (the cabinet's number in a set and the reserved area but its last
// four bytes) and everything after the header up to the signature; an unsigned cabinet's digest
// covers everything but the first reserved field.
#include "platform/linux/trust/SubjectFormat.h"

namespace Platform::Detail {

class CabinetSubject : public SubjectFormat {
public:
    // Null unless bytes start with a cabinet header.
    static std::unique_ptr<CabinetSubject> Read(ByteSpan bytes);

    ByteSpan Signature() const override { return signature_; }
    std::optional<ByteBuffer> ContentDigest(DigestAlgorithm algorithm) const override;
    bool ListedByContentDigest() const override { return true; }

private:
    explicit CabinetSubject(ByteSpan bytes) : bytes_(bytes) {}

    ByteSpan bytes_;
    ByteSpan signature_;
    std::optional<std::uint64_t> signatureOffset_;  // a reserved header that names a signature
    bool signatureEndsFile_ = true;
};

}  // namespace Platform::Detail
