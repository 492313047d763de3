#include "platform/Sync.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Errors.h"
#include "platform/linux/kernel/WaitUntil.h"
#include "platform/linux/kernel/WaitableObject.h"

namespace Platform {
namespace {

class EventObject : public Detail::WaitableObject {
public:
    EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    void Set()
    {
        {
            std::lock_guard guard(mutex_);
            signalled_ = true;
            ++generation_;
        }
        if (manualReset_) {
            condition_.notify_all();
        } else {
            condition_.notify_one();
        }
    }

    void Reset()
    {
        std::lock_guard guard(mutex_);
        signalled_ = false;
    }

    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock lock(mutex_);
        if (manualReset_) {
            // A waiter present when the event was set is released even if it is reset again before
            // the waiter runs.
            std::uint64_t seen = generation_;
            bool ready =
                Detail::WaitUntil(condition_, lock, milliseconds, [&] { return signalled_ || generation_ != seen; });
            return ready ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
        if (!Detail::WaitUntil(condition_, lock, milliseconds, [&] { return signalled_; })) return WAIT_TIMEOUT;
        signalled_ = false;
        return WAIT_OBJECT_0;
    }

private:
    const bool manualReset_;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_;
    std::uint64_t generation_ = 0;
};

class SemaphoreObject : public Detail::WaitableObject {
public:
    SemaphoreObject(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}

    bool Release(LONG count, LONG* previous)
    {
        {
            std::lock_guard guard(mutex_);
            if (count > maximum_ - count_) {
                SetLastError(ERROR_TOO_MANY_POSTS);
                return false;
            }
            if (previous) *previous = count_;
            count_ += count;
        }
        if (count == 1) {
            condition_.notify_one();
        } else {
            condition_.notify_all();
        }
        return true;
    }

    DWORD Wait(DWORD milliseconds) override
    {
        std::unique_lock lock(mutex_);
        if (!Detail::WaitUntil(condition_, lock, milliseconds, [&] { return count_ > 0; })) return WAIT_TIMEOUT;
        --count_;
        return WAIT_OBJECT_0;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    LONG count_;
    const LONG maximum_;
};

HANDLE Register(std::shared_ptr<Detail::HandleObject> object)
{
    HANDLE handle = Detail::RegisterHandle(std::move(object));
    if (handle == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

template <class T>
std::shared_ptr<T> Lookup(HANDLE handle)
{
    auto object = Detail::LookupHandleAs<T>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return Register(std::make_shared<EventObject>(manualReset != 0, initialState != 0));
}

BOOL SetEvent(HANDLE event)
{
    auto object = Lookup<EventObject>(event);
    if (!object) return 0;
    object->Set();
    return 1;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = Lookup<EventObject>(event);
    if (!object) return 0;
    object->Reset();
    return 1;
}

HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES*, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Register(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount)
{
    auto object = Lookup<SemaphoreObject>(semaphore);
    if (!object) return 0;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return object->Release(releaseCount, previousCount) ? 1 : 0;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // The lookup keeps the object alive if another thread closes the handle during the wait.
    auto object = Lookup<Detail::WaitableObject>(handle);
    if (!object) return WAIT_FAILED;
    return object->Wait(milliseconds);
}

}  // namespace Platform
