// Path reduction and volume naming; pure text except for the two volume calls.
#include <cstddef>
#include <vector>

#include "cx/StatusCode.h"
#include "engine/support/FileSystemHelper.h"
#include "engine/support/PathText.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Volumes.h"

namespace TQ {
namespace {

using PathText::StartsWithNoCase;

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

CX::Status NoDrive(const char16_t* path)
{
    return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Failed to get drive from '{1}'", path);
}

bool MountPointOf(const char16_t* path, CX::WString& mountPoint)
{
    // A mount point is a resolved directory, so it never exceeds the system's path limit, however
    // long the given path is.
    constexpr std::size_t kLongestResolvedPath = 4096;
    std::size_t capacity = std::char_traits<char16_t>::length(path) + 2;
    if (capacity < kLongestResolvedPath + 2) capacity = kLongestResolvedPath + 2;
    std::vector<char16_t> buffer(capacity);
    if (!Platform::GetVolumePathNameW(path, buffer.data(), static_cast<Platform::DWORD>(capacity))) return false;
    mountPoint.assign(buffer.data());
    return true;
}

}  // namespace

CX::Status FileSystemHelper::GetDrivePath(const char16_t* path, CX::WString& drive)
{
    const std::u16string_view text = path ? std::u16string_view(path) : std::u16string_view();
    if (StartsWithNoCase(text, u"\\Device\\")) {
        std::size_t end = text.find(u'\\', 8);
        drive.assign(text.substr(0, end));
        return CX::Status::Ok();
    }
    if ((StartsWithNoCase(text, u"\\\\?\\") || StartsWithNoCase(text, u"\\\\.\\") ||
         StartsWithNoCase(text, u"\\??\\")) &&
        text.size() >= 6 && IsLetter(text[4]) && text[5] == u':') {
        drive.assign(u"\\??\\");
        drive.push_back(text[4]);
        drive.push_back(u':');
        return CX::Status::Ok();
    }
    if (text.size() >= 2 && IsLetter(text[0]) && text[1] == u':') {
        drive.assign(u"\\??\\");
        drive.push_back(text[0]);
        drive.push_back(u':');
        return CX::Status::Ok();
    }
    // Without drive letters an absolute path is rooted at the separator; its drive is the mount
    // point of the file system that holds it.
    if (Platform::kPathSeparator != u'\\' && !text.empty() && text[0] == Platform::kPathSeparator) {
        CX::WString mountPoint;
        if (!MountPointOf(path, mountPoint)) return NoDrive(path);
        drive = std::move(mountPoint);
        return CX::Status::Ok();
    }
    return NoDrive(path ? path : u"");
}

CX::Status FileSystemHelper::GetVolumeName(const char16_t* path, CX::WString& volumeName)
{
    CX::WString drive;
    CX::Status status = GetDrivePath(path, drive);
    if (status.IsError()) return status;
    if (drive.empty()) return NoDrive(path ? path : u"");
    if (drive.back() != u'\\' && drive.back() != Platform::kPathSeparator) drive.push_back(u'\\');
    char16_t buffer[64] = {};
    if (!Platform::GetVolumeNameForVolumeMountPointW(drive.c_str(), buffer, 64)) {
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                      "GetVolumeNameForVolumeMountPoint failed with error code {1}",
                                      Platform::GetLastError());
    }
    volumeName.assign(buffer);
    return CX::Status::Ok();
}

}  // namespace TQ
