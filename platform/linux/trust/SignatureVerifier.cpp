#include "platform/linux/trust/SignatureVerifier.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "platform/Trust.h"
#include "platform/linux/trust/Digest.h"
#include "platform/linux/trust/TimestampVerifier.h"

namespace Platform::Detail {
namespace {

struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// Older RSA signers encode the DigestInfo in ways OpenSSL's strict comparison refuses (absent
// NULL parameters); recovering it and comparing the digest itself accepts them without
// weakening the check.
bool VerifyRsaByRecovery(EVP_PKEY* key, DigestAlgorithm algorithm, ByteSpan data, ByteSpan signature)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    std::size_t size = 0;
    if (EVP_PKEY_verify_recover(ctx.get(), nullptr, &size, signature.data(), signature.size()) <= 0) return false;
    ByteBuffer recovered(size);
    if (EVP_PKEY_verify_recover(ctx.get(), recovered.data(), &size, signature.data(), signature.size()) <= 0)
        return false;
    recovered.resize(size);
    auto digestInfo = ReadSingle(recovered, Tag::Sequence);
    if (!digestInfo) return false;
    DerReader r(digestInfo->content);
    auto algorithmId = r.Read(Tag::Sequence);
    auto digest = r.Read(Tag::OctetString);
    if (!algorithmId || !digest || !r.AtEnd()) return false;
    auto oid = DerReader(algorithmId->content).Read(Tag::Oid);
    if (!oid || DigestAlgorithmFromOid(oid->content) != algorithm) return false;
    const ByteBuffer expected = ComputeDigest(algorithm, data);
    return !expected.empty() && SameBytes(expected, digest->content);
}

HeldCertificate Hold(X509* cert, const CertificateBag& bag)
{
    HeldCertificate h{ShareX509(cert), bag.OriginalBytes(cert)};
    if (h.der.empty()) h.der = EncodeCertificate(cert);
    return h;
}

}  // namespace

VerifiedChain MakeVerifiedChain(const ChainResult& chain, const CertificateBag& bag)
{
    VerifiedChain out;
    out.endsAtAnchor = chain.endsAtAnchor;
    for (const X509Ptr& cert : chain.chain)
        if (cert) out.certificates.push_back(Hold(cert.get(), bag));
    return out;
}

bool SignatureVerifier::MessageDigestMatches(const SignerInfoView& signer, ByteSpan content)
{
    const auto algorithm = DigestAlgorithmFromOid(signer.digestAlgorithm);
    const AttributeView* attribute = signer.FindSigned(Oids::MessageDigest);
    if (!algorithm || !attribute || attribute->values.size() != 1) return false;
    auto value = ReadSingle(attribute->values[0], Tag::OctetString);
    if (!value) return false;
    const ByteBuffer digest = ComputeDigest(*algorithm, content);
    return !digest.empty() && SameBytes(digest, value->content);
}

bool SignatureVerifier::VerifySignerSignature(const SignerInfoView& signer, X509* cert, ByteSpan content)
{
    const auto algorithm = DigestAlgorithmFromOid(signer.digestAlgorithm);
    EVP_PKEY* key = X509_get0_pubkey(cert);
    if (!algorithm || !key || SameBytes(signer.signatureAlgorithm, Oids::RsaPss) || signer.signature.empty())
        return false;
    // The signature covers the attributes encoded as a SET, not with their [0] tag.
    ByteBuffer attributes;
    ByteSpan signedBytes = content;
    if (signer.hasAuthenticatedAttributes) {
        attributes.assign(signer.authenticatedAttributes.begin(), signer.authenticatedAttributes.end());
        attributes[0] = Tag::Set;
        signedBytes = attributes;
    }
    MdContext ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EvpDigest(*algorithm), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx.get(), signer.signature.data(), signer.signature.size(), signedBytes.data(),
                               signedBytes.size()) == 1;
    if (!ok && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        ok = VerifyRsaByRecovery(key, *algorithm, signedBytes, signer.signature);
    ERR_clear_error();
    return ok;
}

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
    X509* cert = signer.subjectKeyId.empty() ? bag.FindByIssuerAndSerial(signer.issuer, signer.serial)
                                             : bag.FindBySubjectKeyId(signer.subjectKeyId);
    if (!cert) {
        out.result = TRUST_E_NO_SIGNER_CERT;
        return out;
    }
    out.signerFound = true;
    out.chain.certificates.push_back(Hold(cert, bag));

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
