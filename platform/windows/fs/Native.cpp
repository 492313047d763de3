// The native services are the system's own, resolved by the engine from ntdll at run time. What
// this build must guarantee is that the structures handed to them have the system's layout.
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
