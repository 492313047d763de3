#pragma once
#include "cx/Status.h"
#include "cx/String.h"

namespace TQ {

// The volume's GUID name, braces included, from a device path such as
// "\\?\Volume{...}\". Code 16 when the braces are missing or 36 characters apart.
CX::Status ExtractVolumeGuid(const CX::WString& devicePath, CX::WString& guid);

}  // namespace TQ
