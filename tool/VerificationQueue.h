#pragma once
// Files of a list-mode walk, verified on worker threads and handed back in the order the walk
// queued them, so that the report reads exactly as if each had been verified when it was reached.
// Entries that need no verification (a folder that could not be read) keep their place among them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cx/Status.h"
#include "cx/String.h"
#include "engine/support/SignatureResult.h"

class CertificateVerifier;

struct Examination {
    CX::WString path;
    std::size_t nameOffset = 0;     // where the file's name begins in path
    std::uint32_t folderError = 0;  // not zero: an unreadable folder, nothing to verify
    CX::Status status;
    bool isSigned = false;
    SignatureResultList results;
};

class VerificationQueue {
public:
    // With fewer than two workers every file is verified on the calling thread as it is queued.
    VerificationQueue(CertificateVerifier& verifier, unsigned workers);
    ~VerificationQueue();
    VerificationQueue(const VerificationQueue&) = delete;
    VerificationQueue& operator=(const VerificationQueue&) = delete;

    // The number of cores, at least one.
    static unsigned DefaultWorkers();

    void Push(Examination examination);
    // How many entries have been queued and not yet taken out.
    std::size_t Size() const;
    // Entries beyond this many are taken out before more are queued: the walk stays a bounded
    // distance ahead of the report.
    std::size_t Window() const { return threads_.empty() ? 0 : threads_.size() * 16; }
    // Waits until the oldest entry is verified and takes it out; the queue must not be empty.
    Examination PopOldest();

private:
    struct Slot {
        Examination examination;
        bool ready = false;
    };

    void Verify(Examination& examination);
    void Work();

    CertificateVerifier& verifier_;
    mutable std::mutex lock_;
    std::condition_variable wake_;             // workers: a slot to verify, or stop
    std::condition_variable ready_;            // the owner: a slot was verified
    std::deque<std::unique_ptr<Slot>> slots_;  // in walk order
    std::deque<Slot*> toVerify_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
