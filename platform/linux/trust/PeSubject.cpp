#include "platform/linux/trust/PeSubject.h"

namespace Platform::Detail {

ByteSpan PeSubject::Signature() const
{
    const auto entry = image_.FirstSignedDataEntry();
    return entry ? entry->content : ByteSpan{};
}

std::optional<ByteBuffer> PeSubject::ContentDigest(DigestAlgorithm algorithm) const
{
    const auto ranges = image_.AuthenticodeRanges();
    if (!ranges) return std::nullopt;
    return ComputeDigest(algorithm, bytes_, *ranges, image_.AuthenticodePadding());
}

}  // namespace Platform::Detail
