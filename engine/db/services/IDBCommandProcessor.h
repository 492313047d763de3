#pragma once
#include <cstdint>

#include "cx/Status.h"

namespace TQ {

class IDBCommand;
class IDBContext;

// What the database module offers the services it hosts.
class IDBCommandProcessor {
public:
    virtual ~IDBCommandProcessor() = default;
    // The own interface of the first service whose name equals serviceName byte
    // for byte, or null.
    virtual void* GetService(const char* serviceName) = 0;
    // Takes ownership of the command in every case; the write thread executes it later.
    virtual CX::Status QueueCommand(IDBCommand* command) = 0;
    // The calling thread's context number index of the named service, or null.
    virtual IDBContext* GetContextStatement(const char* serviceName, std::uint32_t index) = 0;
};

}  // namespace TQ
