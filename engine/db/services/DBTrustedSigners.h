#pragma once
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBTrustedSigners.h"

namespace TQ {

class DBTrustedSigners final : public DBService, public IDBTrustedSigners {
public:
    TQ_DB_STATEMENT(SelectStatement,
                    "SELECT [thumbprints_recursive].[id] FROM [thumbprints_recursive], [rules] WHERE "
                    "[thumbprints_recursive].[thumbprint]=? AND [thumbprints_recursive].[rule_xref]=[rules].[id] AND "
                    "([rules].[category_id]=? OR [rules].[category_id]=?);");

    const char* Name() const override { return kServiceName; }
    void* GetInterface() override { return static_cast<IDBTrustedSigners*>(this); }
    void Release() override { delete this; }
    CX::Status Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor) override
    {
        return InitWithoutTables(database, commandProcessor);
    }
    IDBContext* CreateContext(std::uint32_t index) override
    {
        return index == 0 ? DBContext<SelectStatement>::Create(db) : nullptr;
    }

    bool IsTrustedSigner(const std::uint8_t* thumbprint32) override;
};

}  // namespace TQ
