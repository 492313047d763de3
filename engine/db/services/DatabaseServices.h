#pragma once
// The seven services a database module hosts, in the order it initialises them.
#include <vector>

#include "engine/db/services/IDBService.h"

namespace TQ {

// Newly created; the caller (normally the module) owns them and releases them in reverse order.
std::vector<IDBService*> CreateDatabaseServices();

}  // namespace TQ
