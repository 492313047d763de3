#include "platform/linux/trust/TimestampVerifier.h"

#include "platform/linux/trust/Digest.h"
#include "platform/linux/trust/SignerChecks.h"
#include "platform/linux/trust/TrustStore.h"

namespace Platform::Detail {
namespace {

std::optional<VerifiedTimestamp> ChainAt(X509* cert, const CertificateBag& bag, std::int64_t time)
{
    if (!AllowsUsage(cert, KeyUsagePurpose::TimeStamping)) return std::nullopt;
    const ChainResult chain = TrustStore::Instance().BuildChain(cert, bag, time);
    if (chain.result != 0 || !ChainAllowsUsage(chain.chain, KeyUsagePurpose::TimeStamping)) return std::nullopt;
    return VerifiedTimestamp{time, MakeVerifiedChain(chain, bag)};
}

// messageImprint of a TSTInfo must be the digest of the timestamped signature value.
bool ImprintMatches(const DerElement& imprint, ByteSpan signatureValue)
{
    DerReader r(imprint.content);
    auto algorithmId = r.Read(Tag::Sequence);
    auto hashed = r.Read(Tag::OctetString);
    if (!algorithmId || !hashed) return false;
    auto oid = DerReader(algorithmId->content).Read(Tag::Oid);
    if (!oid) return false;
    const auto algorithm = DigestAlgorithmFromOid(oid->content);
    if (!algorithm) return false;
    const ByteBuffer digest = ComputeDigest(*algorithm, signatureValue);
    return !digest.empty() && SameBytes(digest, hashed->content);
}

}  // namespace

bool TimestampVerifier::Present(const SignerInfoView& signer)
{
    for (const AttributeView& a : signer.unsignedAttributes)
        if (SameBytes(a.type, Oids::Rfc3161CounterSign) || SameBytes(a.type, Oids::CounterSignature)) return true;
    return false;
}

std::optional<VerifiedTimestamp> TimestampVerifier::Verify(const SignerInfoView& signer,
                                                           const CertificateBag& certificates)
{
    for (const AttributeView& a : signer.unsignedAttributes) {
        const bool rfc3161 = SameBytes(a.type, Oids::Rfc3161CounterSign);
        const bool pkcs9 = SameBytes(a.type, Oids::CounterSignature);
        for (ByteSpan value : a.values) {
            std::optional<VerifiedTimestamp> t;
            if (rfc3161)
                t = VerifyRfc3161(value, signer.signature);
            else if (pkcs9)
                t = VerifyCounterSignature(value, signer.signature, certificates);
            if (t) return t;
        }
    }
    return std::nullopt;
}

std::optional<VerifiedTimestamp> TimestampVerifier::VerifyRfc3161(ByteSpan token, ByteSpan signatureValue)
{
    auto m = ParseSignedData(token);
    if (!m || !SameBytes(m->contentType, Oids::TstInfo) || !m->content || m->content->tag != Tag::OctetString ||
        m->signers.size() != 1)
        return std::nullopt;
    const SignerInfoView& signer = m->signers[0];
    const CertificateBag bag(m->certificates);
    X509* cert = FindSignerCertificate(signer, bag);
    const ByteSpan tstInfo = m->content->content;
    if (!cert || !MessageDigestMatches(signer, tstInfo) || !VerifySignerSignature(signer, cert, tstInfo))
        return std::nullopt;

    auto info = ReadSingle(tstInfo, Tag::Sequence);
    if (!info) return std::nullopt;
    DerReader r(info->content);
    auto version = r.Read(Tag::Integer);
    auto policy = r.Read(Tag::Oid);
    auto imprint = r.Read(Tag::Sequence);
    auto serial = r.Read(Tag::Integer);
    auto genTime = r.Read(Tag::GeneralizedTime);
    if (!version || !policy || !imprint || !serial || !genTime || !ImprintMatches(*imprint, signatureValue))
        return std::nullopt;
    const auto time = ParseTime(*genTime);
    if (!time) return std::nullopt;
    return ChainAt(cert, bag, *time);
}

std::optional<VerifiedTimestamp> TimestampVerifier::VerifyCounterSignature(ByteSpan signerInfo, ByteSpan signatureValue,
                                                                           const CertificateBag& certificates)
{
    auto signer = ParseSignerInfo(signerInfo);
    if (!signer) return std::nullopt;
    X509* cert = FindSignerCertificate(*signer, certificates);
    if (!cert || !signer->hasAuthenticatedAttributes || !MessageDigestMatches(*signer, signatureValue) ||
        !VerifySignerSignature(*signer, cert, signatureValue))
        return std::nullopt;
    const AttributeView* signingTime = signer->FindSigned(Oids::SigningTime);
    if (!signingTime || signingTime->values.size() != 1) return std::nullopt;
    auto timeElement = DerReader(signingTime->values[0]).Next();
    if (!timeElement) return std::nullopt;
    const auto time = ParseTime(*timeElement);
    if (!time) return std::nullopt;
    return ChainAt(cert, certificates, *time);
}

}  // namespace Platform::Detail
