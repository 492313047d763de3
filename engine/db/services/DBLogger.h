#pragma once
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBLogger.h"

namespace TQ {

class DBLogger final : public DBService, public IDBLogger {
public:
    TQ_DB_STATEMENT(SelectOutputStatement, "SELECT [output] FROM [logger_outputs];");
    TQ_DB_STATEMENT(InsertOutputStatement, "INSERT INTO [logger_outputs] ([output]) VALUES (?);");
    TQ_DB_STATEMENT(DeleteOutputStatement, "DELETE FROM [logger_outputs];");

    const char* Name() const override { return kServiceName; }
    void* GetInterface() override { return static_cast<IDBLogger*>(this); }
    void Release() override { delete this; }
    CX::Status Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor) override;
    IDBContext* CreateContext(std::uint32_t index) override;

    CX::Status GetOutputs(WStringList& outputs) override;
    CX::Status AddOutputs(const WStringList& outputs) override;
    CX::Status DeleteOutputs() override;
    CX::Status SetLevel(std::int32_t level) override;
    std::int32_t GetLevel(const std::int32_t& defaultLevel) override;
    CX::Status GetLevel(std::int32_t& out) override;
    CX::Status SetMaxLogSize(std::int64_t size) override;
    std::int64_t GetMaxLogSize(const std::int64_t& defaultSize) override;
    CX::Status GetMaxLogSize(std::int64_t& out) override;

private:
    InsertOutputStatement insertOutput_;
    DeleteOutputStatement deleteOutput_;
};

}  // namespace TQ
