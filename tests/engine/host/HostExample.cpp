// The host example of the README, kept here so that it compiles and runs with the tests.
#include "tests/engine/host/HostExample.h"

// README example begin
#include <map>
#include <string>

#include "engine/db/DBModule.h"
#include "engine/db/services/DatabaseServices.h"
#include "engine/db/services/IDBInventory.h"
#include "engine/db/services/IDBSettings.h"
#include "engine/modules/CertificateModule.h"
#include "engine/modules/PathModule.h"

// The host's side: its modules by name; no environment table means ASCII case folding.
class Host : public TQ::IEngine {
public:
    TQ::IEngineModule* GetModule(const char* name) override
    {
        auto found = modules.find(name);
        return found == modules.end() ? nullptr : found->second;
    }
    const TQ_Environment* GetEnvironment() override { return nullptr; }
    void* GetEngineInterface(const char*) override { return nullptr; }

    std::map<std::string, TQ::IEngineModule*> modules;
};

std::uint32_t CountObject(const TQ::InventoryObject*, void* context)
{
    ++*static_cast<std::uint32_t*>(context);
    return 0;  // go on
}

CX::Status RunHost(const char* directory, const char16_t* catalogs, std::int64_t& level, std::uint32_t& objects)
{
    Host host;
    TQ::DBModule database(TQ::DBModule::Options{directory, TQ::CreateDatabaseServices()});
    TQ::PathModule paths;
    TQ::CertificateModule certificates(catalogs);
    for (TQ::IEngineModule* module :
         {static_cast<TQ::IEngineModule*>(&database), static_cast<TQ::IEngineModule*>(&paths),
          static_cast<TQ::IEngineModule*>(&certificates)})
        host.modules[module->GetName()] = module;

    // The database module first: the certificate module keeps its catalogs in it.
    CX::Status status = database.Init(&host);
    if (status.IsOk()) status = paths.Init(&host);
    if (status.IsOk()) status = certificates.Init(&host);
    if (status.IsOk()) {
        auto* settings = static_cast<TQ::IDBSettings*>(database.GetService(TQ::IDBSettings::kServiceName));
        status = settings->SetInt(u"logger_level", 4);               // queued; the write thread stores it
        level = settings->GetInt(u"logger_level", std::int64_t{3});  // 3 until then
    }
    if (status.IsOk()) {
        auto* inventory = static_cast<TQ::IDBInventory*>(database.GetService(TQ::IDBInventory::kServiceName));
        status = inventory->GetObjects(&CountObject, &objects, nullptr);
        if (status.code == CX::StatusCode::NotFound) status = CX::Status::Ok();  // nothing cached yet
    }
    // In reverse order; the database module's write thread writes what is still queued.
    (void)certificates.Uninit(1);
    (void)paths.Uninit(1);
    (void)database.Uninit(1);
    return status;
}
// README example end
