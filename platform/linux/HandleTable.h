#pragma once
// Every handle the platform hands out is a slot in one table of owned objects. A handle value
// carries the slot and a generation, so that a stale or doubled close is caught instead of
// closing somebody else's object.
#include <memory>

#include "platform/Types.h"

namespace Platform::Detail {

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

// Takes ownership; returns a handle, or null when the table is full.
HANDLE RegisterHandle(std::shared_ptr<HandleObject> object);

// The object behind a live handle, or null. Holding the result keeps the object alive while a
// concurrent CloseHandle removes it from the table (a thread may still wait on an event).
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Removes the handle from the table; false when it was not live.
bool ReleaseHandle(HANDLE handle);

}  // namespace Platform::Detail
