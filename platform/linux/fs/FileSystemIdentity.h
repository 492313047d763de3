#pragma once
// Who a file system is, as the volume functions report it: a GUID for its volume name and a 64-bit
// journal identifier, both derived from its UUID when the system knows one (a block device listed
// under /dev/disk/by-uuid), else from its device number, file-system id and type. The same file
// system gives the same values through any of its paths and in every run while it stays mounted
// the same way.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Detail {

struct FileSystemIdentity {
    std::array<std::uint8_t, 16> guid{};
    std::uint64_t journalId = 0;
};

// Of the file system holding an open descriptor or an existing path; false with errno set.
bool IdentifyFileSystem(int fd, FileSystemIdentity& identity);
bool IdentifyFileSystemAt(const std::string& nativePath, FileSystemIdentity& identity);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case like the platform prints volume GUIDs.
std::u16string GuidText(const std::array<std::uint8_t, 16>& guid);
// "\\?\Volume{...}\".
std::u16string VolumeName(const FileSystemIdentity& identity);

// Mount point, with a trailing "/", of the file system holding an absolute native path. The path
// is normalised lexically ("." and ".." components), then its longest existing prefix is resolved
// through symbolic links; the mount point is the highest directory above that on the same device.
// False with errno set.
bool MountPointOf(const std::string& absolutePath, std::string& mountPoint);

// Mount points, each with a trailing "/", where a whole file system (not a part of one) is
// mounted, in mount order.
std::vector<std::string> WholeFileSystemMountPoints();

// Mount point of the mounted file system whose volume GUID text is guid (compared without regard
// to case), if one is mounted and reachable.
std::optional<std::string> MountPointOfVolume(std::u16string_view guid);

}  // namespace Platform::Detail
