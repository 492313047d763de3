#pragma once
// "TQ.DB.Logger": the engine logger's outputs, level and maximum log size.
#include <cstdint>
#include <vector>

#include "cx/Status.h"
#include "cx/String.h"

namespace TQ {

using WStringList = std::vector<CX::WString, CX::STLAlloc<CX::WString>>;

class IDBLogger {
public:
    static constexpr const char* kServiceName = "TQ.DB.Logger";

    virtual ~IDBLogger() = default;
    virtual CX::Status GetOutputs(WStringList& outputs) = 0;
    virtual CX::Status AddOutputs(const WStringList& outputs) = 0;
    virtual CX::Status DeleteOutputs() = 0;
    virtual CX::Status SetLevel(std::int32_t level) = 0;
    virtual std::int32_t GetLevel(const std::int32_t& defaultLevel) = 0;
    virtual CX::Status GetLevel(std::int32_t& out) = 0;
    virtual CX::Status SetMaxLogSize(std::int64_t size) = 0;
    virtual std::int64_t GetMaxLogSize(const std::int64_t& defaultSize) = 0;
    virtual CX::Status GetMaxLogSize(std::int64_t& out) = 0;
};

}  // namespace TQ
