#pragma once
// A handle object that WaitForSingleObject can wait on.
#include "platform/Types.h"
#include "platform/linux/HandleTable.h"

namespace Platform::Detail {

class WaitableObject : public HandleObject {
public:
    // WAIT_OBJECT_0 when the object was (or became) signalled within the time, else WAIT_TIMEOUT.
    // A satisfied wait takes what it consumes (an auto-reset signal, a semaphore count).
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

}  // namespace Platform::Detail
