// The native services are the system's own, resolved by the engine from ntdll at run time; the
// structures handed to them must have the system's layout.
#include "platform/windows/fs/Native.h"

#include "platform/Native.h"
#include "platform/windows/Seam.h"

#include <winternl.h>

PLATFORM_SAME_SIZE(UNICODE_STRING, ::UNICODE_STRING);
PLATFORM_SAME_MEMBER(UNICODE_STRING, ::UNICODE_STRING, MaximumLength);
PLATFORM_SAME_MEMBER(UNICODE_STRING, ::UNICODE_STRING, Buffer);
PLATFORM_SAME_SIZE(OBJECT_ATTRIBUTES, ::OBJECT_ATTRIBUTES);
PLATFORM_SAME_MEMBER(OBJECT_ATTRIBUTES, ::OBJECT_ATTRIBUTES, RootDirectory);
PLATFORM_SAME_MEMBER(OBJECT_ATTRIBUTES, ::OBJECT_ATTRIBUTES, ObjectName);
PLATFORM_SAME_MEMBER(OBJECT_ATTRIBUTES, ::OBJECT_ATTRIBUTES, Attributes);
PLATFORM_SAME_MEMBER(OBJECT_ATTRIBUTES, ::OBJECT_ATTRIBUTES, SecurityQualityOfService);
PLATFORM_SAME_SIZE(IO_STATUS_BLOCK, ::IO_STATUS_BLOCK);
PLATFORM_SAME_MEMBER(IO_STATUS_BLOCK, ::IO_STATUS_BLOCK, Information);
PLATFORM_SAME_SIZE(FILE_INTERNAL_INFORMATION, ::FILE_INTERNAL_INFORMATION);
// The contract's values, spelled here as the system's names (the names themselves are macros now).
static_assert(FileInternalInformation == 6 && OBJ_CASE_INSENSITIVE == 0x40);

namespace Platform::Detail {
namespace {

using StatusToErrorFn = ::ULONG(WINAPI*)(::LONG status);

struct NtdllEntryPoints {
    NtOpenFileFn open = nullptr;
    StatusToErrorFn statusToError = nullptr;
};

const NtdllEntryPoints& Ntdll()
{
    static const NtdllEntryPoints entries = [] {
        NtdllEntryPoints found;
        if (::HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
            found.open =
                reinterpret_cast<NtOpenFileFn>(reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "NtOpenFile")));
            found.statusToError = reinterpret_cast<StatusToErrorFn>(
                reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
        return found;
    }();
    return entries;
}

constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kProcedureNotFound = static_cast<NTSTATUS>(0xC000007A);

}  // namespace

NTSTATUS PLATFORM_NTAPI NtOpenFile(HANDLE* fileHandle, ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* objectAttributes,
                                   IO_STATUS_BLOCK* ioStatusBlock, ULONG shareAccess, ULONG openOptions)
{
    // This layer only reads, whichever way a file is opened.
    if (desiredAccess & kWriteRights) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return kInvalidParameter;
    }
    const NtdllEntryPoints& ntdll = Ntdll();
    if (!ntdll.open) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return kProcedureNotFound;
    }
    const NTSTATUS status =
        ntdll.open(fileHandle, desiredAccess, objectAttributes, ioStatusBlock, shareAccess, openOptions);
    if (status < 0 && ntdll.statusToError) ::SetLastError(ntdll.statusToError(status));
    return status;
}

}  // namespace Platform::Detail
