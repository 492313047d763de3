#include "platform/linux/trust/SignerChecks.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "platform/linux/trust/Digest.h"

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

}  // namespace

X509* FindSignerCertificate(const SignerInfoView& signer, const CertificateBag& bag)
{
    return signer.subjectKeyId.empty() ? bag.FindByIssuerAndSerial(signer.issuer, signer.serial)
                                       : bag.FindBySubjectKeyId(signer.subjectKeyId);
}

bool MessageDigestMatches(const SignerInfoView& signer, ByteSpan content)
{
    const auto algorithm = DigestAlgorithmFromOid(signer.digestAlgorithm);
    const AttributeView* attribute = signer.FindSigned(Oids::MessageDigest);
    if (!algorithm || !attribute || attribute->values.size() != 1) return false;
    auto value = ReadSingle(attribute->values[0], Tag::OctetString);
    if (!value) return false;
    const ByteBuffer digest = ComputeDigest(*algorithm, content);
    return !digest.empty() && SameBytes(digest, value->content);
}

bool VerifySignerSignature(const SignerInfoView& signer, X509* cert, ByteSpan content)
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

}  // namespace Platform::Detail
