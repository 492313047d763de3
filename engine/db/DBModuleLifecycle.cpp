// Construction, Init / Uninit, per-thread statement sets and the service host.
#include <sqlite3.h>

#include <cstring>
#include <new>

#include "cx/sys/Module.h"
#include "engine/db/DBLocks.h"
#include "engine/db/DBLog.h"
#include "engine/db/DBModule.h"
#include "engine/db/DBModuleHost.h"
#include "engine/db/DatabaseFault.h"
#include "engine/db/SchemaText.h"
#include "engine/db/services/DatabaseServices.h"
#include "platform/Handles.h"
#include "platform/Paths.h"
#include "platform/Sync.h"
#include "platform/Threads.h"

namespace TQ {
namespace {

constexpr Platform::DWORD kNoTlsIndex = Platform::TLS_OUT_OF_INDEXES;
constexpr const char* kInventoryServiceName = "TQ.DB.DBInventory";
constexpr const char* kCacheDefaultNotification = "cache_default";

CX::Status PrepareFailure(const StatementText& text, int rc)
{
    return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Failed to prep {1} error : {2} {3}",
                                  text.description, rc, SQLiteErrorText(rc));
}

}  // namespace

DBModule::DBModule() : services_(CreateDatabaseServices()) {}

void DBModuleDeleter::operator()(DBModule* module) const { delete module; }

OwnedDBModule CreateDBModule() { return OwnedDBModule(new DBModule); }

IEngineModule& AsEngineModule(DBModule& module) { return module; }

DBModule::DBModule(Options options)
    : services_(std::move(options.services)),
      directoryOverride_(std::move(options.directory)),
      busyTimeoutMs_(options.busyTimeoutMs)
{}

DBModule::~DBModule()
{
    // A module dropped without Uninit would leave its write thread running on freed memory.
    if (writeThread_ || tlsIndex_ != kNoTlsIndex || mainDb_.IsOpen() || catalogDb_.IsOpen()) (void)Uninit(0);
    for (auto it = services_.rbegin(); it != services_.rend(); ++it)
        if (*it) (*it)->Release();
    // Whatever was queued after the write thread ended is dropped with the module.
    for (WriteRecord& record : writeDataQueue_) delete record.record;
    for (IDBCommand* command : commandQueue_) command->Release();
}

CX::Status DBModule::Init(IEngine* engine)
{
    engine_ = engine;
    reservedCounter_ = 0;

    tlsIndex_ = Platform::TlsAlloc();
    if (tlsIndex_ == kNoTlsIndex) return CX::Status::FromText(DBStatusCode::TlsAllocFailed, "Failed to alloc TLS");

    (void)sqlite3_initialize();

    CX::String directory;
    if (directoryOverride_.empty()) {
        CX::Status status = CX::Sys::GetModuleDirectory(directory);
        if (status.IsError()) return status;
    } else {
        directory.assign(directoryOverride_.data(), directoryOverride_.size());
    }
    std::string dir(directory.data(), directory.size());

    if (engine_) {
        CX::Status status = OpenMainDatabase(dir);
        if (status.IsError()) return status;
        status = InitServices();
        if (status.IsError()) return status;
    }

    CX::Status status = OpenCatalogDatabase(dir);
    if (status.IsError()) return status;
    status = catalogStore_.PrepareStatements();
    if (status.IsError()) return status;

    ThreadContext* context = nullptr;
    status = GetThreadContext(context);
    if (status.IsError()) return status;

    status = StartWriteThread();
    if (status.IsError()) return status;

    if (engine_) {
        auto* notifications = static_cast<IEngineInterface*>(engine_->GetEngineInterface(IEngineInterface::kName));
        if (notifications)
            (void)notifications->RegisterNotification(kCacheDefaultNotification, &DBModule::OnCacheDefaultNotification,
                                                      this);
    }
    return CX::Status::Ok();
}

CX::Status DBModule::OpenMainDatabase(const std::string& directory)
{
    std::string path = directory + Platform::kPathSeparatorNarrow + "tqa.db";
    int rc = mainDb_.Open(path.c_str(), busyTimeoutMs_);
    if (rc != SQLITE_OK)
        return DescribeDatabaseFault(
            mainDb_, "the database", rc,
            CX::Status::FromFormat(DBStatusCode::OpenFailed, "Failed to create db {1} with error {2}", path, rc));

    const TQ_Environment* environment = engine_->GetEnvironment();
    CX::Status status = RegisterCollation(environment);
    if (status.IsError()) return status;
    if (mainDb_.Exec(Schema::kMainSchema) != SQLITE_OK)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Failed to exec create query {1}", path);
    status = RegisterSqlFunctions(environment);
    if (status.IsError()) return status;

    std::uint32_t current = 0;
    CX::Status version = GetUserVersion(current);
    if (version.IsError()) return version;
    if (current < Schema::kCurrentVersion) {
        version = Upgrade(current);
        if (version.IsError()) return version;
    } else if (current > Schema::kCurrentVersion) {
        return CX::Status::FromText(CX::StatusCode::VersionTooNew,
                                    "Database version is newer than the current version!");
    }
    version = SetUserVersion(Schema::kCurrentVersion);
    if (version.IsError()) return version;

    for (unsigned i = 0; i < WriteStatementCount; ++i) {
        rc = mainDb_.Prepare(kWriteStatements[i].sql, &writeStatements_[i]);
        if (rc != SQLITE_OK) return PrepareFailure(kWriteStatements[i], rc);
    }
    return CX::Status::Ok();
}

CX::Status DBModule::InitServices()
{
    for (IDBService* service : services_) {
        if (std::strcmp(service->Name(), kInventoryServiceName) == 0)
            if (auto* consumer = dynamic_cast<IDBEngineConsumer*>(service)) consumer->SetEngine(engine_);
        CX::Status status = service->Init(&mainDb_, this);
        if (status.IsError()) return status;
    }
    return CX::Status::Ok();
}

CX::Status DBModule::OpenCatalogDatabase(const std::string& directory)
{
    std::string path = directory + Platform::kPathSeparatorNarrow + (engine_ ? "tqc.db" : "tqcx.db");
    int rc = catalogDb_.Open(path.c_str(), busyTimeoutMs_);
    if (rc != SQLITE_OK)
        return DescribeDatabaseFault(
            catalogDb_, kCatalogStoreName, rc,
            CX::Status::FromFormat(DBStatusCode::OpenFailed, "Failed to create db {1} with error {2}", path, rc));
    // A first run inserts member hashes at random places of the hash index;
    // the default 2 MB page cache would evict that index on every insert.
    (void)catalogDb_.Exec("PRAGMA cache_size=-65536;");
    // A catalog's links go in by one statement, which journals the few pages
    // it changes first; in memory that needs no writable temporary folder.
    (void)catalogDb_.Exec("PRAGMA temp_store=MEMORY;");
    rc = catalogDb_.Exec(Schema::kCatalogSchema);
    if (rc != SQLITE_OK)
        return DescribeDatabaseFault(
            catalogDb_, kCatalogStoreName, rc,
            CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Failed to exec create query {1}", path));
    return CX::Status::Ok();
}

CX::Status DBModule::StartWriteThread()
{
    writeThreadParam_.module = this;
    wakeEvent_ = Platform::CreateEventW(nullptr, false, false, nullptr);
    flushDoneEvent_ = wakeEvent_ ? Platform::CreateEventW(nullptr, false, false, nullptr) : nullptr;
    if (!wakeEvent_ || !flushDoneEvent_)
        return CX::Status::FromText(CX::StatusCode::OutOfMemory, "Error mem alloc create stop event");
    writeThread_ =
        Platform::CreateThread(nullptr, 0, &DBModule::ThreadWriteFunction, &writeThreadParam_, 0, &writeThreadId_);
    if (!writeThread_) return CX::Status::FromText(CX::StatusCode::SystemCallFailed, "Error create thread write");
    return CX::Status::Ok();
}

CX::Status DBModule::GetThreadContext(ThreadContext*& context)
{
    context = nullptr;
    if (tlsIndex_ == kNoTlsIndex) return CX::Status::FromText(CX::StatusCode::NotInitialized, "Invalid TLS index");
    if (void* existing = Platform::TlsGetValue(tlsIndex_)) {
        context = static_cast<ThreadContext*>(existing);
        return CX::Status::Ok();
    }

    auto* created = new (std::nothrow) ThreadContext{};
    if (!created) return CX::Status::FromText(CX::StatusCode::OutOfMemory, "Failed to allocate memory for DB handles");

    CX::Status status = PrepareThreadStatements(created);
    if (status.IsOk() && !Platform::TlsSetValue(tlsIndex_, created))
        status = CX::Status::FromText(DBStatusCode::TlsSetFailed, "Failed to set value in TLS");
    if (status.IsError()) {
        ReleaseThreadContext(created);
        return status;
    }
    {
        LockGuard guard(threadContextsLock_);
        threadContexts_.push_back(created);
    }
    context = created;
    return CX::Status::Ok();
}

CX::Status DBModule::PrepareThreadStatements(ThreadContext* context)
{
    if (engine_ && mainDb_.IsOpen()) {
        for (unsigned i = 0; i < MainReadStatementCount; ++i) {
            int rc = mainDb_.Prepare(kMainReadStatements[i].sql, &context->mainStatements[i]);
            if (rc != SQLITE_OK) return PrepareFailure(kMainReadStatements[i], rc);
        }
        CX::Status status = BuildServiceContexts(context);
        if (status.IsError()) return status;
    }
    if (catalogDb_.IsOpen()) {
        for (unsigned i = 0; i < ThreadCatalogStatementCount; ++i) {
            int rc = catalogDb_.PreparePersistent(kThreadCatalogStatements[i].sql, &context->catalogStatements[i]);
            if (rc != SQLITE_OK) return PrepareFailure(kThreadCatalogStatements[i], rc);
        }
    }
    return CX::Status::Ok();
}

CX::Status DBModule::BuildServiceContexts(ThreadContext* context)
{
    context->contexts = new (std::nothrow) std::map<std::string, std::vector<IDBContext*>>();
    if (!context->contexts) return CX::Status::FromText(CX::StatusCode::OutOfMemory, "Failed to allocate contexts");
    for (IDBService* service : services_) {
        for (std::uint32_t index = 0;; ++index) {
            IDBContext* created = service->CreateContext(index);
            if (!created) break;
            (*context->contexts)[service->Name()].push_back(created);
        }
    }
    return CX::Status::Ok();
}

void DBModule::ReleaseThreadContext(ThreadContext* context)
{
    for (sqlite3_stmt*& statement : context->mainStatements) mainDb_.Finalize(statement);
    if (context->contexts) {
        for (auto& entry : *context->contexts)
            for (IDBContext* serviceContext : entry.second) serviceContext->Release();
        delete context->contexts;
        context->contexts = nullptr;
    }
    for (sqlite3_stmt*& statement : context->catalogStatements) catalogDb_.Finalize(statement);
    delete context;
}

void* DBModule::GetService(const char* serviceName)
{
    if (!serviceName) return nullptr;
    for (IDBService* service : services_)
        if (std::strcmp(service->Name(), serviceName) == 0) return service->GetInterface();
    return nullptr;
}

IDBContext* DBModule::GetContextStatement(const char* serviceName, std::uint32_t index)
{
    ThreadContext* context = nullptr;
    if (GetThreadContext(context).IsError() || !context->contexts || !serviceName) return nullptr;
    auto found = context->contexts->find(serviceName);
    if (found == context->contexts->end() || index >= found->second.size()) return nullptr;
    return found->second[index];
}

void DBModule::EndThreadWrite()
{
    DBLog::Write(CX::Log::LevelDebug, "DBModule::EndThreadWrite set stop event");
    if (wakeEvent_) {
        stopRequested_ = true;
        Platform::SetEvent(wakeEvent_);
    }
    DBLog::Write(CX::Log::LevelDebug, "DBModule::EndThreadWrite wait for thread write");
    if (writeThread_) {
        Platform::WaitForSingleObject(writeThread_, Platform::INFINITE);
        Platform::CloseHandle(writeThread_);
        writeThread_ = nullptr;
    }
    DBLog::Write(CX::Log::LevelDebug, "DBModule::EndThreadWrite end wait for thread write");
    // The events close only once the thread has ended: it may still be waiting on them.
    if (wakeEvent_) {
        Platform::CloseHandle(wakeEvent_);
        wakeEvent_ = nullptr;
    }
    if (flushDoneEvent_) {
        Platform::CloseHandle(flushDoneEvent_);
        flushDoneEvent_ = nullptr;
    }
}

CX::Status DBModule::Uninit(int)
{
    DBLog::Write(CX::Log::LevelDebug, "DBModule::Uninit before EndThreadWrite");
    EndThreadWrite();
    DBLog::Write(CX::Log::LevelDebug, "DBModule::Uninit after EndThreadWrite");

    {
        LockGuard guard(threadContextsLock_);
        for (ThreadContext* context : threadContexts_) ReleaseThreadContext(context);
        threadContexts_.clear();
    }
    for (sqlite3_stmt*& statement : writeStatements_) mainDb_.Finalize(statement);
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) (void)(*it)->Uninit();
    catalogStore_.FinalizeStatements();
    mainDb_.Close();
    catalogDb_.Close();
    // No sqlite3_shutdown: a host may keep connections of its own, and shutting
    // SQLite down under them is not allowed; the process end releases SQLite.
    if (tlsIndex_ != kNoTlsIndex) {
        Platform::TlsFree(tlsIndex_);
        tlsIndex_ = kNoTlsIndex;
    }
    return CX::Status::Ok();
}

}  // namespace TQ
