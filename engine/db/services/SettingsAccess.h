#pragma once
// The settings service as the services that keep values in it reach it.
#include "cx/Status.h"
#include "engine/db/services/IDBCommandProcessor.h"
#include "engine/db/services/IDBSettings.h"

namespace TQ {

inline CX::Status FindSettings(IDBCommandProcessor* processor, IDBSettings*& settings)
{
    settings = processor ? static_cast<IDBSettings*>(processor->GetService(IDBSettings::kServiceName)) : nullptr;
    if (!settings) return CX::Status::FromText(CX::StatusCode::NotFound, "Failed to get IDBSettings");
    return CX::Status::Ok();
}

// Runs call on the settings service, or reports that there is none.
template <class Call>
CX::Status WithSettings(IDBCommandProcessor* processor, Call&& call)
{
    IDBSettings* settings = nullptr;
    CX::Status status = FindSettings(processor, settings);
    if (status.IsError()) return status;
    return call(*settings);
}

}  // namespace TQ
