#pragma once
// Certificates as the verifiers hold them: the OpenSSL object and the exact encoded bytes it was
// read from (thumbprints are taken over those bytes, never over a re-encoding).
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "platform/linux/trust/Der.h"

namespace Platform::Detail {

using X509Ptr = std::shared_ptr<X509>;

struct HeldCertificate {
    X509Ptr cert;
    std::vector<std::uint8_t> der;
};

// Shares an existing X509 (one more reference).
X509Ptr ShareX509(X509* cert);
// Decodes one certificate; null when the bytes are not exactly one certificate.
X509Ptr DecodeCertificate(ByteSpan der);
std::vector<std::uint8_t> EncodeCertificate(X509* cert);

// The certificates of a message, decoded once per process (shared with every other message that
// carries the same bytes); those that do not decode are left out.
class CertificateBag {
public:
    explicit CertificateBag(const std::vector<ByteSpan>& encoded);

    const std::vector<HeldCertificate>& All() const { return certs_; }
    // The certificate a signer names by issuer and serial number, or by subject key identifier.
    X509* FindByIssuerAndSerial(ByteSpan issuerName, ByteSpan serialInteger) const;
    X509* FindBySubjectKeyId(ByteSpan keyId) const;
    // The encoded bytes this bag read cert from; empty when cert is not one of them.
    std::vector<std::uint8_t> OriginalBytes(X509* cert) const;
    // A new OpenSSL stack of the certificates (each up-referenced), for chain building.
    STACK_OF(X509) * NewStack() const;

private:
    std::vector<HeldCertificate> certs_;
};

enum class KeyUsagePurpose { CodeSigning, TimeStamping };

// Code signing: no extended key usage, any usage, or code signing. Time stamping: the
// time-stamping usage (or any usage) must be named.
bool AllowsUsage(X509* cert, KeyUsagePurpose purpose);
// Whether every certificate above the leaf of chain (leaf first) leaves purpose allowed: one
// that restricts its extended key usages must name it or any usage, as the platform's chain
// engine intersects the usages along a chain.
bool ChainAllowsUsage(const std::vector<X509Ptr>& chain, KeyUsagePurpose purpose);
// The lifetime-signing usage: signatures by this certificate end with its validity, whatever a
// timestamp says.
bool HasLifetimeSigning(X509* cert);

}  // namespace Platform::Detail
