#pragma once
// The native entry points come from the system's ntdll, but for NtOpenFile, which is handed out
// wrapped: the system leaves the thread's last error alone when it fails, and callers here report
// that error.
#include "platform/Native.h"

namespace Platform::Detail {

NTSTATUS PLATFORM_NTAPI NtOpenFile(HANDLE* fileHandle, ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* objectAttributes,
                                   IO_STATUS_BLOCK* ioStatusBlock, ULONG shareAccess, ULONG openOptions);

}  // namespace Platform::Detail
