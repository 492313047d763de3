#pragma once
// A reader/writer lock that prefers writers: a new reader waits while any writer holds the lock or
// waits for it, and a leaving writer hands the lock to a waiting writer before waiting readers.
// Neither side is recursive. Waits have no time-out.
#include <cstdint>

#include "cx/Scope.h"
#include "platform/Sync.h"
#include "platform/Types.h"

namespace CX::Sys {

class RWLock {
public:
    static constexpr std::uint32_t kWriterHolds = 0x10000;
    static constexpr std::uint32_t kReaderMask = 0xFFFF;

    RWLock();
    virtual ~RWLock();
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    void EnterRead();
    void LeaveRead();
    void EnterWrite();
    void LeaveWrite();

    // False when the platform could not create the event or the semaphore. The lock then still
    // excludes correctly, but as a plain exclusive lock: readers no longer share it.
    bool IsValid() const { return !degraded_; }

    // Snapshots of the counters, for diagnostics and tests.
    std::uint32_t GetWritersWaiting();
    std::uint32_t GetReadersWaiting();
    std::uint32_t GetState();

private:
    std::uint32_t writersWaiting_ = 0;
    std::uint32_t readersWaiting_ = 0;
    std::uint32_t state_ = 0;  // low 16 bits: active readers; kWriterHolds: a writer holds the lock
    Platform::HANDLE readerEvent_;
    Platform::HANDLE writerSemaphore_;
    Platform::CRITICAL_SECTION guard_;
    bool degraded_ = false;
};

using ReadGuard = CX::Scope<RWLock, &RWLock::EnterRead, &RWLock::LeaveRead>;
using WriteGuard = CX::Scope<RWLock, &RWLock::EnterWrite, &RWLock::LeaveWrite>;

}  // namespace CX::Sys
