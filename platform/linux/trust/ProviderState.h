#pragma once
// What a verification leaves behind for the WTHelper accessors: provider data with one signer
// (the verified signature's) and its chain, and the timestamp signer as its counter-signer. It
// lives in the handle table until the close call releases it.
#include <deque>
#include <vector>

#include "platform/Trust.h"
#include "platform/linux/HandleTable.h"
#include "platform/linux/trust/SignatureVerifier.h"

namespace Platform::Detail {

class ProviderState : public HandleObject {
public:
    ProviderState(WINTRUST_DATA* trustData, const GUID& action, HRESULT result, const SignatureOutcome* outcome);
    ProviderState(const ProviderState&) = delete;
    ProviderState& operator=(const ProviderState&) = delete;

    CRYPT_PROVIDER_DATA* Data() { return &data_; }

private:
    void FillSigner(CRYPT_PROVIDER_SGNR& signer, const VerifiedChain& chain, std::int64_t verifiedAt, HRESULT error);

    GUID action_;
    CRYPT_PROVIDER_DATA data_{};
    // Deques keep element addresses stable while they grow; the structures point at each other.
    std::deque<std::vector<std::uint8_t>> der_;
    std::deque<CERT_CONTEXT> contexts_;
    std::deque<std::vector<CRYPT_PROVIDER_CERT>> chains_;
    std::deque<CRYPT_PROVIDER_SGNR> signers_;
    std::deque<CRYPT_PROVIDER_SGNR> counterSigners_;
};

}  // namespace Platform::Detail
