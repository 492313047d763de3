#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/Errors.h"
#include "platform/Handles.h"
#include "platform/Sync.h"
#include "platform/Threads.h"

namespace {

using Platform::DWORD;
using Platform::HANDLE;

// Starts a thread running a callable; the handle is closed by Join.
template <class Body>
struct Worker {
    explicit Worker(Body body) : body(std::move(body))
    {
        handle = Platform::CreateThread(nullptr, 0, &Worker::Run, this, 0, nullptr);
    }
    DWORD Join()
    {
        EXPECT_EQ(Platform::WaitForSingleObject(handle, Platform::INFINITE), Platform::WAIT_OBJECT_0);
        DWORD code = 0;
        Platform::GetExitCodeThread(handle, &code);
        Platform::CloseHandle(handle);
        return code;
    }
    static DWORD Run(void* self) { return static_cast<Worker*>(self)->body(); }

    Body body;
    HANDLE handle;
};

TEST(Sync, ManualResetEventReleasesEveryWaiterAndStaysSet)
{
    HANDLE event = Platform::CreateEventW(nullptr, 1, 0, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_TIMEOUT);
    EXPECT_EQ(Platform::WaitForSingleObject(event, 20), Platform::WAIT_TIMEOUT);

    std::vector<std::unique_ptr<Worker<std::function<DWORD()>>>> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(std::make_unique<Worker<std::function<DWORD()>>>(
            [event] { return Platform::WaitForSingleObject(event, Platform::INFINITE); }));
    }
    EXPECT_TRUE(Platform::SetEvent(event));
    for (auto& waiter : waiters) EXPECT_EQ(waiter->Join(), Platform::WAIT_OBJECT_0);

    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_OBJECT_0);
    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_OBJECT_0);
    EXPECT_TRUE(Platform::ResetEvent(event));
    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_TIMEOUT);
    EXPECT_TRUE(Platform::CloseHandle(event));
}

TEST(Sync, AutoResetEventIsConsumedByOneWait)
{
    HANDLE event = Platform::CreateEventW(nullptr, 0, 1, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_OBJECT_0);
    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_TIMEOUT);

    // Whether the waiter blocks first or the signal comes first, the waiter takes the signal.
    auto body = [event]() -> DWORD { return Platform::WaitForSingleObject(event, Platform::INFINITE); };
    Worker<decltype(body)> waiter(body);
    EXPECT_TRUE(Platform::SetEvent(event));
    EXPECT_EQ(waiter.Join(), Platform::WAIT_OBJECT_0);
    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_TIMEOUT);
    EXPECT_TRUE(Platform::CloseHandle(event));
}

TEST(Sync, SemaphoreCountsAndRefusesToPassItsMaximum)
{
    EXPECT_EQ(Platform::CreateSemaphoreW(nullptr, 2, 1, nullptr), nullptr);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_PARAMETER);

    HANDLE semaphore = Platform::CreateSemaphoreW(nullptr, 0, 2, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(Platform::WaitForSingleObject(semaphore, 0), Platform::WAIT_TIMEOUT);

    Platform::LONG previous = -1;
    EXPECT_TRUE(Platform::ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(Platform::ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_TOO_MANY_POSTS);

    EXPECT_EQ(Platform::WaitForSingleObject(semaphore, 0), Platform::WAIT_OBJECT_0);
    EXPECT_EQ(Platform::WaitForSingleObject(semaphore, 0), Platform::WAIT_OBJECT_0);
    EXPECT_EQ(Platform::WaitForSingleObject(semaphore, 0), Platform::WAIT_TIMEOUT);

    // A blocked waiter is released by a count given from another thread.
    auto body = [semaphore]() -> DWORD { return Platform::WaitForSingleObject(semaphore, Platform::INFINITE); };
    Worker<decltype(body)> waiter(body);
    EXPECT_TRUE(Platform::ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(waiter.Join(), Platform::WAIT_OBJECT_0);
    EXPECT_TRUE(Platform::CloseHandle(semaphore));
}

TEST(Sync, ClosedOrForeignHandlesFail)
{
    HANDLE event = Platform::CreateEventW(nullptr, 1, 1, nullptr);
    HANDLE semaphore = Platform::CreateSemaphoreW(nullptr, 1, 1, nullptr);
    EXPECT_FALSE(Platform::ReleaseSemaphore(event, 1, nullptr));
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(Platform::SetEvent(semaphore));
    EXPECT_TRUE(Platform::CloseHandle(event));
    EXPECT_TRUE(Platform::CloseHandle(semaphore));
    EXPECT_EQ(Platform::WaitForSingleObject(event, 0), Platform::WAIT_FAILED);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_HANDLE);
    EXPECT_EQ(Platform::CreateEventW(nullptr, 0, 0, u"named"), nullptr);
}

TEST(Sync, CriticalSectionIsRecursiveAndExclusive)
{
    Platform::CRITICAL_SECTION section;
    Platform::InitializeCriticalSection(&section);
    Platform::EnterCriticalSection(&section);
    Platform::EnterCriticalSection(&section);
    Platform::LeaveCriticalSection(&section);
    Platform::LeaveCriticalSection(&section);

    long counter = 0;
    auto body = [&]() -> DWORD {
        for (int i = 0; i < 20000; ++i) {
            Platform::EnterCriticalSection(&section);
            long value = counter;
            counter = value + 1;
            Platform::LeaveCriticalSection(&section);
        }
        return 0;
    };
    Worker<decltype(body)> a(body), b(body);
    a.Join();
    b.Join();
    EXPECT_EQ(counter, 40000);
    Platform::DeleteCriticalSection(&section);
}

TEST(Sync, SlimLockExcludesWritersAndSharesReaders)
{
    Platform::SRWLOCK lock;
    Platform::InitializeSRWLock(&lock);
    long counter = 0;
    auto writer = [&]() -> DWORD {
        for (int i = 0; i < 20000; ++i) {
            Platform::AcquireSRWLockExclusive(&lock);
            long value = counter;
            counter = value + 1;
            Platform::ReleaseSRWLockExclusive(&lock);
        }
        return 0;
    };
    Worker<decltype(writer)> a(writer), b(writer);
    a.Join();
    b.Join();
    EXPECT_EQ(counter, 40000);

    // Two shared holders at once: the second acquires while the first still holds.
    Platform::AcquireSRWLockShared(&lock);
    auto reader = [&]() -> DWORD {
        Platform::AcquireSRWLockShared(&lock);
        Platform::ReleaseSRWLockShared(&lock);
        return 7;
    };
    Worker<decltype(reader)> r(reader);
    EXPECT_EQ(r.Join(), 7u);
    Platform::ReleaseSRWLockShared(&lock);
}

}  // namespace
