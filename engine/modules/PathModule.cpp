#include "engine/modules/PathModule.h"

#include <string_view>

#include "cx/StatusCode.h"
#include "engine/support/PathText.h"
#include "platform/Errors.h"
#include "platform/Volumes.h"

namespace TQ {
namespace {

// "\\?\Volume{GUID}\" and its NUL.
constexpr Platform::DWORD kVolumeNameLength = 50;

}  // namespace

CX::Status PathModule::Init(IEngine* engine)
{
    engine_ = engine;
    return Refresh();
}

CX::Status PathModule::Uninit(int)
{
    CX::Sys::WriteGuard guard(lock_);
    designators_.clear();
    engine_ = nullptr;
    return CX::Status::Ok();
}

CX::Status PathModule::Refresh()
{
    CX::WString drives;
    Platform::DWORD length = Platform::GetLogicalDriveStringsW(0, nullptr);
    // The drives may change between the two calls; ask again until the list fits.
    while (length != 0) {
        drives.resize(length);
        Platform::DWORD written = Platform::GetLogicalDriveStringsW(length, drives.data());
        if (written < length) {
            drives.resize(written);
            break;
        }
        length = written;
    }
    if (length == 0)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "GetLogicalDriveStringsW failed with error {1}",
                                      Platform::GetLastError());

    std::map<CX::WString, CX::WString, std::less<>> found;
    std::u16string_view rest(drives.data(), drives.size());
    while (!rest.empty()) {
        std::u16string_view drive = rest.substr(0, rest.find(u'\0'));
        rest.remove_prefix(drive.size() < rest.size() ? drive.size() + 1 : rest.size());
        if (drive.empty()) continue;
        CX::WString root(drive);
        char16_t volumeName[kVolumeNameLength];
        CX::WString guid;
        if (!Platform::GetVolumeNameForVolumeMountPointW(root.c_str(), volumeName, kVolumeNameLength)) continue;
        if (PathText::ExtractGuid(volumeName, guid).IsError()) continue;
        // A volume reached through several drives answers with the first.
        found.emplace(std::move(guid), std::move(root));
    }

    CX::Sys::WriteGuard guard(lock_);
    designators_.swap(found);
    return CX::Status::Ok();
}

CX::Status PathModule::GetVolumeDesignatorFromVolumeGUID(const char16_t* volumeGuid, CX::WString& designator)
{
    if (volumeGuid) {
        CX::Sys::ReadGuard guard(lock_);
        auto it = designators_.find(std::u16string_view(volumeGuid));
        if (it != designators_.end()) {
            designator = it->second;
            return CX::Status::Ok();
        }
    }
    return CX::Status::FromText(CX::StatusCode::NotFound, "");
}

}  // namespace TQ
