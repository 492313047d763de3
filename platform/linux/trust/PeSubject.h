#pragma once
// A PE image: the first certificate-table entry of revision 2 holds the signature; it signs the
// Authenticode image digest.
#include "platform/linux/trust/SubjectFormat.h"

namespace Platform::Detail {

class PeSubject : public SubjectFormat {
public:
    PeSubject(ByteSpan bytes, const PeImage& image) : bytes_(bytes), image_(image) {}

    ByteSpan Signature() const override;
    std::optional<ByteBuffer> ContentDigest(DigestAlgorithm algorithm) const override;
    bool ListedByContentDigest() const override { return true; }

private:
    ByteSpan bytes_;
    const PeImage& image_;
};

}  // namespace Platform::Detail
