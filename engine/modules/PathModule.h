#pragma once
// "TQ.PAT" on the platform's drives: a map from volume GUID to drive root, read at Init.
#include <functional>
#include <map>

#include "cx/sys/RWLock.h"
#include "engine/modules/EngineModule.h"
#include "engine/modules/IPathModule.h"

namespace TQ {

class PathModule final : public EngineModule<IPathModule> {
public:
    PathModule() = default;
    PathModule(const PathModule&) = delete;
    PathModule& operator=(const PathModule&) = delete;

    const char* GetName() const override { return kName; }
    // Reads the drives; a drive whose volume cannot be named is left out.
    CX::Status Init(IEngine* engine) override;
    CX::Status Uninit(int reason) override;

    CX::Status GetVolumeDesignatorFromVolumeGUID(const char16_t* volumeGuid, CX::WString& designator) override;

    // Reads the drives again, for a host that learns that volumes came or went.
    CX::Status Refresh();

private:
    CX::Sys::RWLock lock_;
    std::map<CX::WString, CX::WString, std::less<>> designators_;
};

}  // namespace TQ
