#pragma once
// A chain as the verifiers hand it up: each certificate with the bytes the message carried it in
// (anchors: as stored), since thumbprints are taken over those bytes.
#include <vector>

#include "platform/linux/trust/Certificates.h"
#include "platform/linux/trust/TrustStore.h"

namespace Platform::Detail {

struct VerifiedChain {
    std::vector<HeldCertificate> certificates;  // leaf first
    bool endsAtAnchor = false;
};

// cert with the bytes messageCertificates read it from, re-encoded when it is not one of them.
HeldCertificate HoldAsCarried(X509* cert, const CertificateBag& messageCertificates);
VerifiedChain MakeVerifiedChain(const ChainResult& chain, const CertificateBag& messageCertificates);

}  // namespace Platform::Detail
