#pragma once
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBSettings.h"

namespace TQ {

class DBSettings final : public DBService, public IDBSettings {
public:
    TQ_DB_STATEMENT(SelectIntStatement, "SELECT [value] FROM [settings] WHERE [name]=?;");
    TQ_DB_STATEMENT(SelectDoubleStatement, "SELECT [value] FROM [settings] WHERE [name]=?;");
    TQ_DB_STATEMENT(SelectWStringStatement, "SELECT [value] FROM [settings] WHERE [name]=?;");
    TQ_DB_STATEMENT(InsertIntStatement, "INSERT OR REPLACE INTO [settings] ([name], [value]) VALUES (?, ?);");
    TQ_DB_STATEMENT(InsertDoubleStatement, "INSERT OR REPLACE INTO [settings] ([name], [value]) VALUES (?, ?);");
    TQ_DB_STATEMENT(InsertWStringStatement, "INSERT OR REPLACE INTO [settings] ([name], [value]) VALUES (?, ?);");

    const char* Name() const override { return kServiceName; }
    void* GetInterface() override { return static_cast<IDBSettings*>(this); }
    void Release() override { delete this; }
    CX::Status Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor) override;
    IDBContext* CreateContext(std::uint32_t index) override;

    CX::Status SetBool(const char16_t* name, bool value) override;
    bool GetBool(const char16_t* name, const bool& defaultValue) override;
    CX::Status GetBool(const char16_t* name, bool& out) override;
    CX::Status SetInt(const char16_t* name, std::int64_t value) override;
    std::int64_t GetInt(const char16_t* name, const std::int64_t& defaultValue) override;
    CX::Status GetInt(const char16_t* name, std::int64_t& out) override;
    CX::Status SetDouble(const char16_t* name, double value) override;
    double GetDouble(const char16_t* name, const double& defaultValue) override;
    CX::Status GetDouble(const char16_t* name, double& out) override;
    CX::Status SetWString(const char16_t* name, const char16_t* value) override;
    CX::WString GetWString(const char16_t* name, const char16_t* defaultValue) override;
    CX::Status GetWString(const char16_t* name, CX::WString& out) override;
    CX::Status SetString(const char16_t* name, const char* value) override;
    CX::String GetString(const char16_t* name, const char* defaultValue) override;
    CX::Status GetString(const char16_t* name, CX::String& out) override;

private:
    InsertIntStatement insertInt_;
    InsertDoubleStatement insertDouble_;
    InsertWStringStatement insertWString_;
};

}  // namespace TQ
