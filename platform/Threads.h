#pragma once
// Threads, identifiers and thread-local storage slots.
#include "platform/Types.h"

namespace Platform {

struct SECURITY_ATTRIBUTES;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

// Starts a thread at once (no creation flags are supported: non-zero flags fail with
// ERROR_INVALID_PARAMETER). The returned handle is waitable and must be closed; closing it does not
// stop the thread. stackSize 0 means the default size.
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId);

// STILL_ACTIVE while the thread runs, then the value its start routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
void Sleep(DWORD milliseconds);

// A slot holds one pointer per thread, null until that thread sets it. A slot freed and allocated
// again starts empty in every thread. TlsGetValue sets the last error to ERROR_SUCCESS on success so
// that a stored null can be told from a failure.
DWORD TlsAlloc();
void* TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, void* value);
BOOL TlsFree(DWORD index);

}  // namespace Platform
