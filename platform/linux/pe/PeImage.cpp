#include "platform/linux/pe/PeImage.h"

#include <algorithm>

namespace Platform::Detail {
namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint32_t kMaxDirectories = 16;
// Offsets of NumberOfRvaAndSizes inside the optional header; the directories follow it.
constexpr std::uint64_t kRvaCountOffsetPe32 = 92;
constexpr std::uint64_t kRvaCountOffsetPe32Plus = 108;
constexpr std::uint64_t kCheckSumOffsetInOptional = 64;
constexpr std::uint64_t kSizeOfHeadersOffsetInOptional = 60;

bool Fits(ByteSpan bytes, std::uint64_t offset, std::uint64_t size)
{
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

}  // namespace

std::optional<PeImage> PeImage::Parse(ByteSpan bytes)
{
    PeImage image(bytes);
    if (!image.ParseHeaders()) return std::nullopt;
    image.ParseCertificateTable();
    return image;
}

bool PeImage::ParseHeaders()
{
    if (!Fits(bytes_, 0, kDosHeaderSize) || bytes_[0] != 'M' || bytes_[1] != 'Z') return false;
    const std::uint64_t peOffset = ReadLe32(bytes_, 0x3C);
    if (!Fits(bytes_, peOffset, 4 + kCoffHeaderSize)) return false;
    if (bytes_[peOffset] != 'P' || bytes_[peOffset + 1] != 'E' || bytes_[peOffset + 2] != 0 ||
        bytes_[peOffset + 3] != 0)
        return false;
    const std::uint64_t coff = peOffset + 4;
    machine_ = ReadLe16(bytes_, coff);
    const std::uint16_t sectionCount = ReadLe16(bytes_, coff + 2);
    const std::uint16_t optionalSize = ReadLe16(bytes_, coff + 16);
    const std::uint64_t optional = coff + kCoffHeaderSize;

    if (!Fits(bytes_, optional, 2)) return false;
    magic_ = ReadLe16(bytes_, optional);
    std::uint64_t rvaCountOffset;
    if (magic_ == kMagicPe32)
        rvaCountOffset = kRvaCountOffsetPe32;
    else if (magic_ == kMagicPe32Plus)
        rvaCountOffset = kRvaCountOffsetPe32Plus;
    else
        return false;
    if (optionalSize < rvaCountOffset + 4 || !Fits(bytes_, optional, rvaCountOffset + 4)) return false;

    checkSumOffset_ = optional + kCheckSumOffsetInOptional;
    sizeOfHeaders_ = ReadLe32(bytes_, optional + kSizeOfHeadersOffsetInOptional);
    directoriesOffset_ = optional + rvaCountOffset + 4;
    // Only the directories that the optional header and the file both hold are believed.
    std::uint64_t count = std::min<std::uint32_t>(ReadLe32(bytes_, optional + rvaCountOffset), kMaxDirectories);
    count = std::min<std::uint64_t>(count, (optionalSize - rvaCountOffset - 4) / 8);
    while (count > 0 && !Fits(bytes_, directoriesOffset_, count * 8)) --count;
    directoryCount_ = static_cast<std::uint32_t>(count);

    const std::uint64_t sectionTable = optional + optionalSize;
    if (!Fits(bytes_, sectionTable, std::uint64_t{sectionCount} * kSectionHeaderSize)) return false;
    sections_.reserve(sectionCount);
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t at = sectionTable + i * kSectionHeaderSize;
        PeSection s;
        const char* name = reinterpret_cast<const char*>(bytes_.data() + at);
        s.name.assign(name, std::find(name, name + 8, '\0'));
        s.virtualSize = ReadLe32(bytes_, at + 8);
        s.virtualAddress = ReadLe32(bytes_, at + 12);
        s.sizeOfRawData = ReadLe32(bytes_, at + 16);
        s.pointerToRawData = ReadLe32(bytes_, at + 20);
        s.characteristics = ReadLe32(bytes_, at + 36);
        sections_.push_back(std::move(s));
    }
    return true;
}

void PeImage::ParseCertificateTable()
{
    const auto dir = DataDirectory(kDirectorySecurity);
    if (!dir || (dir->virtualAddress == 0 && dir->size == 0)) {
        certState_ = CertificateTableState::Absent;
        return;
    }
    certRange_ = {dir->virtualAddress, dir->size};
    // The table must lie in the file after its own directory entry, so that the digest ranges
    // stay in order and never overlap it.
    const std::uint64_t notBefore = *SecurityDirectoryOffset() + 8;
    const bool inside =
        dir->size >= 8 && certRange_.offset >= notBefore && Fits(bytes_, certRange_.offset, certRange_.size);
    certState_ = inside ? CertificateTableState::Valid : CertificateTableState::Malformed;
}

std::uint32_t PeImage::CheckSum() const { return ReadLe32(bytes_, checkSumOffset_); }

std::optional<PeDataDirectory> PeImage::DataDirectory(std::uint32_t index) const
{
    if (index >= directoryCount_) return std::nullopt;
    const std::uint64_t at = directoriesOffset_ + std::uint64_t{index} * 8;
    return PeDataDirectory{ReadLe32(bytes_, at), ReadLe32(bytes_, at + 4)};
}

std::optional<std::uint64_t> PeImage::SecurityDirectoryOffset() const
{
    if (directoryCount_ <= kDirectorySecurity) return std::nullopt;
    return directoriesOffset_ + std::uint64_t{kDirectorySecurity} * 8;
}

std::optional<std::uint64_t> PeImage::RvaToOffset(std::uint32_t rva) const
{
    for (const PeSection& s : sections_) {
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.sizeOfRawData) {
            const std::uint64_t offset = std::uint64_t{s.pointerToRawData} + (rva - s.virtualAddress);
            if (offset < bytes_.size()) return offset;
            return std::nullopt;
        }
    }
    if (rva < sizeOfHeaders_ && rva < bytes_.size()) return rva;
    return std::nullopt;
}

ByteSpan PeImage::DataAtRva(std::uint32_t rva, std::uint32_t size) const
{
    const auto offset = RvaToOffset(rva);
    if (!offset || !Fits(bytes_, *offset, size)) return {};
    return bytes_.subspan(*offset, size);
}

std::vector<PeCertificateEntry> PeImage::CertificateEntries(bool* malformedTail) const
{
    std::vector<PeCertificateEntry> entries;
    bool malformed = certState_ == CertificateTableState::Malformed;
    if (certState_ == CertificateTableState::Valid) {
        const std::uint64_t end = certRange_.offset + certRange_.size;
        std::uint64_t at = certRange_.offset;
        while (at < end) {
            if (end - at < 8) {
                malformed = true;
                break;
            }
            const std::uint32_t length = ReadLe32(bytes_, at);
            if (length < 8 || length > end - at) {
                malformed = true;
                break;
            }
            PeCertificateEntry entry;
            entry.offset = at;
            entry.revision = ReadLe16(bytes_, at + 4);
            entry.type = ReadLe16(bytes_, at + 6);
            entry.content = bytes_.subspan(at + 8, length - 8);
            entries.push_back(entry);
            at += (std::uint64_t{length} + 7) & ~std::uint64_t{7};
        }
    }
    if (malformedTail) *malformedTail = malformed;
    return entries;
}

std::optional<PeCertificateEntry> PeImage::FirstSignedDataEntry() const
{
    for (const PeCertificateEntry& e : CertificateEntries())
        if (e.revision == kCertificateRevision2 && e.type == kCertificateTypePkcsSignedData) return e;
    return std::nullopt;
}

std::optional<std::vector<ByteRange>> PeImage::AuthenticodeRanges() const
{
    if (certState_ == CertificateTableState::Malformed) return std::nullopt;
    std::vector<ByteRange> ranges;
    const std::uint64_t size = bytes_.size();
    auto add = [&](std::uint64_t from, std::uint64_t to) {
        if (to > from) ranges.push_back({from, to - from});
    };
    const std::uint64_t afterCheckSum = checkSumOffset_ + 4;
    add(0, checkSumOffset_);
    const auto dirOffset = SecurityDirectoryOffset();
    if (!dirOffset) {
        add(afterCheckSum, size);
        return ranges;
    }
    add(afterCheckSum, *dirOffset);
    const std::uint64_t afterDir = *dirOffset + 8;
    if (certState_ == CertificateTableState::Valid) {
        add(afterDir, certRange_.offset);
        add(certRange_.offset + certRange_.size, size);
    } else {
        add(afterDir, size);
    }
    return ranges;
}

std::uint64_t PeImage::AuthenticodePadding() const
{
    if (certState_ != CertificateTableState::Absent) return 0;
    return (8 - bytes_.size() % 8) % 8;
}

std::vector<PeResource> PeImage::Resources(std::uint16_t typeId) const
{
    std::vector<PeResource> out;
    const auto dir = DataDirectory(kDirectoryResource);
    if (!dir || dir->virtualAddress == 0 || dir->size == 0) return out;
    const auto base = RvaToOffset(dir->virtualAddress);
    if (!base) return out;
    // Offsets inside the tree are relative to its start; the section may be shorter than the
    // directory claims, so each read is checked against the file.
    const std::uint64_t root = *base;
    struct Entry {
        std::uint32_t name;
        std::uint32_t target;
    };
    // Directories may share children, so a crafted tree could fan out enormously; real images
    // hold a few hundred resources at most, so the walk reads a bounded number of entries.
    std::size_t budget = 65536;
    auto entriesOf = [&](std::uint64_t directory) {
        std::vector<Entry> entries;
        if (!Fits(bytes_, directory, 16)) return entries;
        const std::uint64_t count = std::uint64_t{ReadLe16(bytes_, directory + 12)} + ReadLe16(bytes_, directory + 14);
        for (std::uint64_t i = 0; i < count && budget > 0; ++i, --budget) {
            const std::uint64_t at = directory + 16 + i * 8;
            if (!Fits(bytes_, at, 8)) break;
            entries.push_back({ReadLe32(bytes_, at), ReadLe32(bytes_, at + 4)});
        }
        return entries;
    };
    constexpr std::uint32_t kHigh = 0x80000000u;
    for (const Entry& type : entriesOf(root)) {
        if ((type.name & kHigh) || type.name != typeId || !(type.target & kHigh)) continue;
        for (const Entry& name : entriesOf(root + (type.target & ~kHigh))) {
            if (!(name.target & kHigh)) continue;
            for (const Entry& lang : entriesOf(root + (name.target & ~kHigh))) {
                if (lang.target & kHigh) continue;  // a fourth level is not part of the format
                const std::uint64_t dataEntry = root + lang.target;
                if (!Fits(bytes_, dataEntry, 16)) continue;
                PeResource r;
                r.namedByString = (name.name & kHigh) != 0;
                r.nameId = static_cast<std::uint16_t>(name.name);
                r.languageId = static_cast<std::uint16_t>(lang.name);
                r.codePage = ReadLe32(bytes_, dataEntry + 8);
                r.data = DataAtRva(ReadLe32(bytes_, dataEntry), ReadLe32(bytes_, dataEntry + 4));
                if (r.data.empty()) continue;
                out.push_back(r);
            }
        }
    }
    return out;
}

}  // namespace Platform::Detail
