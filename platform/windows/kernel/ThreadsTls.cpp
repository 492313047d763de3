/*
 * Forwards thread-local slot allocation, reads, writes and release to the system unchanged, with
 * the system's indexes and errors.
 */
#include "platform/Threads.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {

DWORD TlsAlloc() { return ::TlsAlloc(); }

void* TlsGetValue(DWORD index) { return ::TlsGetValue(index); }

BOOL TlsSetValue(DWORD index, void* value) { return ::TlsSetValue(index, value); }

BOOL TlsFree(DWORD index) { return ::TlsFree(index); }

}  // namespace Platform
