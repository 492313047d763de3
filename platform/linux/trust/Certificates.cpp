#include "platform/linux/trust/Certificates.h"

#include <openssl/x509v3.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace Platform::Detail {
namespace {

// Decoding a certificate costs far more than hashing it (most of it in setting up its key), and
// a tree of signed files carries the same few chains again and again. Keyed by the exact bytes:
// two certificates that share issuer and serial but differ anywhere are two entries. Decoded
// certificates are never changed after decoding, so they are shared between threads as they are.
class DecodedCertificates {
public:
    static DecodedCertificates& Instance()
    {
        static DecodedCertificates* instance = new DecodedCertificates;  // outlives static destruction
        return *instance;
    }

    X509Ptr Decode(ByteSpan der)
    {
        std::string key(reinterpret_cast<const char*>(der.data()), der.size());
        {
            std::lock_guard guard(lock_);
            if (auto it = decoded_.find(key); it != decoded_.end()) return it->second;
        }
        X509Ptr cert = DecodeCertificate(der);
        if (!cert) return nullptr;
        std::lock_guard guard(lock_);
        // A tree of ever new signers must not grow the cache without end; starting afresh keeps
        // the chains that recur.
        if (decoded_.size() >= kMaxEntries) decoded_.clear();
        return decoded_.try_emplace(std::move(key), cert).first->second;
    }

private:
    static constexpr std::size_t kMaxEntries = 4096;

    std::mutex lock_;
    std::unordered_map<std::string, X509Ptr> decoded_;
};

}  // namespace

X509Ptr ShareX509(X509* cert)
{
    if (!cert || !X509_up_ref(cert)) return nullptr;
    return X509Ptr(cert, X509_free);
}

X509Ptr DecodeCertificate(ByteSpan der)
{
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!cert) return nullptr;
    if (p != der.data() + der.size()) {
        X509_free(cert);
        return nullptr;
    }
    return X509Ptr(cert, X509_free);
}

std::vector<std::uint8_t> EncodeCertificate(X509* cert)
{
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    if (n <= 0) return {};
    std::vector<std::uint8_t> out(der, der + n);
    OPENSSL_free(der);
    return out;
}

CertificateBag::CertificateBag(const std::vector<ByteSpan>& encoded)
{
    for (ByteSpan der : encoded) {
        if (X509Ptr cert = DecodedCertificates::Instance().Decode(der))
            certs_.push_back({cert, {der.begin(), der.end()}});
    }
}

X509* CertificateBag::FindByIssuerAndSerial(ByteSpan issuerName, ByteSpan serialInteger) const
{
    const unsigned char* p = issuerName.data();
    X509_NAME* issuer = d2i_X509_NAME(nullptr, &p, static_cast<long>(issuerName.size()));
    p = serialInteger.data();
    ASN1_INTEGER* serial = d2i_ASN1_INTEGER(nullptr, &p, static_cast<long>(serialInteger.size()));
    X509* found = nullptr;
    if (issuer && serial) {
        for (const HeldCertificate& h : certs_) {
            if (ASN1_INTEGER_cmp(X509_get0_serialNumber(h.cert.get()), serial) == 0 &&
                X509_NAME_cmp(X509_get_issuer_name(h.cert.get()), issuer) == 0) {
                found = h.cert.get();
                break;
            }
        }
    }
    X509_NAME_free(issuer);
    ASN1_INTEGER_free(serial);
    return found;
}

X509* CertificateBag::FindBySubjectKeyId(ByteSpan keyId) const
{
    for (const HeldCertificate& h : certs_) {
        const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(h.cert.get());
        if (ski &&
            SameBytes(ByteSpan(ASN1_STRING_get0_data(ski), static_cast<std::size_t>(ASN1_STRING_length(ski))), keyId))
            return h.cert.get();
    }
    return nullptr;
}

std::vector<std::uint8_t> CertificateBag::OriginalBytes(X509* cert) const
{
    for (const HeldCertificate& h : certs_)
        if (h.cert.get() == cert) return h.der;
    return {};
}

STACK_OF(X509) * CertificateBag::NewStack() const
{
    STACK_OF(X509)* stack = sk_X509_new_null();
    if (!stack) return nullptr;
    for (const HeldCertificate& h : certs_) {
        if (!X509_up_ref(h.cert.get())) continue;
        if (!sk_X509_push(stack, h.cert.get())) X509_free(h.cert.get());
    }
    return stack;
}

bool AllowsUsage(X509* cert, KeyUsagePurpose purpose)
{
    if (!(X509_get_extension_flags(cert) & EXFLAG_XKUSAGE)) return purpose == KeyUsagePurpose::CodeSigning;
    const std::uint32_t eku = X509_get_extended_key_usage(cert);
    if (eku & XKU_ANYEKU) return true;
    return purpose == KeyUsagePurpose::CodeSigning ? (eku & XKU_CODE_SIGN) != 0 : (eku & XKU_TIMESTAMP) != 0;
}

bool ChainAllowsUsage(const std::vector<X509Ptr>& chain, KeyUsagePurpose purpose)
{
    for (std::size_t i = 1; i < chain.size(); ++i) {
        X509* cert = chain[i].get();
        if (!(X509_get_extension_flags(cert) & EXFLAG_XKUSAGE)) continue;
        const std::uint32_t eku = X509_get_extended_key_usage(cert);
        const std::uint32_t wanted = purpose == KeyUsagePurpose::CodeSigning ? XKU_CODE_SIGN : XKU_TIMESTAMP;
        if (!(eku & (wanted | XKU_ANYEKU))) return false;
    }
    return true;
}

bool HasLifetimeSigning(X509* cert)
{
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr));
    if (!usages) return false;
    bool found = false;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages) && !found; ++i) {
        const ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages, i);
        found = SameBytes(ByteSpan(OBJ_get0_data(usage), OBJ_length(usage)), Oids::LifetimeSigning);
    }
    EXTENDED_KEY_USAGE_free(usages);
    return found;
}

}  // namespace Platform::Detail
