#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/Errors.h"
#include "platform/Handles.h"
#include "platform/Sync.h"
#include "platform/Threads.h"

namespace {

using Platform::DWORD;
using Platform::HANDLE;

struct Gate {
    HANDLE release;
    DWORD seenId = 0;
};

DWORD WaitAtGate(void* argument)
{
    auto* gate = static_cast<Gate*>(argument);
    gate->seenId = Platform::GetCurrentThreadId();
    Platform::WaitForSingleObject(gate->release, Platform::INFINITE);
    return 42;
}

TEST(Threads, ThreadRunsReportsItsExitCodeAndIsWaitable)
{
    Gate gate{Platform::CreateEventW(nullptr, 1, 0, nullptr)};
    DWORD id = 0;
    HANDLE thread = Platform::CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, Platform::GetCurrentThreadId());

    DWORD code = 0;
    EXPECT_TRUE(Platform::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, Platform::STILL_ACTIVE);
    EXPECT_EQ(Platform::WaitForSingleObject(thread, 10), Platform::WAIT_TIMEOUT);

    Platform::SetEvent(gate.release);
    EXPECT_EQ(Platform::WaitForSingleObject(thread, Platform::INFINITE), Platform::WAIT_OBJECT_0);
    EXPECT_EQ(Platform::WaitForSingleObject(thread, 0), Platform::WAIT_OBJECT_0);
    EXPECT_TRUE(Platform::GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(gate.seenId, id);
    EXPECT_TRUE(Platform::CloseHandle(thread));
    EXPECT_TRUE(Platform::CloseHandle(gate.release));

    EXPECT_EQ(Platform::CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(Platform::CreateThread(nullptr, 0, &WaitAtGate, &gate, 4, nullptr), nullptr);
}

TEST(Threads, ClosingTheHandleDoesNotStopTheThread)
{
    std::atomic<bool> ran{false};
    HANDLE done = Platform::CreateEventW(nullptr, 1, 0, nullptr);
    struct Work {
        std::atomic<bool>* ran;
        HANDLE done;
    } work{&ran, done};
    HANDLE thread = Platform::CreateThread(
        nullptr, 64 * 1024,
        [](void* p) -> DWORD {
            auto* w = static_cast<Work*>(p);
            Platform::Sleep(5);
            w->ran->store(true);
            Platform::SetEvent(w->done);
            return 0;
        },
        &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(Platform::CloseHandle(thread));
    EXPECT_EQ(Platform::WaitForSingleObject(done, Platform::INFINITE), Platform::WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    Platform::CloseHandle(done);
}

struct TlsProbe {
    DWORD index;
    void* before;
    void* after;
};

DWORD ProbeTls(void* argument)
{
    auto* probe = static_cast<TlsProbe*>(argument);
    probe->before = Platform::TlsGetValue(probe->index);
    Platform::TlsSetValue(probe->index, probe);
    probe->after = Platform::TlsGetValue(probe->index);
    return 0;
}

void RunProbe(TlsProbe& probe)
{
    HANDLE thread = Platform::CreateThread(nullptr, 0, &ProbeTls, &probe, 0, nullptr);
    Platform::WaitForSingleObject(thread, Platform::INFINITE);
    Platform::CloseHandle(thread);
}

TEST(Threads, TlsValuesArePerThreadAndFreshAfterReallocation)
{
    DWORD index = Platform::TlsAlloc();
    ASSERT_NE(index, Platform::TLS_OUT_OF_INDEXES);
    int mine = 0;
    Platform::SetLastError(99);
    EXPECT_EQ(Platform::TlsGetValue(index), nullptr);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_SUCCESS);  // a stored null, not a failure
    EXPECT_TRUE(Platform::TlsSetValue(index, &mine));

    TlsProbe probe{index, nullptr, nullptr};
    RunProbe(probe);
    EXPECT_EQ(probe.before, nullptr);
    EXPECT_EQ(probe.after, &probe);
    EXPECT_EQ(Platform::TlsGetValue(index), &mine);

    // Free and allocate until the same index comes back: it must start empty.
    EXPECT_TRUE(Platform::TlsFree(index));
    EXPECT_EQ(Platform::TlsGetValue(index), nullptr);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Platform::TlsFree(index));
    DWORD again = Platform::TlsAlloc();
    ASSERT_EQ(again, index);
    EXPECT_EQ(Platform::TlsGetValue(again), nullptr);
    Platform::TlsFree(again);
}

TEST(Threads, TlsRunsOutOfIndexes)
{
    std::vector<DWORD> taken;
    for (;;) {
        DWORD index = Platform::TlsAlloc();
        if (index == Platform::TLS_OUT_OF_INDEXES) break;
        taken.push_back(index);
        ASSERT_LT(taken.size(), 100000u);
    }
    EXPECT_GE(taken.size(), 64u);
    for (DWORD index : taken) EXPECT_TRUE(Platform::TlsFree(index));
    DWORD index = Platform::TlsAlloc();
    EXPECT_NE(index, Platform::TLS_OUT_OF_INDEXES);
    Platform::TlsFree(index);
    EXPECT_FALSE(Platform::TlsSetValue(Platform::TLS_OUT_OF_INDEXES, nullptr));
}

TEST(Threads, IdentifiersAndSleep)
{
    EXPECT_NE(Platform::GetCurrentProcessId(), 0u);
    EXPECT_EQ(Platform::GetCurrentThreadId(), Platform::GetCurrentThreadId());
    Platform::Sleep(0);
    Platform::Sleep(1);
}

}  // namespace
