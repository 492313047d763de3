#pragma once
#include "cx/Status.h"

namespace TQ {

// A write that a service queues for the write thread.
class IDBCommand {
public:
    virtual ~IDBCommand() = default;
    virtual CX::Status Execute() = 0;
    virtual void Release() = 0;
};

}  // namespace TQ
