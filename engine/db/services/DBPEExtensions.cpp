#include "engine/db/services/DBPEExtensions.h"

#include "engine/db/services/ColumnRead.h"

namespace TQ {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS [pe_exts] (   [id] INTEGER PRIMARY KEY,   [extension] TEXT); CREATE UNIQUE INDEX IF "
    "NOT EXISTS [pe_exts_idx] ON [pe_exts] ([extension]);";

CX::WString Copy(const char16_t* text) { return text ? CX::WString(text) : CX::WString(); }

}  // namespace

CX::Status DBPEExtensions::Init(SQLiteDB* database, IDBCommandProcessor* commandProcessor)
{
    return InitTables(database, commandProcessor, kSchema, {&insert_, &remove_, &removeAll_});
}

IDBContext* DBPEExtensions::CreateContext(std::uint32_t index)
{
    switch (index) {
    case 0: return DBContext<SelectStatement>::Create(db);
    case 1: return DBContext<SelectPersistentCacheStatement>::Create(db);
    default: return nullptr;
    }
}

CX::Status DBPEExtensions::AddExtension(const char16_t* extension)
{
    // Lower-cased as the C locale does it: A to Z only, so stored texts do not depend on the host's locale.
    CX::WString lower = Copy(extension);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    return Queue(insert_, std::move(lower));
}

CX::Status DBPEExtensions::RemoveExtension(const char16_t* extension) { return Queue(remove_, Copy(extension)); }

CX::Status DBPEExtensions::RemoveAllExtensions() { return Queue(removeAll_); }

CX::Status DBPEExtensions::GetExtensions(ExtensionSet& extensions)
{
    SelectStatement* statement = Context<SelectStatement>(0);
    if (!statement) return CX::Status::FromText(CX::StatusCode::NotFound, "Context <select> not found for pe_exts");
    return RunQuery(*statement, [&] {
        extensions.emplace(CX::ToWString(ColumnText16(statement->Handle(), 0)));
        return true;
    });
}

CX::WString DBPEExtensions::ExtensionOf(std::u16string_view path)
{
    std::size_t mark = std::u16string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == u'.')
            mark = i + 1;
        else if (path[i] == u'\\' || path[i] == u'/')
            mark = std::u16string_view::npos;
    }
    return mark == std::u16string_view::npos ? CX::WString() : CX::ToWString(path.substr(mark));
}

CX::Status DBPEExtensions::GetPersistentCacheExtensions(ExtensionSet& extensions)
{
    SelectPersistentCacheStatement* statement = Context<SelectPersistentCacheStatement>(1);
    if (!statement)
        return CX::Status::FromText(CX::StatusCode::NotFound, "Context <select> not found for pe_ext persistent cache");
    return RunQuery(*statement, [&] {
        extensions.emplace(ExtensionOf(ColumnText16(statement->Handle(), 0)));
        return true;
    });
}

}  // namespace TQ
