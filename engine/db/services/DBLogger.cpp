#include "engine/db/services/DBLogger.h"

#include "engine/db/services/ColumnRead.h"

#include "engine/db/services/SettingsAccess.h"

namespace TQ {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS [logger_outputs] (   [id] INTEGER PRIMARY KEY,   [output] TEXT); ";
constexpr const char16_t* kLevel = u"logger_level";
constexpr const char16_t* kMaxLogSize = u"logger_max_log_size";

}  // namespace

CX::Status DBLogger::Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor)
{
    return InitTables(database, commandProcessor, kSchema, {&insertOutput_, &deleteOutput_});
}

IDBContext* DBLogger::CreateContext(std::uint32_t index)
{
    return index == 0 ? DBContext<SelectOutputStatement>::Create(db) : nullptr;
}

CX::Status DBLogger::GetOutputs(WStringList& outputs)
{
    SelectOutputStatement* statement = Context<SelectOutputStatement>(0);
    if (!statement) return CX::Status::FromText(CX::StatusCode::NotFound, "Context not found for select");
    return RunQuery(*statement, [&] {
        outputs.push_back(CX::ToWString(ColumnText16(statement->Handle(), 0)));
        return true;
    });
}

CX::Status DBLogger::AddOutputs(const WStringList& outputs)
{
    for (const CX::WString& output : outputs) {
        CX::Status status = Queue(insertOutput_, output);
        if (status.IsError()) return status;
    }
    return CX::Status::Ok();
}

CX::Status DBLogger::DeleteOutputs() { return Queue(deleteOutput_); }

CX::Status DBLogger::SetLevel(std::int32_t level)
{
    return WithSettings(processor, [&](IDBSettings& settings) { return settings.SetInt(kLevel, level); });
}

std::int32_t DBLogger::GetLevel(const std::int32_t& defaultLevel)
{
    std::int32_t level = defaultLevel;
    return GetLevel(level).IsOk() ? level : defaultLevel;
}

CX::Status DBLogger::GetLevel(std::int32_t& out)
{
    return WithSettings(processor, [&](IDBSettings& settings) {
        std::int64_t value = 0;
        CX::Status status = settings.GetInt(kLevel, value);
        if (status.IsOk()) out = static_cast<std::int32_t>(value);
        return status;
    });
}

CX::Status DBLogger::SetMaxLogSize(std::int64_t size)
{
    return WithSettings(processor, [&](IDBSettings& settings) { return settings.SetInt(kMaxLogSize, size); });
}

std::int64_t DBLogger::GetMaxLogSize(const std::int64_t& defaultSize)
{
    std::int64_t size = defaultSize;
    return GetMaxLogSize(size).IsOk() ? size : defaultSize;
}

CX::Status DBLogger::GetMaxLogSize(std::int64_t& out)
{
    return WithSettings(processor, [&](IDBSettings& settings) { return settings.GetInt(kMaxLogSize, out); });
}

}  // namespace TQ
