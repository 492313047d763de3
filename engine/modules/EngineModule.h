#pragma once
// What this library's engine modules share: the engine they were given, and no reaction to
// configuration records or engine events.
#include "cx/Status.h"
#include "engine/db/IEngineModule.h"

namespace TQ {

template <class Interface>
class EngineModule : public Interface {
public:
    bool HasEngine() const override { return engine_ != nullptr; }
    CX::Status Configure(const ConfigurationRoot&) override { return CX::Status::Ok(); }
    CX::Status OnEngineEvent(const void*) override { return CX::Status::Ok(); }

protected:
    IEngine* engine_ = nullptr;
};

}  // namespace TQ
