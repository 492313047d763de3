#include "platform/linux/trust/EmbeddedSignature.h"

#include "platform/Trust.h"
#include "platform/linux/trust/IndirectData.h"

namespace Platform::Detail {

EmbeddedOutcome EmbeddedSignature::Verify(FileDigests& file, DWORD signatureIndex, std::int64_t now)
{
    EmbeddedOutcome out;
    out.signature.verifiedAt = now;
    out.signature.result = TRUST_E_NOSIGNATURE;
    const SubjectFormat* format = file.Format();
    if (!format) {
        out.signature.result = TRUST_E_SUBJECT_FORM_UNKNOWN;
        return out;
    }
    const ByteSpan signature = format->Signature();
    if (signature.empty()) return out;
    auto primary = ParseSignedData(signature);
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

    if (format->SignsTrustList()) {
        // The trust list travels inside the message; its message digest covers it.
        out.signature = SignatureVerifier::Verify(
            *chosen, Oids::CertTrustList, [](ByteSpan) { return HRESULT{0}; }, now);
        return out;
    }
    const ContentCheck contentDigestMatches = [&file](ByteSpan contentValue) -> HRESULT {
        const auto indirect = ParseIndirectData(contentValue);
        if (!indirect) return TRUST_E_NOSIGNATURE;
        const auto digest = file.ContentDigest(indirect->algorithm);
        return digest && SameBytes(*digest, indirect->digest) ? 0 : TRUST_E_BAD_DIGEST;
    };
    out.signature = SignatureVerifier::Verify(*chosen, Oids::SpcIndirectData, contentDigestMatches, now);
    return out;
}

}  // namespace Platform::Detail
