#include "engine/db/services/DBSettings.h"

#include "engine/db/services/ColumnRead.h"

#include "cx/str/UtfConvert.h"

namespace TQ {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS [settings] (   [id] INTEGER PRIMARY KEY,   [name] TEXT,   [value] TEXT); CREATE "
    "UNIQUE INDEX IF NOT EXISTS [settings_name_idx] ON [settings] ([name]);";

CX::WString Copy(const char16_t* text) { return text ? CX::WString(text) : CX::WString(); }

// One value by name: the row's column 0 read by readValue.
template <class Stmt, class ReadValue>
CX::Status SelectValue(Stmt* statement, const char* missingContext, const char16_t* name, ReadValue readValue)
{
    if (!statement) return CX::Status::FromText(CX::StatusCode::NotFound, missingContext);
    CX::WString key = Copy(name);
    CX::Status status = statement->BindWText2(1, key);
    if (status.IsError()) return status;
    return RunQuery(*statement, [&] {
        readValue(statement->Handle());
        return true;
    });
}

}  // namespace

CX::Status DBSettings::Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor)
{
    return InitTables(database, commandProcessor, kSchema, {&insertInt_, &insertDouble_, &insertWString_});
}

IDBContext* DBSettings::CreateContext(std::uint32_t index)
{
    switch (index) {
    case 0: return DBContext<SelectIntStatement>::Create(db);
    case 1: return DBContext<SelectDoubleStatement>::Create(db);
    case 2: return DBContext<SelectWStringStatement>::Create(db);
    default: return nullptr;
    }
}

CX::Status DBSettings::SetBool(const char16_t* name, bool value) { return SetInt(name, value ? 1 : 0); }

bool DBSettings::GetBool(const char16_t* name, const bool& defaultValue)
{
    bool value = defaultValue;
    return GetBool(name, value).IsOk() ? value : defaultValue;
}

CX::Status DBSettings::GetBool(const char16_t* name, bool& out)
{
    std::int64_t value = 0;
    CX::Status status = GetInt(name, value);
    if (status.IsOk()) out = value != 0;
    return status;
}

CX::Status DBSettings::SetInt(const char16_t* name, std::int64_t value) { return Queue(insertInt_, Copy(name), value); }

std::int64_t DBSettings::GetInt(const char16_t* name, const std::int64_t& defaultValue)
{
    std::int64_t value = defaultValue;
    return GetInt(name, value).IsOk() ? value : defaultValue;
}

CX::Status DBSettings::GetInt(const char16_t* name, std::int64_t& out)
{
    return SelectValue(Context<SelectIntStatement>(0), "Context <int> not found for settings", name,
                       [&](sqlite3_stmt* row) { out = sqlite3_column_int64(row, 0); });
}

CX::Status DBSettings::SetDouble(const char16_t* name, double value) { return Queue(insertDouble_, Copy(name), value); }

double DBSettings::GetDouble(const char16_t* name, const double& defaultValue)
{
    double value = defaultValue;
    return GetDouble(name, value).IsOk() ? value : defaultValue;
}

CX::Status DBSettings::GetDouble(const char16_t* name, double& out)
{
    return SelectValue(Context<SelectDoubleStatement>(1), "Context <double> not found for settings", name,
                       [&](sqlite3_stmt* row) { out = sqlite3_column_double(row, 0); });
}

CX::Status DBSettings::SetWString(const char16_t* name, const char16_t* value)
{
    return Queue(insertWString_, Copy(name), Copy(value));
}

CX::WString DBSettings::GetWString(const char16_t* name, const char16_t* defaultValue)
{
    CX::WString value;
    return GetWString(name, value).IsOk() ? value : Copy(defaultValue);
}

CX::Status DBSettings::GetWString(const char16_t* name, CX::WString& out)
{
    return SelectValue(Context<SelectWStringStatement>(2), "Context <wstring> not found for settings", name,
                       [&](sqlite3_stmt* row) {
                           std::u16string_view text = ColumnText16(row, 0);
                           out.assign(text.data(), text.size());
                       });
}

CX::Status DBSettings::SetString(const char16_t* name, const char* value)
{
    CX::WString wide;
    CX::Status status = CX::Str::Utf8ToWide(value ? value : "", wide);
    if (status.IsError()) return status;
    return SetWString(name, wide.c_str());
}

CX::String DBSettings::GetString(const char16_t* name, const char* defaultValue)
{
    CX::String value;
    return GetString(name, value).IsOk() ? value : CX::String(defaultValue ? defaultValue : "");
}

CX::Status DBSettings::GetString(const char16_t* name, CX::String& out)
{
    CX::WString wide;
    CX::Status status = GetWString(name, wide);
    if (status.IsError()) return status;
    return CX::Str::WideToUtf8(std::u16string_view(wide.data(), wide.size()), out);
}

}  // namespace TQ
