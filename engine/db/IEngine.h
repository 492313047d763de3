#pragma once
// What the database module calls on a hosting engine. The command-line tool
// runs without one; tests supply their own.
#include <array>
#include <cstddef>
#include <cstdint>

#include "cx/Status.h"
#include "engine/db/Environment.h"

namespace TQ {

class IEngineModule;

// A notification as the engine delivers it; the name comes first.
struct EngineNotification {
    static constexpr std::size_t kFieldCount = 16;

    const char* name = nullptr;
    std::int64_t provider = 0;
    std::int64_t operation = 0;
    std::int64_t actions = 0;
    // Text fields by number; null where the notification carries no value.
    std::array<const char16_t*, kFieldCount> fields{};
};

using NotificationHandler = int (*)(const EngineNotification* notification, void* context);

// The engine interface named "TQ.IEngine".
class IEngineInterface {
public:
    static constexpr const char* kName = "TQ.IEngine";
    virtual ~IEngineInterface() = default;
    virtual CX::Status RegisterNotification(const char* name, NotificationHandler handler, void* context) = 0;
};

class IEngine {
public:
    virtual ~IEngine() = default;
    virtual IEngineModule* GetModule(const char* name) = 0;
    virtual const TQ_Environment* GetEnvironment() = 0;
    // The engine's interface of that name (IEngineInterface for "TQ.IEngine"), or null.
    virtual void* GetEngineInterface(const char* name) = 0;
};

}  // namespace TQ
