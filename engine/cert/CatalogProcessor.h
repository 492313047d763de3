#pragma once
// Brings the catalog hash store up to date with the catalog files on disk: registers every catalog
// with its identity, parses only the new or changed ones and drops the ones that disappeared.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cx/Status.h"
#include "cx/String.h"
#include "cx/util/DynMemPool.h"
#include "cx/util/Timer.h"
#include "engine/cert/CatalogMembers.h"
#include "engine/db/CatalogStore.h"
#include "platform/Types.h"

namespace TQ {
class DBModule;
}
class CatalogReadAhead;

class CatalogProcessor {
public:
    static constexpr const char* kHexMemberAlgorithm = CatalogMembers::kHexMemberAlgorithm;
    static constexpr const char* kRawMemberAlgorithm = CatalogMembers::kRawMemberAlgorithm;

    CatalogProcessor() = default;
    CatalogProcessor(const CatalogProcessor&) = delete;
    CatalogProcessor& operator=(const CatalogProcessor&) = delete;

    // catalogsDirectory null: every GUID-named folder of the system catalog root; otherwise the
    // catalog files directly in that directory.
    CX::Status Init(TQ::DBModule* dbModule, const char16_t* catalogsDirectory);

    // Processes every catalog file directly in directory. New catalogs are read and decoded on a
    // second thread; the store is only called from this one. Fails when the folder cannot be read
    // (a folder without catalogs is no failure).
    CX::Status ProcessDirectory(const CX::WString& directory, const CX::WString& volumeName, std::int64_t journalId);

    // Code 33 when the catalog is stored unchanged and was not read.
    CX::Status ProcessCatalogFile(const CX::WString& path, const CX::WString& volumeName, std::int64_t journalId);

    // The lookups of the verifier reach the store through here.
    CX::Status GetCatalogByHash(const std::uint8_t* hash, std::uint32_t length, CX::WString& catalogPath);

    // After an Init that failed because the store could not begin or keep its run (full, read-only,
    // held by another run), as opposed to a folder or volume that could not be read.
    bool StoreFailed() const { return storeFailed_; }
    const CX::Status& RunFailure() const { return runFailure_; }

    double CatalogQueryTime() const { return catalogQueryTime_; }
    double DatabaseTime() const { return databaseTime_; }
    double CatalogReadTime() const { return catalogReadTime_; }
    double EnumerationTime() const { return enumerationTime_; }

private:
    CX::Status ProcessRoot(const CX::WString& root, bool systemRoot);
    // Opens the file for its identity and registers it with the store: success means it is new or
    // changed and is to be read. With a folder handle the file is opened by its name in that folder.
    CX::Status RegisterCatalogFile(const CX::WString& path, const CX::WString& volumeName, std::int64_t journalId,
                                   Platform::HANDLE folder = nullptr, const char16_t* name = nullptr,
                                   TQ::UnchangedStatus unchanged = TQ::UnchangedStatus::Described);
    CX::Status ReadCatalogMembers(const CX::WString& path);
    void StoreMembers(const CX::WString& path, const CatalogMembers& members);
    // Takes a registered catalog back out of the store, so that the next run reads it again.
    void Unregister(const CX::WString& path);
    static CX::Status FolderUnreadable(const CX::WString& folder, Platform::DWORD error);
    // Ends a failed Init: the run is rolled back when abandonRun, and lookups report status from then on.
    CX::Status Fail(const CX::Status& status, bool abandonRun, bool storeFault = false);
    // Stores the catalogs read so far, waiting for the reading while more than keepPending are pending.
    void StoreReadCatalogs(CatalogReadAhead& readAhead, std::size_t keepPending);

    TQ::DBModule* dbModule_ = nullptr;
    std::unique_ptr<CX::Util::DynMemPool> readBuffer_;
    double catalogQueryTime_ = 0;
    double databaseTime_ = 0;
    double catalogReadTime_ = 0;
    double enumerationTime_ = 0;
    CX::Util::Timer enumerationTimer_;
    CX::Status runFailure_;
    bool storeFailed_ = false;
};
