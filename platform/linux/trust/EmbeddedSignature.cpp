#include "platform/linux/trust/EmbeddedSignature.h"

#include "platform/Trust.h"
#include "platform/linux/trust/IndirectData.h"

namespace Platform::Detail {

EmbeddedOutcome EmbeddedSignature::Verify(FileDigests& file, DWORD signatureIndex, std::int64_t now)
{
    EmbeddedOutcome out;
    out.signature.verifiedAt = now;
    out.signature.result = TRUST_E_NOSIGNATURE;
    const PeImage* image = file.Image();
    if (!image) {
        out.signature.result = TRUST_E_SUBJECT_FORM_UNKNOWN;
        return out;
    }
    const auto entry = image->FirstSignedDataEntry();
    if (!entry) return out;
    auto primary = ParseSignedData(entry->content);
    if (!primary) return out;

    std::vector<ByteSpan> nested;
    if (primary->signers.size() == 1) nested = NestedSignatures(primary->signers[0]);
    out.secondarySignatures = static_cast<DWORD>(nested.size());
    std::optional<SignedDataView> chosen;
    if (signatureIndex == 0)
        chosen = std::move(primary);
    else if (signatureIndex <= nested.size())
        chosen = ParseSignedData(nested[signatureIndex - 1]);
    if (!chosen) return out;

    const ContentCheck imageDigestMatches = [&file](ByteSpan contentValue) -> HRESULT {
        const auto indirect = ParseIndirectData(contentValue);
        if (!indirect) return TRUST_E_NOSIGNATURE;
        const auto digest = file.ImageDigest(indirect->algorithm);
        return digest && SameBytes(*digest, indirect->digest) ? 0 : TRUST_E_BAD_DIGEST;
    };
    out.signature = SignatureVerifier::Verify(*chosen, Oids::SpcIndirectData, imageDigestMatches, now);
    return out;
}

}  // namespace Platform::Detail
