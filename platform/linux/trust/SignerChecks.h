#pragma once
// The checks of one signer that a signature and its countersignatures share.
#include <openssl/x509.h>

#include "platform/linux/trust/Certificates.h"
#include "platform/linux/trust/SignedData.h"

namespace Platform::Detail {

// The certificate the signer names: by subject key identifier when it gives one, else by issuer
// and serial number; null when the message does not carry it.
X509* FindSignerCertificate(const SignerInfoView& signer, const CertificateBag& messageCertificates);
// The signer's signature over its authenticated attributes (or over content when it has none).
bool VerifySignerSignature(const SignerInfoView& signer, X509* cert, ByteSpan content);
// The signer's message-digest attribute equals the digest of content.
bool MessageDigestMatches(const SignerInfoView& signer, ByteSpan content);

}  // namespace Platform::Detail
