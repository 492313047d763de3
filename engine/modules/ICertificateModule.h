#pragma once
// The certificate module a hosting engine offers as "TQ.CER": who signed a file.
#include "cx/Status.h"
#include "engine/db/IEngineModule.h"
#include "engine/support/SignatureResult.h"

namespace TQ {

class ICertificateModule : public IEngineModule {
public:
    static constexpr const char* kName = "TQ.CER";

    // As CertificateVerifier::VerifyFile: one result per accepted route, embedded first.
    virtual CX::Status VerifyFile(const char16_t* path, bool& isSigned, SignatureResultList* results) = 0;
};

}  // namespace TQ
