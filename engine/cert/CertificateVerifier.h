#pragma once
// Which signatures does the trust provider accept for a file, and who is behind them: the
// embedded signature first, then the catalog that lists the file's hash.
#include <cstdint>
#include <memory>

#include "cx/Status.h"
#include "engine/support/SignatureResult.h"
#include "platform/Types.h"

namespace TQ {
class DBModule;
}
class CatalogProcessor;

class CertificateVerifier {
public:
    // Files above this size are not examined.
    static constexpr std::uint64_t kMaxFileSize = 0x10000000;

    CertificateVerifier();
    ~CertificateVerifier();
    CertificateVerifier(const CertificateVerifier&) = delete;
    CertificateVerifier& operator=(const CertificateVerifier&) = delete;

    // Brings the catalog hash store up to date from catalogsDirectory (null: the system catalog
    // root). The module must outlive the verifier.
    CX::Status Init(TQ::DBModule* dbModule, const char16_t* catalogsDirectory);

    // True after an Init that failed only because the catalog store could not keep the run. The
    // verifier is still usable: embedded signatures do not depend on the store, so they are still
    // verified, and a file without an accepted one fails with Init's status instead of passing for
    // unsigned.
    bool VerifiesEmbeddedOnly() const;

    // isSigned becomes true when a route was accepted; results (may be null) gains one entry per
    // accepted route with a non-empty chain, embedded first. A rejected signature is no failure.
    // path is a normal path or a native device path ("\Device\...").
    CX::Status VerifyFile(const char16_t* path, bool& isSigned, SignatureResultList* results);

private:
    CX::Status VerifyOpenFile(const char16_t* path, Platform::HANDLE file, bool& isSigned,
                              SignatureResultList* results);

    TQ::DBModule* dbModule_ = nullptr;
    // Behind a pointer: a verifier's users need none of the catalog store's types.
    std::unique_ptr<CatalogProcessor> catalogProcessor_;
};
