#pragma once
// The engine's low-level file-system queries: opening files and volumes by Win32 or native paths,
// reducing a path to its drive, naming a volume, file identifiers and update sequence numbers, the
// volume's change-journal identifier, version resources and the kernel's cached signing level.
// Several go through native services resolved at run time from "ntdll.dll"; an operation whose
// entry point is absent fails with NotInitialized.
//
// Handles returned are the caller's to close with Platform::CloseHandle; a failed open gives null.
#include <array>
#include <cstdint>

#include "cx/Status.h"
#include "cx/String.h"
#include "platform/Native.h"
#include "platform/Types.h"

namespace TQ {

struct VersionInfo {
    // Word order: high and low word of the most significant version word, then the LOW and then
    // the high word of the least significant one. Stored version blobs are laid out for this order.
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    CX::WString fileDescription;
    CX::WString productName;
    CX::WString companyName;
};

class FileSystemHelper {
public:
    // Every open lets others read, write and delete the file meanwhile.
    static constexpr Platform::DWORD kShareAll =
        Platform::FILE_SHARE_READ | Platform::FILE_SHARE_WRITE | Platform::FILE_SHARE_DELETE;

    // The seven native entry points, each possibly absent.
    struct EntryPoints {
        Platform::RtlInitUnicodeStringFn rtlInitUnicodeString = nullptr;
        Platform::NtOpenFileFn ntOpenFile = nullptr;
        Platform::NtQueryInformationFileFn ntQueryInformationFile = nullptr;
        Platform::NtQueryEaFileFn ntQueryEaFile = nullptr;
        Platform::NtGetCachedSigningLevelFn ntGetCachedSigningLevel = nullptr;
        Platform::NtMapViewOfSectionFn ntMapViewOfSection = nullptr;
        Platform::NtUnmapViewOfSectionFn ntUnmapViewOfSection = nullptr;
    };

    // The process-wide helper, bound on first use (safe when threads race to it), never destroyed.
    static FileSystemHelper& Instance();

    // Resolves the entry points from the loaded "ntdll.dll", logging each one that is missing.
    static EntryPoints Bind();

    explicit FileSystemHelper(const EntryPoints& entryPoints) : entry_(entryPoints) {}

    // NtOpenFile with read data and attributes access and share mode 7.
    Platform::HANDLE OpenNative(const char16_t* path, Platform::ULONG openOptions) const;
    // CreateFileW with share mode 7, OPEN_EXISTING and sequential scan.
    static Platform::HANDLE OpenFile(const char16_t* path, Platform::DWORD desiredAccess);
    // "\Device\..." paths natively (non-directory, sequential), others with GENERIC_READ.
    Platform::HANDLE OpenFileForRead(const char16_t* path) const;
    // A directory, for attributes only, as the root of OpenBelow.
    static Platform::HANDLE OpenDirectory(const char16_t* path);
    // A file (never a directory) by its name in an open directory: the open walks that name alone.
    // Null when it fails or the native entry points are absent.
    Platform::HANDLE OpenBelow(Platform::HANDLE directory, const char16_t* name, Platform::ACCESS_MASK access) const;
    bool CanOpenBelow() const { return entry_.rtlInitUnicodeString && entry_.ntOpenFile; }

    // The native name of the path's drive: "\Device\<name>", "\??\X:", or, for a path rooted at
    // the native separator on a platform without drive letters, its volume mount point.
    static CX::Status GetDrivePath(const char16_t* path, CX::WString& drive);
    Platform::HANDLE OpenVolume(const char16_t* path) const;
    // "\\?\Volume{GUID}\" of the volume holding the path.
    static CX::Status GetVolumeName(const char16_t* path, CX::WString& volumeName);

    CX::Status GetFileId(Platform::HANDLE file, std::uint64_t& fileId) const;
    // path may be null; it only sizes the change record.
    static CX::Status GetFileUsn(const char16_t* path, Platform::HANDLE file, std::uint64_t& usn);
    // The file id and the update sequence number from the file's one change record, which holds
    // both: one query where GetFileId and GetFileUsn make two.
    static CX::Status GetFileIdAndUsn(const char16_t* path, Platform::HANDLE file, std::uint64_t& fileId,
                                      std::uint64_t& usn);
    static CX::Status GetUsnJournalId(Platform::HANDLE volume, std::uint64_t& journalId);

    // A file without a version resource is success with an empty record.
    static CX::Status GetVersionInfo(const char16_t* path, VersionInfo& info);

    CX::Status GetCachedSigning(Platform::HANDLE file, bool* cachedFlag, std::uint32_t* signingLevel) const;

private:
    // NtOpenFile of name, below root when root is set, with share mode 7.
    Platform::HANDLE NtOpen(Platform::HANDLE root, const char16_t* name, Platform::ACCESS_MASK access,
                            Platform::ULONG openOptions) const;

    EntryPoints entry_;
};

}  // namespace TQ
