// The write thread, its two queues and the persistent-database configuration.
#include <sqlite3.h>

#include "engine/db/DBLocks.h"
#include "engine/db/DBLog.h"
#include "engine/db/DBModule.h"
#include "platform/Sync.h"

namespace TQ {

std::uint32_t DBModule::ActiveQueueSize()
{
    ReadGuard guard(configLock_);
    return activeQueueSize_;
}

std::uint32_t DBModule::ActiveQueueInterval()
{
    ReadGuard guard(configLock_);
    return activeQueueInterval_;
}

bool DBModule::IsCatalogsEnabled()
{
    ReadGuard guard(configLock_);
    return configuration_.catalogs;
}

bool DBModule::IsCacheVolatileEnabled()
{
    ReadGuard guard(configLock_);
    return configuration_.cacheVolatile;
}

CX::Status DBModule::Configure(const ConfigurationRoot& root)
{
    if (!root.pdbSet || root.pdb.method == PDB::Method::Ignore) return CX::Status::Ok();
    if (root.pdb.method == PDB::Method::Merge)
        return CX::Status::FromText(CX::StatusCode::InvalidArgument, "Merge not supported for PDB");
    WriteGuard guard(configLock_);
    activeQueueSize_ = root.pdb.writeQueue.size;
    activeQueueInterval_ = root.pdb.writeQueue.interval;
    configuration_ = root.pdb;
    return CX::Status::Ok();
}

Platform::DWORD DBModule::ThreadWriteFunction(void* parameter)
{
    auto* param = static_cast<WriteThreadParam*>(parameter);
    DBModule* module = param->module;
    DBLog::Write(CX::Log::LevelDebug, "DBModule::ThreadWriteFunction enter");

    ThreadContext* context = nullptr;
    CX::Status status = module->GetThreadContext(context);
    if (status.IsError()) {
        param->status = status;
        return status.code;
    }

    bool wokenUp = false;
    while (!module->stopRequested_) {
        Platform::DWORD wait = Platform::WaitForSingleObject(module->wakeEvent_, module->ActiveQueueInterval());
        if (wait == Platform::WAIT_OBJECT_0) {
            wokenUp = true;
            DBLog::Write(CX::Log::LevelDebug, module->stopRequested_ ? "DBModule::ThreadWriteFunction stopping"
                                                                     : "DBModule::ThreadWriteFunction flushing writes");
        }
        {
            LockGuard guard(module->writeLock_);
            (void)module->WriteData(module->writeDataQueue_);
            (void)module->ExecuteCommands(module->commandQueue_);
        }
        if (wokenUp && !module->stopRequested_) {
            Platform::SetEvent(module->flushDoneEvent_);
            wokenUp = false;
        }
    }
    // The stop may arrive between a pass and the loop test: whatever was queued
    // before it must still be written.
    {
        LockGuard guard(module->writeLock_);
        (void)module->WriteData(module->writeDataQueue_);
        (void)module->ExecuteCommands(module->commandQueue_);
    }
    DBLog::Write(CX::Log::LevelDebug, "DBModule::ThreadWriteFunction exit");
    return 0;
}

CX::Status DBModule::QueueCommand(IDBCommand* command)
{
    if (!command) return CX::Status::Ok();
    LockGuard guard(writeLock_);
    std::uint32_t limit = ActiveQueueSize();
    commandQueue_.push_back(command);
    if (commandQueue_.size() >= limit) {
        ThreadContext* context = nullptr;
        if (GetThreadContext(context).IsOk()) (void)ExecuteCommands(commandQueue_);
    }
    return CX::Status::Ok();
}

CX::Status DBModule::QueueWriteRecord(std::uint32_t type, WriteRecordData* record)
{
    LockGuard guard(writeLock_);
    return QueueWrite(type, record);
}

CX::Status DBModule::QueueWrite(std::uint32_t type, WriteRecordData* record)
{
    std::uint32_t limit = ActiveQueueSize();
    writeDataQueue_.push_back(WriteRecord{type, record});
    if (writeDataQueue_.size() < limit) return CX::Status::Ok();
    ThreadContext* context = nullptr;
    CX::Status status = GetThreadContext(context);
    if (status.IsOk()) (void)WriteData(writeDataQueue_);
    return status;
}

// Each pass of the write thread writes in a transaction of its own, never nested in another;
// without one the pass writes nothing.
int DBModule::BeginWriteTransaction()
{
    if (mainDb_.InTransaction() || !mainDb_.IsOpen()) return SQLITE_ERROR;
    int rc = mainDb_.Exec("BEGIN TRANSACTION;");
    if (rc == SQLITE_OK) mainDb_.SetInTransaction(true);
    return rc;
}

// A failed commit must not leave the connection inside its transaction:
// every later pass would find it open and write nothing for the rest of the run.
int DBModule::CommitWriteTransaction()
{
    int rc = mainDb_.Commit();
    if (rc == SQLITE_OK) return rc;
    if (mainDb_.IsOpen() && !sqlite3_get_autocommit(mainDb_.Handle())) (void)mainDb_.Exec("ROLLBACK TRANSACTION;");
    mainDb_.SetInTransaction(false);
    return rc;
}

CX::Status DBModule::ExecuteCommands(std::vector<IDBCommand*>& queue)
{
    if (queue.empty()) return CX::Status::Ok();
    int rc = BeginWriteTransaction();
    if (rc != SQLITE_OK) {
        DBLog::Write(CX::Log::LevelError, "DBModule::ExecuteCommands error nResult : {1}", rc);
        return CX::Status::Ok();
    }
    DBLog::Write(CX::Log::LevelDebug, "DBModule::ExecuteCommands start writing data count {1}", queue.size());
    for (IDBCommand* command : queue) {
        (void)command->Execute();
        command->Release();
    }
    queue.clear();
    rc = CommitWriteTransaction();
    if (rc != SQLITE_OK) DBLog::Write(CX::Log::LevelError, "DBModule::ExecuteCommands error nResult : {1}", rc);
    return CX::Status::Ok();
}

CX::Status DBModule::WriteData(std::vector<WriteRecord>& queue)
{
    if (queue.empty()) return CX::Status::Ok();
    int rc = BeginWriteTransaction();
    if (rc != SQLITE_OK) {
        DBLog::Write(CX::Log::LevelError, "DBModule::WriteData nResult:{1}", rc);
        return CX::Status::Ok();
    }
    DBLog::Write(CX::Log::LevelDebug, "DBModule::WriteData start writing data count {1}", queue.size());

    CX::Status result = CX::Status::Ok();
    rc = SQLITE_OK;
    for (WriteRecord& record : queue) {
        bool valid = record.type <= WriteDeleteVolumeCache && record.type != 20 && record.type != 21;
        if (!valid) {
            DBLog::Write(CX::Log::LevelError, "DBModule::WriteData error invalid command {1}", record.type);
            result = CX::Status::FromFormat(CX::StatusCode::InvalidArgument, "Invalid write type {1}", record.type);
            rc = SQLITE_OK;
        } else {
            rc = ExecuteRecord(record);
            if (rc != SQLITE_OK)
                DBLog::Write(CX::Log::LevelError, "DBModule::WriteData error nResult:{1} command:{2}", rc, record.type);
        }
        delete record.record;
        record.record = nullptr;
    }
    if (mainDb_.InTransaction()) (void)CommitWriteTransaction();
    queue.clear();
    if (rc != SQLITE_OK) DBLog::Write(CX::Log::LevelError, "DBModule::WriteData nResult:{1}", rc);
    return result;
}

}  // namespace TQ
