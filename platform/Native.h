#pragma once
// Native system services. They are not called directly: the engine resolves them at run time with
// GetProcAddress(GetModuleHandleW(u"ntdll.dll"), name) and calls them through these types.
// A service the platform does not offer resolves to null.
#include <cstdint>

#include "platform/Files.h"
#include "platform/Types.h"

namespace Platform {

using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using BOOLEAN = std::uint8_t;
using ACCESS_MASK = DWORD;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;

// Native services use the system's calling convention, which differs from the compiler's default on
// 32-bit x86 Windows: a call through a type without it would unbalance the stack.
#if defined(_WIN32)
#define PLATFORM_NTAPI __stdcall
#else
#define PLATFORM_NTAPI
#endif

constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS STATUS_OBJECT_PATH_SYNTAX_BAD = static_cast<NTSTATUS>(0xC000003B);
constexpr NTSTATUS STATUS_FILE_IS_A_DIRECTORY = static_cast<NTSTATUS>(0xC00000BA);
constexpr NTSTATUS STATUS_NOT_A_DIRECTORY = static_cast<NTSTATUS>(0xC0000103);
constexpr NTSTATUS STATUS_TOO_MANY_OPENED_FILES = static_cast<NTSTATUS>(0xC000011F);

struct UNICODE_STRING {
    USHORT Length;         // bytes, without a terminator
    USHORT MaximumLength;  // bytes
    WCHAR* Buffer;
};

constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;

struct OBJECT_ATTRIBUTES {
    ULONG Length;  // sizeof(OBJECT_ATTRIBUTES)
    HANDLE RootDirectory;
    UNICODE_STRING* ObjectName;
    ULONG Attributes;
    void* SecurityDescriptor;
    void* SecurityQualityOfService;
};

struct IO_STATUS_BLOCK {
    union {
        NTSTATUS Status;
        void* Pointer;
    };
    ULONG_PTR Information;
};

constexpr ULONG_PTR FILE_OPENED = 1;

// Open options.
constexpr ULONG FILE_DIRECTORY_FILE = 0x00000001;
constexpr ULONG FILE_SEQUENTIAL_ONLY = 0x00000004;
constexpr ULONG FILE_SYNCHRONOUS_IO_NONALERT = 0x00000020;
constexpr ULONG FILE_NON_DIRECTORY_FILE = 0x00000040;

enum FILE_INFORMATION_CLASS : ULONG {
    FileInternalInformation = 6,
};

struct FILE_INTERNAL_INFORMATION {
    LARGE_INTEGER IndexNumber;
};

struct FILE_GET_EA_INFORMATION {
    ULONG NextEntryOffset;
    UCHAR EaNameLength;
    CHAR EaName[1];
};

struct FILE_FULL_EA_INFORMATION {
    ULONG NextEntryOffset;
    UCHAR Flags;
    UCHAR EaNameLength;
    USHORT EaValueLength;
    CHAR EaName[1];
};

using SE_SIGNING_LEVEL = UCHAR;

enum SECTION_INHERIT : ULONG {
    ViewShare = 1,
    ViewUnmap = 2,
};

using RtlInitUnicodeStringFn = void(PLATFORM_NTAPI*)(UNICODE_STRING* destination, LPCWSTR source);

// Opens an absolute path as a file or directory handle for CloseHandle; the handle of a volume
// mount point serves DeviceIoControl. A name that denotes no object fails with a negative status
// ("\??\Volume{GUID}" names a mounted volume). With a root directory (a directory handle) the
// name is a path below it, without "." or ".." parts, and the open walks only that path. Write
// access is refused. On failure the thread's last error is set as well, so that callers reporting
// it name the reason.
using NtOpenFileFn = NTSTATUS(PLATFORM_NTAPI*)(HANDLE* fileHandle, ACCESS_MASK desiredAccess,
                                               OBJECT_ATTRIBUTES* objectAttributes, IO_STATUS_BLOCK* ioStatusBlock,
                                               ULONG shareAccess, ULONG openOptions);

// FileInternalInformation fills a FILE_INTERNAL_INFORMATION with the file's index on its volume.
using NtQueryInformationFileFn = NTSTATUS(PLATFORM_NTAPI*)(HANDLE fileHandle, IO_STATUS_BLOCK* ioStatusBlock,
                                                           void* fileInformation, ULONG length,
                                                           FILE_INFORMATION_CLASS fileInformationClass);

using NtQueryEaFileFn = NTSTATUS(PLATFORM_NTAPI*)(HANDLE fileHandle, IO_STATUS_BLOCK* ioStatusBlock, void* buffer,
                                                  ULONG length, BOOLEAN returnSingleEntry, void* eaList,
                                                  ULONG eaListLength, ULONG* eaIndex, BOOLEAN restartScan);

using NtGetCachedSigningLevelFn = NTSTATUS(PLATFORM_NTAPI*)(HANDLE file, ULONG* flags, SE_SIGNING_LEVEL* signingLevel,
                                                            UCHAR* thumbprint, ULONG* thumbprintSize,
                                                            ULONG* thumbprintAlgorithm);

using NtMapViewOfSectionFn = NTSTATUS(PLATFORM_NTAPI*)(HANDLE sectionHandle, HANDLE processHandle, void** baseAddress,
                                                       ULONG_PTR zeroBits, SIZE_T commitSize,
                                                       LARGE_INTEGER* sectionOffset, SIZE_T* viewSize,
                                                       SECTION_INHERIT inheritDisposition, ULONG allocationType,
                                                       ULONG win32Protect);

using NtUnmapViewOfSectionFn = NTSTATUS(PLATFORM_NTAPI*)(HANDLE processHandle, void* baseAddress);

}  // namespace Platform
