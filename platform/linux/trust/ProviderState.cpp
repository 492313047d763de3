#include "platform/linux/trust/ProviderState.h"

#include <openssl/x509v3.h>

#include "platform/linux/FileTime.h"

namespace Platform::Detail {

ProviderState::ProviderState(WINTRUST_DATA* trustData, const GUID& action, HRESULT result,
                             const SignatureOutcome* outcome)
    : action_(action)
{
    data_.cbStruct = sizeof data_;
    data_.pWintrustData = trustData;
    data_.pgActionID = &action_;
    data_.dwError = static_cast<DWORD>(result);
    data_.dwEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    if (!outcome || !outcome->signerFound) return;

    CRYPT_PROVIDER_SGNR& signer = signers_.emplace_back();
    FillSigner(signer, outcome->chain, outcome->verifiedAt, static_cast<DWORD>(result));
    if (outcome->timestamped) {
        CRYPT_PROVIDER_SGNR& counter = counterSigners_.emplace_back();
        FillSigner(counter, outcome->timestampChain, outcome->verifiedAt, 0);
        signer.csCounterSigners = 1;
        signer.pasCounterSigners = &counter;
    }
    data_.csSigners = 1;
    data_.pasSigners = &signer;
}

void ProviderState::FillSigner(CRYPT_PROVIDER_SGNR& signer, const VerifiedChain& chain, std::int64_t verifiedAt,
                               HRESULT error)
{
    signer.cbStruct = sizeof signer;
    signer.sftVerifyAsOf = FileTimeFromUnix(verifiedAt);
    signer.dwError = static_cast<DWORD>(error);
    std::vector<CRYPT_PROVIDER_CERT>& certs = chains_.emplace_back();
    certs.reserve(chain.certificates.size());
    for (std::size_t i = 0; i < chain.certificates.size(); ++i) {
        const HeldCertificate& held = chain.certificates[i];
        std::vector<std::uint8_t>& der = der_.emplace_back(held.der);
        CERT_CONTEXT& context = contexts_.emplace_back();
        context.dwCertEncodingType = X509_ASN_ENCODING;
        context.pbCertEncoded = der.data();
        context.cbCertEncoded = static_cast<DWORD>(der.size());
        CRYPT_PROVIDER_CERT& cert = certs.emplace_back();
        cert.cbStruct = sizeof cert;
        cert.pCert = &context;
        cert.fSelfSigned = (X509_get_extension_flags(held.cert.get()) & EXFLAG_SS) != 0;
        cert.fTrustedRoot = chain.endsAtAnchor && i + 1 == chain.certificates.size();
    }
    signer.csCertChain = static_cast<DWORD>(certs.size());
    signer.pasCertChain = certs.empty() ? nullptr : certs.data();
}

}  // namespace Platform::Detail
