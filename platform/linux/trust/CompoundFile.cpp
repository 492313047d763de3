#include "platform/linux/trust/CompoundFile.h"

#include <cstring>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {
namespace {

constexpr std::uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint32_t kMiniSectorSize = 64;

}  // namespace

std::optional<CompoundFile> CompoundFile::Parse(ByteSpan bytes)
{
    if (bytes.size() < 512 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    CompoundFile file(bytes);
    if (!file.ReadHeader() || !file.ReadAllocationTable() || !file.ReadDirectory() || !file.ReadMiniStream())
        return std::nullopt;
    return file;
}

bool CompoundFile::ReadHeader()
{
    sectorShift_ = ReadLe16(bytes_, 0x1E);
    const std::uint16_t major = ReadLe16(bytes_, 0x1A);
    if (!((major == 3 && sectorShift_ == 9) || (major == 4 && sectorShift_ == 12))) return false;
    if (ReadLe16(bytes_, 0x20) != 6 || ReadLe32(bytes_, 0x38) != 4096) return false;
    const std::uint64_t sectorSize = 1ull << sectorShift_;
    if (bytes_.size() < sectorSize) return false;
    sectorCount_ = (bytes_.size() - sectorSize + sectorSize - 1) >> sectorShift_;
    miniCutoff_ = ReadLe32(bytes_, 0x38);
    return true;
}

bool CompoundFile::WalkChain(const std::vector<std::uint32_t>& table, std::uint32_t first, std::uint64_t maxLinks,
                             const std::function<bool(std::uint32_t)>& visit) const
{
    std::uint64_t links = 0;
    for (std::uint32_t s = first; s != kEndOfChain; s = table[s]) {
        if (s > kLastRegularSector || s >= table.size() || ++links > maxLinks || !visit(s)) return false;
    }
    return true;
}

bool CompoundFile::ReadAllocationTable()
{
    const std::uint64_t sectorSize = 1ull << sectorShift_;
    const std::uint32_t fatSectors = ReadLe32(bytes_, 0x2C);
    if (fatSectors > sectorCount_) return false;
    std::vector<std::uint32_t> fatSectorList;
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectorList.size() < fatSectors; ++i)
        fatSectorList.push_back(ReadLe32(bytes_, 0x4C + 4 * i));
    // The list goes on in a chain of its own sectors, each ending with the next one's number.
    std::uint32_t difat = ReadLe32(bytes_, 0x44);
    const std::uint32_t difatSectors = ReadLe32(bytes_, 0x48);
    for (std::uint32_t n = 0; fatSectorList.size() < fatSectors; ++n) {
        if (n >= difatSectors || difat >= sectorCount_) return false;
        const std::uint64_t at = (static_cast<std::uint64_t>(difat) + 1) << sectorShift_;
        if (at + sectorSize > bytes_.size()) return false;
        const std::size_t perSector = sectorSize / 4 - 1;
        for (std::size_t i = 0; i < perSector && fatSectorList.size() < fatSectors; ++i)
            fatSectorList.push_back(ReadLe32(bytes_, at + 4 * i));
        difat = ReadLe32(bytes_, at + 4 * perSector);
    }
    fat_.reserve(fatSectors * (sectorSize / 4));
    for (const std::uint32_t s : fatSectorList) {
        const std::uint64_t at = (static_cast<std::uint64_t>(s) + 1) << sectorShift_;
        if (s >= sectorCount_ || at + sectorSize > bytes_.size()) return false;
        for (std::size_t i = 0; i < sectorSize / 4; ++i) fat_.push_back(ReadLe32(bytes_, at + 4 * i));
    }
    return true;
}

std::optional<ByteBuffer> CompoundFile::ReadChain(std::uint32_t first, std::uint64_t size) const
{
    if (size > bytes_.size()) return std::nullopt;
    ByteBuffer out;
    out.reserve(size);
    const std::uint64_t sectorSize = 1ull << sectorShift_;
    const bool whole = WalkChain(fat_, first, sectorCount_, [&](std::uint32_t s) {
        if (out.size() >= size) return true;
        const std::uint64_t at = (static_cast<std::uint64_t>(s) + 1) << sectorShift_;
        const std::uint64_t n = std::min<std::uint64_t>(sectorSize, size - out.size());
        if (at + n > bytes_.size()) return false;
        out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at + n));
        return true;
    });
    if (!whole || out.size() != size) return std::nullopt;
    return out;
}

bool CompoundFile::ReadDirectory()
{
    const std::uint64_t sectorSize = 1ull << sectorShift_;
    const bool whole = WalkChain(fat_, ReadLe32(bytes_, 0x30), sectorCount_, [&](std::uint32_t s) {
        const std::uint64_t at = (static_cast<std::uint64_t>(s) + 1) << sectorShift_;
        if (at + sectorSize > bytes_.size()) return false;
        for (std::uint64_t e = at; e < at + sectorSize; e += kEntrySize) {
            const ByteSpan raw = bytes_.subspan(e, kEntrySize);
            CompoundEntry entry;
            const std::uint16_t nameSize = ReadLe16(raw, 0x40);
            const std::uint8_t type = raw[0x42];
            entry.kind = type == 1   ? CompoundEntry::Kind::Storage
                         : type == 2 ? CompoundEntry::Kind::Stream
                         : type == 5 ? CompoundEntry::Kind::Root
                                     : CompoundEntry::Kind::Unused;
            if (entry.kind != CompoundEntry::Kind::Unused &&
                (nameSize < 2 || nameSize > 64 || nameSize % 2 != 0 || ReadLe16(raw, nameSize - 2) != 0))
                return false;
            entry.name = raw.first(entry.kind == CompoundEntry::Kind::Unused ? 0 : nameSize);
            entry.left = ReadLe32(raw, 0x44);
            entry.right = ReadLe32(raw, 0x48);
            entry.child = ReadLe32(raw, 0x4C);
            entry.classId = raw.subspan(0x50, 16);
            entry.stateBits = raw.subspan(0x60, 4);
            entry.times = raw.subspan(0x64, 16);
            entry.start = ReadLe32(raw, 0x74);
            entry.sizeLow = raw.subspan(0x78, 4);
            // Version 3 files may leave garbage in the size's upper half.
            entry.size = sectorShift_ == 9 ? ReadLe32(raw, 0x78)
                                           : ReadLe32(raw, 0x78) | (std::uint64_t{ReadLe32(raw, 0x7C)} << 32);
            entries_.push_back(entry);
        }
        return true;
    });
    return whole && !entries_.empty() && entries_[0].kind == CompoundEntry::Kind::Root;
}

bool CompoundFile::ReadMiniStream()
{
    const std::uint32_t miniFatSectors = ReadLe32(bytes_, 0x40);
    if (miniFatSectors > sectorCount_) return false;
    if (miniFatSectors > 0) {
        auto table = ReadChain(ReadLe32(bytes_, 0x3C), static_cast<std::uint64_t>(miniFatSectors) << sectorShift_);
        if (!table) return false;
        miniFat_.resize(table->size() / 4);
        for (std::size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = ReadLe32(*table, 4 * i);
    }
    if (Root().size == 0) return true;
    auto stream = ReadChain(Root().start, Root().size);
    if (!stream) return false;
    miniStream_ = std::move(*stream);
    return true;
}

std::optional<std::vector<std::uint32_t>> CompoundFile::Children(std::uint32_t storage) const
{
    if (storage >= entries_.size()) return std::nullopt;
    std::vector<std::uint32_t> out;
    std::vector<bool> seen(entries_.size());
    std::vector<std::uint32_t> pending{entries_[storage].child};
    while (!pending.empty()) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoEntry) continue;
        if (id == 0 || id >= entries_.size() || seen[id] || entries_[id].kind == CompoundEntry::Kind::Unused ||
            entries_[id].kind == CompoundEntry::Kind::Root)
            return std::nullopt;
        seen[id] = true;
        out.push_back(id);
        pending.push_back(entries_[id].right);
        pending.push_back(entries_[id].left);
    }
    return out;
}

bool CompoundFile::ReadStream(const CompoundEntry& stream, const std::function<void(ByteSpan)>& sink) const
{
    if (stream.size > bytes_.size()) return false;
    if (stream.size == 0) return true;  // writers leave any start sector in empty streams
    std::uint64_t remaining = stream.size;
    if (stream.size < miniCutoff_) {
        const bool whole =
            WalkChain(miniFat_, stream.start, miniStream_.size() / kMiniSectorSize, [&](std::uint32_t s) {
                if (remaining == 0) return true;
                const std::uint64_t at = std::uint64_t{s} * kMiniSectorSize;
                const std::uint64_t n = std::min<std::uint64_t>(kMiniSectorSize, remaining);
                if (at + n > miniStream_.size()) return false;
                sink(ByteSpan(miniStream_).subspan(at, n));
                remaining -= n;
                return true;
            });
        return whole && remaining == 0;
    }
    // Adjacent sectors are handed on as one run: most streams lie in one piece.
    const std::uint64_t sectorSize = 1ull << sectorShift_;
    std::uint64_t runStart = 0, runSize = 0;
    const bool whole = WalkChain(fat_, stream.start, sectorCount_, [&](std::uint32_t s) {
        if (remaining == 0) return true;
        const std::uint64_t at = (static_cast<std::uint64_t>(s) + 1) << sectorShift_;
        const std::uint64_t n = std::min<std::uint64_t>(sectorSize, remaining);
        if (at + n > bytes_.size()) return false;
        if (runSize > 0 && runStart + runSize != at) {
            sink(bytes_.subspan(runStart, runSize));
            runSize = 0;
        }
        if (runSize == 0) runStart = at;
        runSize += n;
        remaining -= n;
        return true;
    });
    if (!whole || remaining != 0) return false;
    if (runSize > 0) sink(bytes_.subspan(runStart, runSize));
    return true;
}

}  // namespace Platform::Detail
