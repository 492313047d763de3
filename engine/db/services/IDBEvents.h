#pragma once
// "TQ.DB.Events": per event, whether and in how much detail it is notified and logged; and the
// event log file with its maximum size.
#include <cstdint>
#include <functional>
#include <map>

#include "cx/Status.h"
#include "cx/String.h"

// The detail levels are the host's; they are stored and returned unchanged.
enum _TQ_EventDetails : std::int32_t {};

namespace TQ {

struct EventSettings {
    bool notifyActive = false;
    _TQ_EventDetails notifyDetail{};
    bool logActive = false;
    _TQ_EventDetails logDetail{};
};

using EventMap =
    std::map<CX::WString, EventSettings, std::less<>, CX::STLAlloc<std::pair<const CX::WString, EventSettings>>>;

class IDBEvents {
public:
    static constexpr const char* kServiceName = "TQ.DB.Events";

    virtual ~IDBEvents() = default;
    virtual CX::Status GetEvent(const char16_t* name, bool& notifyActive, _TQ_EventDetails& notifyDetail,
                                bool& logActive, _TQ_EventDetails& logDetail) = 0;
    virtual CX::Status SetEvent(const char16_t* name, bool notifyActive, _TQ_EventDetails notifyDetail, bool logActive,
                                _TQ_EventDetails logDetail) = 0;
    virtual CX::Status GetAllEvents(EventMap& events) = 0;
    virtual CX::Status SetEvents(const EventMap& events) = 0;
    virtual CX::Status DeleteAllEvents() = 0;
    virtual CX::Status SetLogFile(const char16_t* path) = 0;
    virtual CX::WString GetLogFile(const char16_t* defaultPath) = 0;
    virtual CX::Status GetLogFile(CX::WString& out) = 0;
    virtual CX::Status SetMaxLogSize(std::int64_t size) = 0;
    virtual std::int64_t GetMaxLogSize(const std::int64_t& defaultSize) = 0;
    virtual CX::Status GetMaxLogSize(std::int64_t& out) = 0;
};

}  // namespace TQ
