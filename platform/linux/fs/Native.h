#pragma once
// The native entry points Linux offers through GetProcAddress: RtlInitUnicodeString, NtOpenFile and
// NtQueryInformationFile; NtQueryEaFile, NtGetCachedSigningLevel, NtMapViewOfSection and
// NtUnmapViewOfSection resolve to null. "\Device\..." and "\??\X:..." names have no object here.
// FileInternalInformation is the inode number.
#include "platform/Native.h"

namespace Platform::Detail {

void RtlInitUnicodeString(UNICODE_STRING* destination, LPCWSTR source);
NTSTATUS NtOpenFile(HANDLE* fileHandle, ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* objectAttributes,
                    IO_STATUS_BLOCK* ioStatusBlock, ULONG shareAccess, ULONG openOptions);
NTSTATUS NtQueryInformationFile(HANDLE fileHandle, IO_STATUS_BLOCK* ioStatusBlock, void* fileInformation, ULONG length,
                                FILE_INFORMATION_CLASS fileInformationClass);

}  // namespace Platform::Detail
