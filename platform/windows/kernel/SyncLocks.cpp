/*
 * Keeps the system's slim reader/writer lock and critical section inside the contract's opaque
 * storage: the static_asserts prove they fit, the Initialize calls construct the system object
 * there with placement new, and every other call reaches it through System. So Initialize must
 * come first for each lock or section, and DeleteCriticalSection ends a section's use.
 */
#include <new>

#include "platform/Sync.h"
#include "platform/windows/SystemHeaders.h"

// The contract's storage holds the system's lock in place.
static_assert(sizeof(::SRWLOCK) <= sizeof(Platform::SRWLOCK) && alignof(::SRWLOCK) <= alignof(Platform::SRWLOCK));
static_assert(sizeof(::CRITICAL_SECTION) <= sizeof(Platform::CRITICAL_SECTION) &&
              alignof(::CRITICAL_SECTION) <= alignof(Platform::CRITICAL_SECTION));

namespace Platform {
namespace {

::SRWLOCK* System(SRWLOCK* lock) { return std::launder(reinterpret_cast<::SRWLOCK*>(lock->opaque)); }

::CRITICAL_SECTION* System(CRITICAL_SECTION* section)
{
    // std::launder is needed because the object was created by placement new inside a byte array,
    // and the array's address alone does not yet point at that object.
    return std::launder(reinterpret_cast<::CRITICAL_SECTION*>(section->opaque));
}

}  // namespace

void InitializeSRWLock(SRWLOCK* lock) { ::InitializeSRWLock(new (lock->opaque)::SRWLOCK); }

void AcquireSRWLockExclusive(SRWLOCK* lock) { ::AcquireSRWLockExclusive(System(lock)); }

void ReleaseSRWLockExclusive(SRWLOCK* lock) { ::ReleaseSRWLockExclusive(System(lock)); }

void AcquireSRWLockShared(SRWLOCK* lock) { ::AcquireSRWLockShared(System(lock)); }

void ReleaseSRWLockShared(SRWLOCK* lock) { ::ReleaseSRWLockShared(System(lock)); }

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    ::InitializeCriticalSection(new (section->opaque)::CRITICAL_SECTION);
}

void EnterCriticalSection(CRITICAL_SECTION* section) { ::EnterCriticalSection(System(section)); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { ::LeaveCriticalSection(System(section)); }

void DeleteCriticalSection(CRITICAL_SECTION* section) { ::DeleteCriticalSection(System(section)); }

}  // namespace Platform
