#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cx/sys/Lock.h"
#include "cx/sys/RWLock.h"
#include "platform/Handles.h"
#include "platform/Sync.h"
#include "platform/Threads.h"

namespace {

using CX::Sys::RWLock;
using Platform::DWORD;
using Platform::HANDLE;

class Thread {
public:
    template <class Body>
    explicit Thread(Body body) : body_(std::move(body))
    {
        handle_ = Platform::CreateThread(
            nullptr, 0, [](void* self) -> DWORD { return static_cast<Thread*>(self)->body_(), 0; }, this, 0, nullptr);
    }
    ~Thread()
    {
        Join();
        Platform::CloseHandle(handle_);
    }
    bool Join(DWORD milliseconds = Platform::INFINITE)
    {
        return Platform::WaitForSingleObject(handle_, milliseconds) == Platform::WAIT_OBJECT_0;
    }

private:
    std::function<void()> body_;
    HANDLE handle_;
};

struct EventLog {
    std::mutex mutex;
    std::string order;
    void Add(char c)
    {
        std::lock_guard guard(mutex);
        order.push_back(c);
    }
};

template <class Predicate>
void WaitFor(Predicate predicate)
{
    while (!predicate()) Platform::Sleep(1);
}

TEST(RWLock, ReadersShareAndGuardsRelease)
{
    RWLock lock;
    EXPECT_TRUE(lock.IsValid());
    {
        CX::Sys::ReadGuard first(lock);
        CX::Sys::ReadGuard second(lock);
        EXPECT_EQ(lock.GetState(), 2u);
    }
    EXPECT_EQ(lock.GetState(), 0u);
    {
        CX::Sys::WriteGuard writer(lock);
        EXPECT_EQ(lock.GetState(), RWLock::kWriterHolds);
    }
    EXPECT_EQ(lock.GetState(), 0u);

    CX::Sys::Lock exclusive;
    {
        CX::Sys::LockGuard guard(exclusive);
    }
    {
        CX::Sys::LockGuard again(exclusive);
    }  // would never return if the first guard had not left
}

// Whoever holds the lock first, a writer that waits is served before a reader that came after it.
TEST(RWLock, WaitingWriterGoesBeforeLaterReaders)
{
    for (bool firstHolderWrites : {false, true}) {
        SCOPED_TRACE(firstHolderWrites ? "writer holds" : "reader holds");
        RWLock lock;
        EventLog log;
        if (firstHolderWrites) {
            lock.EnterWrite();
        } else {
            lock.EnterRead();
        }
        Thread writer([&] {
            CX::Sys::WriteGuard guard(lock);
            log.Add('W');
        });
        WaitFor([&] { return lock.GetWritersWaiting() == 1; });
        Thread reader([&] {
            CX::Sys::ReadGuard guard(lock);
            log.Add('R');
        });
        WaitFor([&] { return lock.GetReadersWaiting() == 1; });
        EXPECT_EQ(log.order, "");
        if (firstHolderWrites) {
            lock.LeaveWrite();
        } else {
            lock.LeaveRead();
        }
        writer.Join();
        reader.Join();
        EXPECT_EQ(log.order, "WR");
        EXPECT_EQ(lock.GetState(), 0u);
    }
}

TEST(RWLock, ExclusionUnderContention)
{
    RWLock lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<int> violations{0};
    long shared = 0;
    std::vector<std::unique_ptr<Thread>> threads;
    for (int t = 0; t < 3; ++t) {
        threads.push_back(std::make_unique<Thread>([&] {
            for (int i = 0; i < 3000; ++i) {
                CX::Sys::WriteGuard guard(lock);
                if (writers.fetch_add(1) != 0 || readers.load() != 0) ++violations;
                ++shared;
                writers.fetch_sub(1);
            }
        }));
        threads.push_back(std::make_unique<Thread>([&] {
            for (int i = 0; i < 3000; ++i) {
                CX::Sys::ReadGuard guard(lock);
                readers.fetch_add(1);
                if (writers.load() != 0) ++violations;
                readers.fetch_sub(1);
            }
        }));
    }
    threads.clear();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(shared, 9000);
    EXPECT_EQ(lock.GetState(), 0u);
    EXPECT_EQ(lock.GetWritersWaiting(), 0u);
    EXPECT_EQ(lock.GetReadersWaiting(), 0u);
}

// A reader woken by a leaving writer must not be stranded when another reader enters and leaves
// before it has gone back to waiting. The window is narrow, so the pattern is repeated.
TEST(RWLock, WokenReaderIsNotStrandedByAPassingReader)
{
    int stranded = 0;
    for (int i = 0; i < 5000; ++i) {
        RWLock lock;
        lock.EnterWrite();
        Thread reader([&] { CX::Sys::ReadGuard guard(lock); });
        // Yield rather than sleep: the window opens right after the reader counts itself waiting.
        while (lock.GetReadersWaiting() != 1) Platform::Sleep(0);
        lock.LeaveWrite();
        lock.EnterRead();
        lock.LeaveRead();
        // Liveness check: the reader needs microseconds; a stranded one would wait forever.
        if (!reader.Join(10000)) {
            ++stranded;
            lock.EnterRead();  // a new reader wakes it, so the test can end
            lock.LeaveRead();
        }
    }
    EXPECT_EQ(stranded, 0);
}

}  // namespace
