#pragma once
#include "engine/db/services/DBService.h"
#include "engine/db/services/IDBPEExtensions.h"

namespace TQ {

class DBPEExtensions final : public DBService, public IDBPEExtensions {
public:
    TQ_DB_STATEMENT(SelectStatement, "SELECT [extension] FROM [pe_exts];");
    TQ_DB_STATEMENT(SelectPersistentCacheStatement, "SELECT DISTINCT [path] FROM [persistent_cache];");
    TQ_DB_STATEMENT(InsertStatement, "INSERT OR IGNORE INTO [pe_exts] ([extension]) VALUES(?);");
    TQ_DB_STATEMENT(RemoveStatement, "DELETE FROM [pe_exts] WHERE [extension]=?;");
    TQ_DB_STATEMENT(RemoveAllStatement, "DELETE FROM [pe_exts]");

    const char* Name() const override { return kServiceName; }
    void* GetInterface() override { return static_cast<IDBPEExtensions*>(this); }
    void Release() override { delete this; }
    CX::Status Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor) override;
    IDBContext* CreateContext(std::uint32_t index) override;

    CX::Status AddExtension(const char16_t* extension) override;
    CX::Status RemoveExtension(const char16_t* extension) override;
    CX::Status RemoveAllExtensions() override;
    CX::Status GetExtensions(ExtensionSet& extensions) override;
    CX::Status GetPersistentCacheExtensions(ExtensionSet& extensions) override;

    // The text after the last dot that no separator follows; empty without one.
    static CX::WString ExtensionOf(std::u16string_view path);

private:
    InsertStatement insert_;
    RemoveStatement remove_;
    RemoveAllStatement removeAll_;
};

}  // namespace TQ
