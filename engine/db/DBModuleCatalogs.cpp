// The module's catalog operations: the catalog store, behind the configuration's switch.
#include "engine/db/DBModule.h"

namespace TQ {
namespace {

CX::Status CatalogsDisabled() { return CX::Status::FromText(DBStatusCode::CatalogsDisabled, ""); }

}  // namespace

CX::Status DBModule::BeginProcessCatFiles()
{
    if (!IsCatalogsEnabled()) return CatalogsDisabled();
    return catalogStore_.BeginProcessCatFiles();
}

CX::Status DBModule::AddCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId,
                                std::int64_t usn, const char16_t* path, UnchangedStatus unchanged)
{
    if (!IsCatalogsEnabled()) return CatalogsDisabled();
    return catalogStore_.AddCatalog(volumeName, journalId, fileId, usn, path, unchanged);
}

CX::Status DBModule::AddCatalogHash(const char16_t* path, const std::uint8_t* hash, std::uint32_t length)
{
    if (!IsCatalogsEnabled()) return CatalogsDisabled();
    return catalogStore_.AddCatalogHash(path, hash, length);
}

CX::Status DBModule::AddCatalogHashes(const char16_t* path, const CatalogHash* hashes, std::uint32_t count)
{
    if (!IsCatalogsEnabled()) return CatalogsDisabled();
    return catalogStore_.AddCatalogHashes(path, hashes, count);
}

CX::Status DBModule::RemoveCatalog(const char16_t* path)
{
    if (!IsCatalogsEnabled()) return CatalogsDisabled();
    return catalogStore_.RemoveCatalog(path);
}

CX::Status DBModule::EndProcessCatFiles()
{
    if (!IsCatalogsEnabled()) return CatalogsDisabled();
    return catalogStore_.EndProcessCatFiles();
}

void DBModule::AbandonProcessCatFiles() { catalogStore_.AbandonProcessCatFiles(); }

CX::Status DBModule::GetCatalogByHash(const std::uint8_t* hash, std::uint32_t length, CX::WString& path)
{
    if (!IsCatalogsEnabled()) return CatalogsDisabled();
    ThreadContext* context = nullptr;
    CX::Status status = GetThreadContext(context);
    if (status.IsError()) return status;
    return catalogStore_.GetCatalogByHash(context->catalogStatements[TcSelectPathByHash], hash, length, path);
}

}  // namespace TQ
