#pragma once
// List mode: every line of a list file names a tree to walk; every file in it is verified and
// printed with its thumbprints, followed by the line's unique thumbprints, and at the end the run's
// totals and unique thumbprints. Files are verified on a pool of worker threads; the report is
// written in walk order, byte for byte what verifying them one after another would write.
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "cx/Status.h"
#include "cx/String.h"
#include "engine/support/SignatureResult.h"
#include "tool/VerificationQueue.h"

class CertificateVerifier;

class ListMode {
public:
    // Lines are read in pieces of at most this many bytes.
    static constexpr int kLineBufferSize = 2048;

    // workers: files verified at once; one verifies each file on the calling thread.
    ListMode(CertificateVerifier& verifier, std::FILE* output, unsigned workers = VerificationQueue::DefaultWorkers());

    // Runs the whole list. Failure when the list file cannot be opened (nothing is printed) or a
    // line cannot be converted (the run stops without totals).
    CX::Status Run(const char16_t* listFile);

    std::uint32_t TotalFiles() const { return totalFiles_; }
    std::uint32_t SignedFiles() const { return signedFiles_; }
    std::uint32_t UnsignedNativeImageFiles() const { return unsignedNativeImages_; }

private:
    using ThumbprintSet = std::set<CX::String, std::less<>, CX::STLAlloc<CX::String>>;

    // The volume and index of a directory, to recognise one of its own ancestors reached again.
    struct DirectoryIdentity {
        std::uint32_t volume;
        std::uint64_t index;
        bool operator==(const DirectoryIdentity&) const = default;
    };

    void ProcessLine(const char16_t* path, const char16_t* catalogPath);
    void WalkDirectory(const CX::WString& directory, ThumbprintSet& lineThumbprints);
    void ExamineFile(const CX::WString& path, std::size_t nameOffset, ThumbprintSet& lineThumbprints);
    // Reports queued entries in walk order until at most keep are left waiting.
    void ReportQueued(ThumbprintSet& lineThumbprints, std::size_t keep);
    void Report(const Examination& examination, ThumbprintSet& lineThumbprints);
    bool EnterDirectory(const CX::WString& directory);
    void ReportUnreadableDirectory(const CX::WString& directory, std::uint32_t error, ThumbprintSet& lineThumbprints);

    std::FILE* output_;
    std::uint32_t totalFiles_ = 0;
    std::uint32_t signedFiles_ = 0;
    std::uint32_t unsignedNativeImages_ = 0;
    ThumbprintSet allThumbprints_;
    std::vector<DirectoryIdentity> ancestors_;
    VerificationQueue queue_;
};
