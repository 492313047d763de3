#pragma once
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBEvents.h"

namespace TQ {

class DBEvents final : public DBService, public IDBEvents {
public:
    TQ_DB_STATEMENT(
        GetEventStatement,
        "SELECT [notify_active], [notify_detail], [log_active], [log_detail] FROM [events] WHERE [name]=?;");
    TQ_DB_STATEMENT(GetAllEventsStatement,
                    "SELECT [name], [notify_active], [notify_detail], [log_active], [log_detail] FROM [events]");
    TQ_DB_STATEMENT(SetEventStatement,
                    "INSERT OR REPLACE INTO [events] ([name], [notify_active], [notify_detail], [log_active], "
                    "[log_detail]) VALUES (?, ?, ?, ?, ?);");
    TQ_DB_STATEMENT(DeleteAllEventsStatement, "DELETE FROM [events];");

    const char* Name() const override { return kServiceName; }
    void* GetInterface() override { return static_cast<IDBEvents*>(this); }
    void Release() override { delete this; }
    CX::Status Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor) override;
    IDBContext* CreateContext(std::uint32_t index) override;

    CX::Status GetEvent(const char16_t* name, bool& notifyActive, _TQ_EventDetails& notifyDetail, bool& logActive,
                        _TQ_EventDetails& logDetail) override;
    CX::Status SetEvent(const char16_t* name, bool notifyActive, _TQ_EventDetails notifyDetail, bool logActive,
                        _TQ_EventDetails logDetail) override;
    CX::Status GetAllEvents(EventMap& events) override;
    CX::Status SetEvents(const EventMap& events) override;
    CX::Status DeleteAllEvents() override;
    CX::Status SetLogFile(const char16_t* path) override;
    CX::WString GetLogFile(const char16_t* defaultPath) override;
    CX::Status GetLogFile(CX::WString& out) override;
    CX::Status SetMaxLogSize(std::int64_t size) override;
    std::int64_t GetMaxLogSize(const std::int64_t& defaultSize) override;
    CX::Status GetMaxLogSize(std::int64_t& out) override;

private:
    SetEventStatement setEvent_;
    DeleteAllEventsStatement deleteAllEvents_;
};

}  // namespace TQ
