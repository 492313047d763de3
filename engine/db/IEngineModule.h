#pragma once
#include "cx/Status.h"

namespace TQ {

class IEngine;
struct ConfigurationRoot;

// A component that a hosting engine starts, configures and stops by name.
class IEngineModule {
public:
    virtual ~IEngineModule() = default;
    virtual const char* GetName() const = 0;
    virtual CX::Status Init(IEngine* engine) = 0;
    virtual CX::Status Uninit(int reason) = 0;
    virtual bool HasEngine() const = 0;
    virtual CX::Status Configure(const ConfigurationRoot& root) = 0;
    // Engine events this module does not react to.
    virtual CX::Status OnEngineEvent(const void* event) = 0;
};

}  // namespace TQ
