#pragma once
// The engine's database module: the SQLite connections beside the executable,
// their schema, per-thread statement sets, the write thread with its queues,
// the catalog hash store, the SQL matching functions and the object cache.
//
// Without an engine (Init(nullptr)) only the catalog database "tqcx.db" is
// opened; that is how the command-line tool runs it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cx/Status.h"
#include "cx/String.h"
#include "cx/sys/Lock.h"
#include "cx/sys/RWLock.h"
#include "engine/db/CatalogHash.h"
#include "engine/db/CatalogStore.h"
#include "engine/db/DBStatusCodes.h"
#include "engine/db/IEngine.h"
#include "engine/db/IEngineModule.h"
#include "engine/db/PDBConfiguration.h"
#include "engine/db/SQLiteDB.h"
#include "engine/db/StatementText.h"
#include "engine/db/WriteRecords.h"
#include "engine/db/services/IDBCommand.h"
#include "engine/db/services/IDBCommandProcessor.h"
#include "engine/db/services/IDBContext.h"
#include "engine/db/services/IDBService.h"
#include "platform/Types.h"

struct sqlite3_stmt;

namespace TQ {

// One thread's statements, found again through the module's thread-local slot.
struct ThreadContext {
    // Service name to that service's contexts for this thread; null without an engine.
    std::map<std::string, std::vector<IDBContext*>>* contexts = nullptr;
    sqlite3_stmt* catalogStatements[ThreadCatalogStatementCount] = {};
    sqlite3_stmt* mainStatements[MainReadStatementCount] = {};
};

class DBModule : public IEngineModule, public IDBCommandProcessor {
public:
    // Where the databases live, and which services are hosted (CreateDatabaseServices() for the
    // seven of a hosting engine; tests may give others, or none).
    struct Options {
        std::string directory;              // UTF-8; empty: the executable's directory
        std::vector<IDBService*> services;  // owned by the module once given
        // How long an open waits for another process that holds a database file.
        int busyTimeoutMs = SQLiteDB::kDefaultBusyTimeoutMs;
    };

    // Beside the executable, with the seven database services.
    DBModule();
    explicit DBModule(Options options);
    DBModule(const DBModule&) = delete;
    DBModule& operator=(const DBModule&) = delete;
    ~DBModule() override;

    // IEngineModule
    const char* GetName() const override { return "TQ.DB"; }
    CX::Status Init(IEngine* engine) override;
    CX::Status Uninit(int reason) override;
    bool HasEngine() const override { return engine_ != nullptr; }
    CX::Status Configure(const ConfigurationRoot& root) override;
    CX::Status OnEngineEvent(const void*) override { return CX::Status::Ok(); }

    // IDBCommandProcessor
    void* GetService(const char* serviceName) override;
    CX::Status QueueCommand(IDBCommand* command) override;
    IDBContext* GetContextStatement(const char* serviceName, std::uint32_t index) override;

    // The catalog hash store, as CatalogStore describes it, while the configuration enables
    // catalogs (else code DBStatusCode::CatalogsDisabled). GetCatalogByHash: any thread, any time
    // after Init.
    CX::Status BeginProcessCatFiles();
    CX::Status AddCatalog(const char16_t* volumeName, std::int64_t journalId, std::int64_t fileId, std::int64_t usn,
                          const char16_t* path, UnchangedStatus unchanged = UnchangedStatus::Described);
    CX::Status AddCatalogHash(const char16_t* path, const std::uint8_t* hash, std::uint32_t length);
    CX::Status AddCatalogHashes(const char16_t* path, const CatalogHash* hashes, std::uint32_t count);
    CX::Status RemoveCatalog(const char16_t* path);
    CX::Status EndProcessCatFiles();
    void AbandonProcessCatFiles();
    CX::Status GetCatalogByHash(const std::uint8_t* hash, std::uint32_t length, CX::WString& path);

    // Queues a record for the write thread; the module owns it from then on.
    // Producers outside the module call this; it takes the write lock.
    CX::Status QueueWriteRecord(std::uint32_t type, WriteRecordData* record);

    // The calling thread's statement set, created on first use.
    CX::Status GetThreadContext(ThreadContext*& context);

    CX::Status GetUserVersion(std::uint32_t& version);
    CX::Status SetUserVersion(std::uint32_t version);
    CX::Status Upgrade(std::int64_t version);

    bool IsCatalogsEnabled();
    bool IsCacheVolatileEnabled();

    // Handler of the engine's "cache_default" notification; context is the module.
    static int OnCacheDefaultNotification(const EngineNotification* notification, void* context);

    SQLiteDB& MainDb() { return mainDb_; }
    SQLiteDB& CatalogDb() { return catalogDb_; }
    // The Status with which the write thread ended early, if it did.
    CX::Status WriteThreadStatus() const { return writeThreadParam_.status; }

private:
    struct WriteThreadParam {
        DBModule* module = nullptr;
        CX::Status status;
    };

    // Lifecycle
    CX::Status OpenMainDatabase(const std::string& directory);
    CX::Status OpenCatalogDatabase(const std::string& directory);
    CX::Status InitServices();
    CX::Status StartWriteThread();
    void EndThreadWrite();
    void ReleaseThreadContext(ThreadContext* context);
    CX::Status PrepareThreadStatements(ThreadContext* context);
    CX::Status BuildServiceContexts(ThreadContext* context);

    // Write thread (caller holds writeLock_ for all but the thread body)
    static Platform::DWORD ThreadWriteFunction(void* parameter);
    CX::Status QueueWrite(std::uint32_t type, WriteRecordData* record);
    CX::Status ExecuteCommands(std::vector<IDBCommand*>& queue);
    CX::Status WriteData(std::vector<WriteRecord>& queue);
    int ExecuteRecord(const WriteRecord& record);
    int BeginWriteTransaction();
    int CommitWriteTransaction();
    std::uint32_t ActiveQueueSize();
    std::uint32_t ActiveQueueInterval();

    // Write types of the write thread
    int RunRule(std::uint32_t type, const RuleRecord& rule);
    int BindRuleKey(sqlite3_stmt* statement, int firstIndex, const RuleRecord& rule);
    int RunInventoryStats(const InventoryStatsRecord& stats);
    int RunInventoryRule();
    int RunTextStatement(WriteStatement which, const CX::WString* first, const CX::WString* second);
    int RunVolumeDelete(std::uint32_t type, const VolumeRecord& volume);
    int RunDeletePid(const ProcessIdRecord& record);
    int RunDeleteRules(const RuleDeleteRecord& record);
    int StepWrite(WriteStatement which);

    // Object cache
    int SQLInsertObject(const ObjectRecord& object, bool withProperties);
    int SQLInsertObjectThumbprints(const ObjectRecord& object);
    int SQLInsertVolume(const ObjectRecord& object, std::int64_t flags);
    int SQLUpdateObject(const ObjectRecord& object);
    int SQLUpdateUsn(const UsnUpdateRecord& record);

    // SQL functions and collation
    CX::Status RegisterCollation(const TQ_Environment* environment);
    CX::Status RegisterSqlFunctions(const TQ_Environment* environment);

    IEngine* engine_ = nullptr;
    std::vector<IDBService*> services_;
    SQLiteDB mainDb_;
    SQLiteDB catalogDb_;
    CatalogStore catalogStore_{catalogDb_};
    sqlite3_stmt* writeStatements_[WriteStatementCount] = {};
    CX::Sys::Lock threadContextsLock_;
    std::vector<ThreadContext*> threadContexts_;
    Platform::DWORD tlsIndex_ = 0xFFFFFFFF;
    CX::Sys::Lock writeLock_;
    std::vector<WriteRecord> writeDataQueue_;
    std::vector<IDBCommand*> commandQueue_;
    CX::Sys::RWLock configLock_;
    std::uint32_t activeQueueSize_ = PDB::WriteQueue::kDefaultSize;
    std::uint32_t activeQueueInterval_ = PDB::WriteQueue::kDefaultInterval;
    PDB::Configuration configuration_;
    WriteThreadParam writeThreadParam_;
    std::atomic<bool> stopRequested_{false};
    Platform::HANDLE wakeEvent_ = nullptr;
    Platform::HANDLE flushDoneEvent_ = nullptr;
    Platform::HANDLE writeThread_ = nullptr;
    Platform::DWORD writeThreadId_ = 0;
    std::uint32_t reservedCounter_ = 0;
    CX::Sys::RWLock secondLock_;
    std::string directoryOverride_;
    int busyTimeoutMs_ = SQLiteDB::kDefaultBusyTimeoutMs;
};

}  // namespace TQ
