#pragma once
#include <cstdint>

#include "cx/Status.h"

namespace TQ {

class IDBCommandProcessor;
class IDBContext;
class IEngine;
class SQLiteDB;

// A named service that owns a slice of the main database.
class IDBService {
public:
    virtual ~IDBService() = default;
    virtual const char* Name() const = 0;
    virtual void* GetInterface() = 0;
    virtual void Release() = 0;
    // Remembers db and processor, creates the service's tables and prepares its write statements.
    virtual CX::Status Init(SQLiteDB* db, IDBCommandProcessor* processor) = 0;
    virtual CX::Status Uninit() = 0;
    // Read statement number index prepared on db, or null past the last one or
    // when it cannot be prepared.
    virtual IDBContext* CreateContext(std::uint32_t index) = 0;
};

// A service that needs the hosting engine is handed it before its Init.
class IDBEngineConsumer {
public:
    virtual ~IDBEngineConsumer() = default;
    virtual void SetEngine(IEngine* engine) = 0;
};

}  // namespace TQ
