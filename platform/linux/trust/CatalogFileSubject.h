#pragma once
// A catalog given as the file to verify: the whole file is the signed message, and what it signs
// is its own trust list, carried inside it.
#include "platform/linux/trust/SubjectFormat.h"

namespace Platform::Detail {

class CatalogFileSubject : public SubjectFormat {
public:
    // Null unless bytes are signed data whose content is a trust list.
    static std::unique_ptr<CatalogFileSubject> Read(ByteSpan bytes);

    ByteSpan Signature() const override { return bytes_; }
    bool SignsTrustList() const override { return true; }
    // The trust list is covered by the signature's own message digest.
    std::optional<ByteBuffer> ContentDigest(DigestAlgorithm) const override { return std::nullopt; }

private:
    explicit CatalogFileSubject(ByteSpan bytes) : bytes_(bytes) {}
    ByteSpan bytes_;
};

}  // namespace Platform::Detail
