#pragma once
// What a program that runs the database module on its own needs: the module's lifecycle, handed on
// by pointer to the certificate verifier, without the module's SQLite, schema and write-thread headers.
#include <memory>

#include "engine/db/IEngineModule.h"

namespace TQ {

class DBModule;

struct DBModuleDeleter {
    void operator()(DBModule* module) const;
};
using OwnedDBModule = std::unique_ptr<DBModule, DBModuleDeleter>;

// A module keeping its databases beside the executable.
OwnedDBModule CreateDBModule();
IEngineModule& AsEngineModule(DBModule& module);

// For a program that owns its process and sets no SQLite heap limit: switches
// SQLite's allocation statistics off, which spares a process-wide mutex on every
// allocation. A library hosted by others must not; call it before SQLite starts
// (any later call changes nothing).
void DisableSQLiteMemoryStatistics();

}  // namespace TQ
