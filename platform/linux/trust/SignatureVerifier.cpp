#include "platform/linux/trust/SignatureVerifier.h"

#include "platform/Trust.h"
#include "platform/linux/trust/SignerChecks.h"
#include "platform/linux/trust/TimestampVerifier.h"

namespace Platform::Detail {

SignatureOutcome SignatureVerifier::Verify(ByteSpan contentInfo, ByteSpan expectedContentType,
                                           const ContentCheck& check, std::int64_t now)
{
    auto message = ParseSignedData(contentInfo);
    if (!message) {
        SignatureOutcome out;
        out.result = TRUST_E_NOSIGNATURE;
        out.verifiedAt = now;
        return out;
    }
    return Verify(*message, expectedContentType, check, now);
}

SignatureOutcome SignatureVerifier::Verify(const SignedDataView& m, ByteSpan expectedContentType,
                                           const ContentCheck& check, std::int64_t now)
{
    SignatureOutcome out;
    out.verifiedAt = now;
    out.result = TRUST_E_NOSIGNATURE;
    if (!SameBytes(m.contentType, expectedContentType) || !m.content || m.content->tag != Tag::Sequence) return out;
    if (m.signers.size() != 1) return out;
    const SignerInfoView& signer = m.signers[0];
    if (!signer.hasAuthenticatedAttributes) return out;
    const AttributeView* contentType = signer.FindSigned(Oids::ContentType);
    if (!contentType || contentType->values.size() != 1) return out;
    auto typeValue = ReadSingle(contentType->values[0], Tag::Oid);
    if (!typeValue || !SameBytes(typeValue->content, expectedContentType)) return out;

    const CertificateBag bag(m.certificates);
    X509* cert = FindSignerCertificate(signer, bag);
    if (!cert) {
        out.result = TRUST_E_NO_SIGNER_CERT;
        return out;
    }
    out.signerFound = true;
    out.chain.certificates.push_back(HoldAsCarried(cert, bag));

    const ByteSpan contentValue = m.content->content;
    if (!MessageDigestMatches(signer, contentValue)) {
        out.result = TRUST_E_BAD_DIGEST;
        return out;
    }
    if (!VerifySignerSignature(signer, cert, contentValue)) {
        out.result = NTE_BAD_SIGNATURE;
        return out;
    }
    if (const HRESULT contentResult = check(contentValue)) {
        out.result = contentResult;
        return out;
    }

    if (auto timestamp = TimestampVerifier::Verify(signer, bag)) {
        out.timestamped = true;
        out.verifiedAt = timestamp->time;
        out.timestampChain = std::move(timestamp->chain);
    } else if (TimestampVerifier::Present(signer)) {
        // A timestamp that does not verify is not ignored: it condemns the signature.
        out.result = TRUST_E_TIME_STAMP;
        return out;
    }
    if (HasLifetimeSigning(cert)) out.verifiedAt = now;
    const ChainResult chain = TrustStore::Instance().BuildChain(cert, bag, out.verifiedAt);
    out.chain = MakeVerifiedChain(chain, bag);
    if (chain.result != 0) {
        out.result = chain.result;
        return out;
    }
    const bool usable =
        AllowsUsage(cert, KeyUsagePurpose::CodeSigning) && ChainAllowsUsage(chain.chain, KeyUsagePurpose::CodeSigning);
    out.result = usable ? 0 : CERT_E_WRONG_USAGE;
    return out;
}

std::vector<ByteSpan> NestedSignatures(const SignerInfoView& signer)
{
    std::vector<ByteSpan> out;
    for (const AttributeView& a : signer.unsignedAttributes)
        if (SameBytes(a.type, Oids::SpcNestedSignature)) out.insert(out.end(), a.values.begin(), a.values.end());
    return out;
}

}  // namespace Platform::Detail
