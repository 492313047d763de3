/*
 * Creates and drives unnamed events and semaphores and waits on handles, forwarding to the system
 * once Unnamed has refused any name with ERROR_NOT_SUPPORTED. Creation hands the system nullptr as
 * the name after the check has passed, and the previous semaphore count is copied out only when
 * the release succeeded and the caller asked for it.
 */
#include "platform/Sync.h"
#include "platform/windows/Seam.h"

namespace Platform {
namespace {

// Named objects would be shared with other processes; nothing here wants that, and every build
// refuses them alike.
bool Unnamed(LPCWSTR name)
{
    if (name == nullptr) return true;
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (!Unnamed(name)) return nullptr;
    return ::CreateEventW(Detail::System(attributes), manualReset, initialState, nullptr);
}

BOOL SetEvent(HANDLE event) { return ::SetEvent(event); }

BOOL ResetEvent(HANDLE event) { return ::ResetEvent(event); }

HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES* attributes, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    if (!Unnamed(name)) return nullptr;
    return ::CreateSemaphoreW(Detail::System(attributes), initialCount, maximumCount, nullptr);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount)
{
    ::LONG previous = 0;
    // The count lands in a local first, so the caller's variable stays untouched when the release
    // fails.
    BOOL released = ::ReleaseSemaphore(semaphore, releaseCount, &previous);
    if (released && previousCount) *previousCount = previous;
    return released;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return ::WaitForSingleObject(handle, milliseconds); }

}  // namespace Platform
