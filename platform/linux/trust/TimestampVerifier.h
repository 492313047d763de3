#pragma once
// Timestamps of a signature: an RFC 3161 token or a PKCS #9 countersignature in the signer's
// unauthenticated attributes, signed over the signer's signature value by a certificate with the
// time-stamping usage that chains to a trusted anchor at the time it states.
#include <cstdint>
#include <optional>

#include "platform/linux/trust/Certificates.h"
#include "platform/linux/trust/SignedData.h"
#include "platform/linux/trust/VerifiedChain.h"

namespace Platform::Detail {

struct VerifiedTimestamp {
    std::int64_t time = 0;
    VerifiedChain chain;
};

class TimestampVerifier {
public:
    // The first timestamp of signer that verifies, or nothing. messageCertificates are those of
    // the signature the signer belongs to (a countersigner's certificate travels there).
    static std::optional<VerifiedTimestamp> Verify(const SignerInfoView& signer,
                                                   const CertificateBag& messageCertificates);
    // Whether signer carries a timestamp at all, verifiable or not.
    static bool Present(const SignerInfoView& signer);

private:
    static std::optional<VerifiedTimestamp> VerifyRfc3161(ByteSpan token, ByteSpan signatureValue);
    static std::optional<VerifiedTimestamp> VerifyCounterSignature(ByteSpan signerInfo, ByteSpan signatureValue,
                                                                   const CertificateBag& certificates);
};

}  // namespace Platform::Detail
