#include "tool/VerificationQueue.h"

#include <system_error>

#include "engine/cert/CertificateVerifier.h"

VerificationQueue::VerificationQueue(CertificateVerifier& verifier, unsigned workers) : verifier_(verifier)
{
    if (workers < 2) return;
    try {
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for still verify everything; none at all means the calling
        // thread does.
    }
}

VerificationQueue::~VerificationQueue()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

unsigned VerificationQueue::DefaultWorkers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

void VerificationQueue::Verify(Examination& examination)
{
    if (examination.folderError != 0) return;
    examination.status = verifier_.VerifyFile(examination.path.c_str(), examination.isSigned, &examination.results);
}

void VerificationQueue::Push(Examination examination)
{
    auto slot = std::make_unique<Slot>();
    slot->examination = std::move(examination);
    if (threads_.empty() || slot->examination.folderError != 0) {
        Verify(slot->examination);
        slot->ready = true;
    }
    {
        std::lock_guard guard(lock_);
        if (!slot->ready) toVerify_.push_back(slot.get());
        slots_.push_back(std::move(slot));
    }
    wake_.notify_one();
}

std::size_t VerificationQueue::Size() const
{
    std::lock_guard guard(lock_);
    return slots_.size();
}

Examination VerificationQueue::PopOldest()
{
    std::unique_lock guard(lock_);
    ready_.wait(guard, [this] { return slots_.front()->ready; });
    std::unique_ptr<Slot> oldest = std::move(slots_.front());
    slots_.pop_front();
    return std::move(oldest->examination);
}

void VerificationQueue::Work()
{
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !toVerify_.empty(); });
        if (toVerify_.empty()) return;  // stopping, and nothing left
        Slot* slot = toVerify_.front();
        toVerify_.pop_front();
        guard.unlock();
        Verify(slot->examination);  // the slot stays where it is until it is ready and taken
        guard.lock();
        slot->ready = true;
        ready_.notify_all();
    }
}
