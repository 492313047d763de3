#include "platform/linux/trust/IndirectData.h"

namespace Platform::Detail {

std::optional<IndirectData> ParseIndirectData(ByteSpan sequenceValue)
{
    DerReader r(sequenceValue);
    auto data = r.Read(Tag::Sequence);
    auto digestInfo = r.Read(Tag::Sequence);
    if (!data || !digestInfo) return std::nullopt;
    auto type = DerReader(data->content).Read(Tag::Oid);
    DerReader d(digestInfo->content);
    auto algorithmId = d.Read(Tag::Sequence);
    auto digest = d.Read(Tag::OctetString);
    if (!type || !algorithmId || !digest) return std::nullopt;
    auto oid = DerReader(algorithmId->content).Read(Tag::Oid);
    if (!oid) return std::nullopt;
    const auto algorithm = DigestAlgorithmFromOid(oid->content);
    if (!algorithm || !IsContentDigestAlgorithm(*algorithm)) return std::nullopt;
    return IndirectData{type->content, *algorithm, digest->content};
}

}  // namespace Platform::Detail
