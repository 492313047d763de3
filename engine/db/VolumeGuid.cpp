#include "engine/db/VolumeGuid.h"

namespace TQ {

CX::Status ExtractVolumeGuid(const CX::WString& devicePath, CX::WString& guid) {
    constexpr std::size_t kGuidLength = 38;
    std::size_t open = devicePath.find(u'{');
    if (open == CX::WString::npos) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "'{' not found");
    std::size_t close = devicePath.find(u'}', open + 1);
    if (close == CX::WString::npos) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "'}' not found");
    if (close - open + 1 != kGuidLength) return CX::Status::FromText(CX::StatusCode::InvalidArgument, "Invalid size");
    guid.assign(devicePath, open, kGuidLength);
    return CX::Status::Ok();
}

}  // namespace TQ
