#include "engine/cert/CatalogReadAhead.h"

#include "cx/util/Timer.h"
#include "platform/Handles.h"
#include "platform/Sync.h"
#include "platform/Threads.h"

CatalogReadAhead::CatalogReadAhead(CX::Util::DynMemPool* fileBuffer)
    : fileBuffer_(fileBuffer != nullptr ? fileBuffer : &ownBuffer_)
{}

CatalogReadAhead::~CatalogReadAhead()
{
    if (thread_ != nullptr) {
        {
            CX::Sys::LockGuard guard(lock_);
            stop_ = true;
        }
        Platform::SetEvent(workEvent_);
        Platform::WaitForSingleObject(thread_, Platform::INFINITE);
        Platform::CloseHandle(thread_);
    }
    if (workEvent_ != nullptr) Platform::CloseHandle(workEvent_);
    if (readEvent_ != nullptr) Platform::CloseHandle(readEvent_);
}

bool CatalogReadAhead::Start()
{
    // Both events auto-reset: a signal given while nobody waits is kept for the next wait, and every
    // waiter checks the queues again under the lock, so no signal is lost and none is needed twice.
    workEvent_ = Platform::CreateEventW(nullptr, false, false, nullptr);
    readEvent_ = Platform::CreateEventW(nullptr, false, false, nullptr);
    if (workEvent_ == nullptr || readEvent_ == nullptr) return false;
    thread_ = Platform::CreateThread(nullptr, 0, &CatalogReadAhead::ThreadFunction, this, 0, nullptr);
    return thread_ != nullptr;
}

void CatalogReadAhead::Submit(const CX::WString& path)
{
    auto catalog = std::make_unique<Catalog>();
    catalog->path = path;
    {
        CX::Sys::LockGuard guard(lock_);
        toRead_.push_back(catalog.get());
    }
    pending_.push_back(std::move(catalog));
    Platform::SetEvent(workEvent_);
}

std::unique_ptr<CatalogReadAhead::Catalog> CatalogReadAhead::Take(bool wait)
{
    while (!pending_.empty()) {
        bool read = false;
        {
            CX::Sys::LockGuard guard(lock_);
            read = pending_.front()->read;
        }
        if (read) {
            std::unique_ptr<Catalog> catalog = std::move(pending_.front());
            pending_.pop_front();
            return catalog;
        }
        if (!wait) break;
        Platform::WaitForSingleObject(readEvent_, Platform::INFINITE);
    }
    return nullptr;
}

Platform::DWORD CatalogReadAhead::ThreadFunction(void* parameter)
{
    static_cast<CatalogReadAhead*>(parameter)->ReadCatalogs();
    return 0;
}

void CatalogReadAhead::ReadCatalogs()
{
    for (;;) {
        Catalog* catalog = nullptr;
        {
            CX::Sys::LockGuard guard(lock_);
            if (stop_) return;
            if (!toRead_.empty()) {
                catalog = toRead_.front();
                toRead_.pop_front();
            }
        }
        if (catalog == nullptr) {
            Platform::WaitForSingleObject(workEvent_, Platform::INFINITE);
            continue;
        }
        // The caller does not look at the catalog before it is marked read, under the lock.
        CX::Util::Timer timer;
        CX::Status status = catalog->members.Read(catalog->path, *fileBuffer_);
        const double seconds = timer.ElapsedSeconds();
        {
            CX::Sys::LockGuard guard(lock_);
            catalog->status = status;
            catalog->seconds = seconds;
            catalog->read = true;
        }
        Platform::SetEvent(readEvent_);
    }
}
