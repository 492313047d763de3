#include "platform/Threads.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/Errors.h"
#include "platform/Sync.h"
#include "platform/linux/ErrnoMap.h"
#include "platform/linux/kernel/WaitUntil.h"
#include "platform/linux/kernel/WaitableObject.h"

namespace Platform {
namespace {

class ThreadObject : public Detail::WaitableObject {
public:
    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock lock(mutex_);
        return Detail::WaitUntil(condition_, lock, milliseconds, [&] { return finished_; }) ? WAIT_OBJECT_0
                                                                                            : WAIT_TIMEOUT;
    }

    void Started(DWORD id)
    {
        {
            std::lock_guard guard(mutex_);
            id_ = id;
        }
        condition_.notify_all();
    }

    DWORD WaitForId()
    {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return id_ != 0; });
        return id_;
    }

    void Finished(DWORD exitCode)
    {
        {
            std::lock_guard guard(mutex_);
            exitCode_ = exitCode;
            finished_ = true;
        }
        condition_.notify_all();
    }

    DWORD ExitCode()
    {
        std::lock_guard guard(mutex_);
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    DWORD id_ = 0;
    bool finished_ = false;
    DWORD exitCode_ = 0;
};

struct StartBlock {
    std::shared_ptr<ThreadObject> object;
    LPTHREAD_START_ROUTINE start;
    void* parameter;
};

void* ThreadMain(void* argument)
{
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(argument));
    block->object->Started(GetCurrentThreadId());
    DWORD exitCode = block->start(block->parameter);
    block->object->Finished(exitCode);
    return nullptr;
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId)
{
    if (start == nullptr || creationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    HANDLE handle = Detail::RegisterHandle(object);
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        const auto minimum = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        std::size_t size = stackSize < minimum ? minimum : stackSize;
        long page = sysconf(_SC_PAGESIZE);
        if (page > 0) size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attributes, size);
    }
    auto* block = new StartBlock{object, start, parameter};
    pthread_t native;
    int rc = pthread_create(&native, &attributes, &ThreadMain, block);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        delete block;
        Detail::ReleaseHandle(handle);
        SetLastError(Detail::ErrorFromErrno(rc == EAGAIN ? ENOMEM : rc));
        return nullptr;
    }
    if (threadId) *threadId = object->WaitForId();
    return handle;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    auto object = Detail::LookupHandleAs<ThreadObject>(thread);
    if (!object || exitCode == nullptr) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    *exitCode = object->ExitCode();
    return 1;
}

DWORD GetCurrentThreadId()
{
    thread_local DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) pause();
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

}  // namespace Platform
