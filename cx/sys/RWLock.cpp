#include "cx/sys/RWLock.h"

#include "platform/Handles.h"

namespace CX::Sys {

RWLock::RWLock()
{
    Platform::InitializeCriticalSection(&guard_);
    readerEvent_ = Platform::CreateEventW(nullptr, 1, 0, nullptr);
    writerSemaphore_ = Platform::CreateSemaphoreW(nullptr, 0, 1, nullptr);
    degraded_ = readerEvent_ == nullptr || writerSemaphore_ == nullptr;
}

RWLock::~RWLock()
{
    if (readerEvent_) Platform::CloseHandle(readerEvent_);
    if (writerSemaphore_) Platform::CloseHandle(writerSemaphore_);
    Platform::DeleteCriticalSection(&guard_);
}

void RWLock::EnterRead()
{
    Platform::EnterCriticalSection(&guard_);
    if (degraded_) return;  // the guard itself is held until LeaveRead
    if ((state_ & kWriterHolds) || writersWaiting_) {
        ++readersWaiting_;
        do {
            Platform::ResetEvent(readerEvent_);
            Platform::LeaveCriticalSection(&guard_);
            Platform::WaitForSingleObject(readerEvent_, Platform::INFINITE);
            Platform::EnterCriticalSection(&guard_);
        } while ((state_ & kWriterHolds) || writersWaiting_);
        --readersWaiting_;
        ++state_;
        Platform::LeaveCriticalSection(&guard_);
        return;
    }
    ++state_;
    bool wakeWaitingReaders = (state_ & kReaderMask) == 1 && readersWaiting_ > 0;
    Platform::LeaveCriticalSection(&guard_);
    if (wakeWaitingReaders) Platform::SetEvent(readerEvent_);
}

void RWLock::LeaveRead()
{
    if (degraded_) {
        Platform::LeaveCriticalSection(&guard_);
        return;
    }
    Platform::EnterCriticalSection(&guard_);
    --state_;
    // The event is deliberately not reset here. A waiting reader resets it itself, under the guard,
    // before it waits; a reset from here could land between another reader's release of the guard
    // and its wait, and swallow the wake-up meant for it.
    if ((state_ & kReaderMask) == 0 && writersWaiting_ > 0) {
        state_ = kWriterHolds;
        --writersWaiting_;
        Platform::ReleaseSemaphore(writerSemaphore_, 1, nullptr);
    }
    Platform::LeaveCriticalSection(&guard_);
}

void RWLock::EnterWrite()
{
    Platform::EnterCriticalSection(&guard_);
    if (degraded_) return;
    if (state_ == 0) {
        state_ = kWriterHolds;
        Platform::LeaveCriticalSection(&guard_);
        return;
    }
    ++writersWaiting_;
    Platform::LeaveCriticalSection(&guard_);
    // The releasing side marks the lock as held by this writer before it releases the semaphore.
    Platform::WaitForSingleObject(writerSemaphore_, Platform::INFINITE);
}

void RWLock::LeaveWrite()
{
    if (degraded_) {
        Platform::LeaveCriticalSection(&guard_);
        return;
    }
    Platform::EnterCriticalSection(&guard_);
    bool handToWriter = false;
    bool wakeReaders = false;
    if (writersWaiting_ > 0) {
        --writersWaiting_;  // the state stays "writer holds" for the writer released next
        handToWriter = true;
    } else {
        state_ = 0;
        wakeReaders = readersWaiting_ > 0;
    }
    Platform::LeaveCriticalSection(&guard_);
    if (handToWriter) {
        Platform::ReleaseSemaphore(writerSemaphore_, 1, nullptr);
    } else if (wakeReaders) {
        Platform::SetEvent(readerEvent_);
    }
}

std::uint32_t RWLock::GetWritersWaiting()
{
    Platform::EnterCriticalSection(&guard_);
    std::uint32_t value = writersWaiting_;
    Platform::LeaveCriticalSection(&guard_);
    return value;
}

std::uint32_t RWLock::GetReadersWaiting()
{
    Platform::EnterCriticalSection(&guard_);
    std::uint32_t value = readersWaiting_;
    Platform::LeaveCriticalSection(&guard_);
    return value;
}

std::uint32_t RWLock::GetState()
{
    Platform::EnterCriticalSection(&guard_);
    std::uint32_t value = state_;
    Platform::LeaveCriticalSection(&guard_);
    return value;
}

}  // namespace CX::Sys
