#pragma once
// Locks, events, semaphores and waits. Events and semaphores are handles (CloseHandle releases
// them); WaitForSingleObject also accepts thread handles.
#include "platform/Types.h"

namespace Platform {

struct SECURITY_ATTRIBUTES;

// Slim reader/writer lock: not recursive, needs no deletion. The storage is opaque and large
// enough for this platform's native lock.
struct SRWLOCK {
    alignas(8) unsigned char opaque[64];
};

void InitializeSRWLock(SRWLOCK* lock);
void AcquireSRWLockExclusive(SRWLOCK* lock);
void ReleaseSRWLockExclusive(SRWLOCK* lock);
void AcquireSRWLockShared(SRWLOCK* lock);
void ReleaseSRWLockShared(SRWLOCK* lock);

// Critical section: recursive for the owning thread; must be deleted.
struct CRITICAL_SECTION {
    alignas(8) unsigned char opaque[64];
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Named objects are not supported: a non-null name fails with ERROR_NOT_SUPPORTED.
// A manual-reset event stays signalled until ResetEvent; an auto-reset event releases one waiter.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Fails with ERROR_INVALID_PARAMETER when initial > maximum or maximum <= 0; ReleaseSemaphore fails
// with ERROR_TOO_MANY_POSTS (and changes nothing) when the count would pass the maximum.
HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES* attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

// Waits for an event, a semaphore or a thread. A satisfied wait consumes an auto-reset event's
// signal or one semaphore count.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

}  // namespace Platform
