#pragma once
// A compound file (the container of installer packages): a small file system inside one file,
// sectors chained through an allocation table, a directory of storages and streams as red-black
// sibling trees, small streams packed into a mini stream of 64-byte sectors. Read in place; every
// sector number, chain and tree link is checked, so any bytes give an answer or a refusal.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {

struct CompoundEntry {
    ByteSpan name;  // UTF-16LE, with its terminating NUL
    enum class Kind { Unused, Storage, Stream, Root } kind = Kind::Unused;
    std::uint32_t left = 0, right = 0, child = 0;
    ByteSpan classId;    // 16 bytes
    ByteSpan stateBits;  // 4 bytes
    ByteSpan times;      // creation and modification, 16 bytes
    ByteSpan sizeLow;    // the first 4 bytes of the size field
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

class CompoundFile {
public:
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

    // Null unless bytes are a compound file whose header, allocation tables and directory hold.
    static std::optional<CompoundFile> Parse(ByteSpan bytes);

    const std::vector<CompoundEntry>& Entries() const { return entries_; }
    const CompoundEntry& Root() const { return entries_[0]; }
    // The entries directly inside a storage, in directory order; nothing when its tree is broken
    // (a link out of range, or an entry reached twice).
    std::optional<std::vector<std::uint32_t>> Children(std::uint32_t storage) const;
    // Hands a stream's bytes to sink in order, as runs of adjacent sectors; false when its chain
    // is broken or shorter than its size.
    bool ReadStream(const CompoundEntry& stream, const std::function<void(ByteSpan)>& sink) const;

private:
    explicit CompoundFile(ByteSpan bytes) : bytes_(bytes) {}
    bool ReadHeader();
    bool ReadAllocationTable();
    bool ReadDirectory();
    bool ReadMiniStream();
    // Walks a chain in table, giving each sector number; false on a cycle or a bad link.
    bool WalkChain(const std::vector<std::uint32_t>& table, std::uint32_t first, std::uint64_t maxLinks,
                   const std::function<bool(std::uint32_t)>& visit) const;
    std::optional<ByteBuffer> ReadChain(std::uint32_t first, std::uint64_t size) const;

    ByteSpan bytes_;
    std::uint32_t sectorShift_ = 9;
    std::uint32_t miniCutoff_ = 4096;
    std::uint64_t sectorCount_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    ByteBuffer miniStream_;
    std::vector<CompoundEntry> entries_;
};

}  // namespace Platform::Detail
