#include "engine/db/services/DatabaseServices.h"

#include "engine/db/services/DBEvents.h"
#include "engine/db/services/DBInventory.h"
#include "engine/db/services/DBLogger.h"
#include "engine/db/services/DBPEExtensions.h"
#include "engine/db/services/DBRulesHelper.h"
#include "engine/db/services/DBSettings.h"
#include "engine/db/services/DBTrustedSigners.h"

namespace TQ {

std::vector<IDBService*> CreateDatabaseServices()
{
    return {new DBSettings(),       new DBLogger(),    new DBEvents(),      new DBRulesHelper(),
            new DBTrustedSigners(), new DBInventory(), new DBPEExtensions()};
}

}  // namespace TQ
