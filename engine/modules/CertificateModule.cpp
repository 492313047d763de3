#include "engine/modules/CertificateModule.h"

#include "cx/StatusCode.h"
#include "engine/db/DBModule.h"
#include "engine/db/IEngine.h"

namespace TQ {

CertificateModule::CertificateModule(const char16_t* catalogsDirectory)
    : hasCatalogsDirectory_(catalogsDirectory != nullptr)
{
    if (catalogsDirectory) catalogsDirectory_ = catalogsDirectory;
}

CX::Status CertificateModule::Init(IEngine* engine)
{
    engine_ = engine;
    auto* database = engine ? dynamic_cast<DBModule*>(engine->GetModule("TQ.DB")) : nullptr;
    if (!database) return CX::Status::FromText(CX::StatusCode::NotFound, "Module TQ.DB not found");
    CX::Status status = verifier_.Init(database, hasCatalogsDirectory_ ? catalogsDirectory_.c_str() : nullptr);
    initialized_ = status.IsOk();
    return status;
}

CX::Status CertificateModule::Uninit(int)
{
    initialized_ = false;
    engine_ = nullptr;
    return CX::Status::Ok();
}

CX::Status CertificateModule::VerifyFile(const char16_t* path, bool& isSigned, SignatureResultList* results)
{
    isSigned = false;
    if (!initialized_) return CX::Status::FromText(CX::StatusCode::NotInitialized, "Module TQ.CER not initialized");
    return verifier_.VerifyFile(path, isSigned, results);
}

}  // namespace TQ
