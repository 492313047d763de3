#pragma once
// The path module a hosting engine offers as "TQ.PAT": where on this system a volume is reached.
#include "cx/Status.h"
#include "cx/String.h"
#include "engine/db/IEngineModule.h"

namespace TQ {

class IPathModule : public IEngineModule {
public:
    static constexpr const char* kName = "TQ.PAT";

    // The root of the drive that holds the volume "{GUID}" (compared exactly), with its trailing
    // separator: a drive letter's root, or on a system without letters the mount point ("/",
    // "/mnt/data/"). A path stored relative to its volume is this plus the path. Code 3 with an
    // empty message when no drive holds the volume.
    virtual CX::Status GetVolumeDesignatorFromVolumeGUID(const char16_t* volumeGuid, CX::WString& designator) = 0;
};

}  // namespace TQ
