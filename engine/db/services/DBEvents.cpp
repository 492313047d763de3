#include "engine/db/services/DBEvents.h"

#include "engine/db/services/ColumnRead.h"

#include "engine/db/services/SettingsAccess.h"

namespace TQ {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS [events] (   [id] INTEGER PRIMARY KEY,   [name] TEXT,   [notify_active] INTEGER,   "
    "[notify_detail] INTEGER,   [log_active] INTEGER,   [log_detail] INTEGER);CREATE UNIQUE INDEX IF NOT EXISTS "
    "[events_name_idx] ON [events] ([name]);";
constexpr const char16_t* kLogFile = u"events_logfile";
constexpr const char16_t* kMaxLogSize = u"events_max_log_size";

// The four settings of one event from columns first to first + 3.
EventSettings ReadSettings(sqlite3_stmt* row, int first)
{
    EventSettings settings;
    settings.notifyActive = sqlite3_column_int64(row, first) != 0;
    settings.notifyDetail =
        static_cast<_TQ_EventDetails>(static_cast<std::int32_t>(sqlite3_column_int64(row, first + 1)));
    settings.logActive = sqlite3_column_int64(row, first + 2) != 0;
    settings.logDetail = static_cast<_TQ_EventDetails>(static_cast<std::int32_t>(sqlite3_column_int64(row, first + 3)));
    return settings;
}

}  // namespace

CX::Status DBEvents::Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor)
{
    return InitTables(database, commandProcessor, kSchema, {&setEvent_, &deleteAllEvents_});
}

IDBContext* DBEvents::CreateContext(std::uint32_t index)
{
    switch (index) {
    case 0: return DBContext<GetEventStatement>::Create(db);
    case 1: return DBContext<GetAllEventsStatement>::Create(db);
    default: return nullptr;
    }
}

CX::Status DBEvents::GetEvent(const char16_t* name, bool& notifyActive, _TQ_EventDetails& notifyDetail, bool& logActive,
                              _TQ_EventDetails& logDetail)
{
    GetEventStatement* statement = Context<GetEventStatement>(0);
    if (!statement) return CX::Status::FromText(CX::StatusCode::NotFound, "Context not found for get event");
    CX::WString key = name ? CX::WString(name) : CX::WString();
    CX::Status status = statement->BindWText2(1, key);
    if (status.IsError()) return status;
    return RunQuery(*statement, [&] {
        EventSettings settings = ReadSettings(statement->Handle(), 0);
        notifyActive = settings.notifyActive;
        notifyDetail = settings.notifyDetail;
        logActive = settings.logActive;
        logDetail = settings.logDetail;
        return true;
    });
}

CX::Status DBEvents::SetEvent(const char16_t* name, bool notifyActive, _TQ_EventDetails notifyDetail, bool logActive,
                              _TQ_EventDetails logDetail)
{
    return Queue(setEvent_, name ? CX::WString(name) : CX::WString(), notifyActive, notifyDetail, logActive, logDetail);
}

CX::Status DBEvents::GetAllEvents(EventMap& events)
{
    GetAllEventsStatement* statement = Context<GetAllEventsStatement>(1);
    if (!statement) return CX::Status::FromText(CX::StatusCode::NotFound, "Context not found for get all events");
    return RunQuery(*statement, [&] {
        sqlite3_stmt* row = statement->Handle();
        events[CX::ToWString(ColumnText16(row, 0))] = ReadSettings(row, 1);
        return true;
    });
}

CX::Status DBEvents::SetEvents(const EventMap& events)
{
    for (const auto& [name, settings] : events) {
        CX::Status status = Queue(setEvent_, name, settings.notifyActive, settings.notifyDetail, settings.logActive,
                                  settings.logDetail);
        if (status.IsError()) return status;
    }
    return CX::Status::Ok();
}

CX::Status DBEvents::DeleteAllEvents() { return Queue(deleteAllEvents_); }

CX::Status DBEvents::SetLogFile(const char16_t* path)
{
    return WithSettings(processor, [&](IDBSettings& settings) { return settings.SetWString(kLogFile, path); });
}

CX::WString DBEvents::GetLogFile(const char16_t* defaultPath)
{
    CX::WString path;
    return GetLogFile(path).IsOk() ? path : CX::WString(defaultPath ? defaultPath : u"");
}

CX::Status DBEvents::GetLogFile(CX::WString& out)
{
    return WithSettings(processor, [&](IDBSettings& settings) { return settings.GetWString(kLogFile, out); });
}

CX::Status DBEvents::SetMaxLogSize(std::int64_t size)
{
    return WithSettings(processor, [&](IDBSettings& settings) { return settings.SetInt(kMaxLogSize, size); });
}

std::int64_t DBEvents::GetMaxLogSize(const std::int64_t& defaultSize)
{
    std::int64_t size = defaultSize;
    return GetMaxLogSize(size).IsOk() ? size : defaultSize;
}

CX::Status DBEvents::GetMaxLogSize(std::int64_t& out)
{
    return WithSettings(processor, [&](IDBSettings& settings) { return settings.GetInt(kMaxLogSize, out); });
}

}  // namespace TQ
