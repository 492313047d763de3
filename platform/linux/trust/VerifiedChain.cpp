#include "platform/linux/trust/VerifiedChain.h"

namespace Platform::Detail {

HeldCertificate HoldAsCarried(X509* cert, const CertificateBag& bag)
{
    HeldCertificate h{ShareX509(cert), bag.OriginalBytes(cert)};
    if (h.der.empty()) h.der = EncodeCertificate(cert);
    return h;
}

VerifiedChain MakeVerifiedChain(const ChainResult& chain, const CertificateBag& bag)
{
    VerifiedChain out;
    out.endsAtAnchor = chain.endsAtAnchor;
    for (const X509Ptr& cert : chain.chain)
        if (cert) out.certificates.push_back(HoldAsCarried(cert.get(), bag));
    return out;
}

}  // namespace Platform::Detail
