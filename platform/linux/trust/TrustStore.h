#pragma once
// The anchors every chain must end at: OpenSSL's default verify locations (the system's CA
// bundle and hashed certificate directory, or SSL_CERT_FILE / SSL_CERT_DIR as OpenSSL honours
// them), each anchor decoded once per process when a chain first asks for it. Chains are built at
// a given time; no revocation is checked. Chains may be built from any number of threads.
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/trust/Certificates.h"

namespace Platform::Detail {

struct ChainResult {
    HRESULT result = 0;
    std::vector<X509Ptr> chain;  // leaf first, anchor last; what could be built even on failure
    bool endsAtAnchor = false;
};

class TrustStore {
public:
    static TrustStore& Instance();

    ChainResult BuildChain(X509* leaf, const CertificateBag& intermediates, std::int64_t verifyTime);

    // Drops the loaded anchors so that the next chain loads them again from the locations the
    // environment names then. Tests use it to choose their anchors.
    void Reload();
    // Counts reloads, so that caches of verified results can tell they are stale.
    std::uint64_t Generation() const;

private:
    TrustStore() = default;
    std::shared_ptr<X509_STORE> Store();

    mutable std::mutex lock_;
    std::shared_ptr<X509_STORE> store_;
    std::uint64_t generation_ = 1;
};

// The trust result for an OpenSSL verification error.
HRESULT TrustResultFromVerifyError(int error);

}  // namespace Platform::Detail
