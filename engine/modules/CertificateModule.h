#pragma once
// "TQ.CER": the tool's certificate verifier as an engine module. It verifies with the same trust
// provider and looks catalogs up in the catalog store of the engine's "TQ.DB" module, which the
// host initialises first.
#include "engine/cert/CertificateVerifier.h"
#include "engine/modules/EngineModule.h"
#include "engine/modules/ICertificateModule.h"

namespace TQ {

class CertificateModule final : public EngineModule<ICertificateModule> {
public:
    // catalogsDirectory: catalogs to load instead of the system catalog root (null for that root);
    // copied.
    explicit CertificateModule(const char16_t* catalogsDirectory = nullptr);
    CertificateModule(const CertificateModule&) = delete;
    CertificateModule& operator=(const CertificateModule&) = delete;

    const char* GetName() const override { return kName; }
    // Brings the catalog store up to date, as the tool does before its first file.
    CX::Status Init(IEngine* engine) override;
    CX::Status Uninit(int reason) override;

    CX::Status VerifyFile(const char16_t* path, bool& isSigned, SignatureResultList* results) override;

private:
    CX::WString catalogsDirectory_;
    bool hasCatalogsDirectory_ = false;
    bool initialized_ = false;
    CertificateVerifier verifier_;
};

}  // namespace TQ
