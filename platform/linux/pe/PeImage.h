#pragma once
// Read-only view of a PE32 or PE32+ image held in memory. Every offset and length read from the
// image is checked against the buffer before use, so any byte string can be handed in; what does
// not hold together is reported as "not a PE image" or as an unusable table, never read past.
// The view does not own the bytes: they must outlive it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct PeSection {
    std::string name;  // up to 8 characters, trailing NULs removed
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t sizeOfRawData = 0;
    std::uint32_t pointerToRawData = 0;
    std::uint32_t characteristics = 0;
};

struct PeDataDirectory {
    std::uint32_t virtualAddress = 0;
    std::uint32_t size = 0;
};

// One WIN_CERTIFICATE entry of the certificate table.
struct PeCertificateEntry {
    std::uint64_t offset = 0;  // of the entry header in the file
    std::uint16_t revision = 0;
    std::uint16_t type = 0;
    ByteSpan content;  // bCertificate: the entry without its 8-byte header
};

// One leaf of the resource tree (type / name / language).
struct PeResource {
    bool namedByString = false;  // name is a string: nameId then holds no meaning
    std::uint16_t nameId = 0;
    std::uint16_t languageId = 0;
    std::uint32_t codePage = 0;
    ByteSpan data;
};

class PeImage {
public:
    static constexpr std::uint16_t kMagicPe32 = 0x10B;
    static constexpr std::uint16_t kMagicPe32Plus = 0x20B;
    static constexpr std::uint32_t kDirectoryResource = 2;
    static constexpr std::uint32_t kDirectorySecurity = 4;
    static constexpr std::uint16_t kCertificateRevision2 = 0x0200;
    static constexpr std::uint16_t kCertificateTypePkcsSignedData = 0x0002;
    static constexpr std::uint16_t kResourceTypeVersion = 16;

    enum class CertificateTableState { Absent, Valid, Malformed };

    // A view of the image, or nothing when the bytes are not a PE32/PE32+ image whose headers
    // lie inside the buffer.
    static std::optional<PeImage> Parse(ByteSpan bytes);

    ByteSpan Bytes() const { return bytes_; }
    bool IsPe32Plus() const { return magic_ == kMagicPe32Plus; }
    std::uint16_t Machine() const { return machine_; }
    std::uint32_t SizeOfHeaders() const { return sizeOfHeaders_; }
    std::uint32_t CheckSum() const;
    std::uint64_t CheckSumOffset() const { return checkSumOffset_; }
    const std::vector<PeSection>& Sections() const { return sections_; }

    std::uint32_t DataDirectoryCount() const { return directoryCount_; }
    std::optional<PeDataDirectory> DataDirectory(std::uint32_t index) const;
    // Offset of the certificate table's directory entry, when the image has one.
    std::optional<std::uint64_t> SecurityDirectoryOffset() const;

    // File offset of an RVA whose bytes are present in the file, or nothing.
    std::optional<std::uint64_t> RvaToOffset(std::uint32_t rva) const;
    // The size bytes at rva, or an empty span when they are not all in the file.
    ByteSpan DataAtRva(std::uint32_t rva, std::uint32_t size) const;

    // The certificate table (its directory entry holds a file offset, not an RVA).
    CertificateTableState CertificateTable() const { return certState_; }
    ByteRange CertificateTableRange() const { return certRange_; }
    // Entries in file order, each at 8-byte alignment after the previous one. The walk stops at
    // the first entry whose length does not fit; malformedTail then reports it.
    std::vector<PeCertificateEntry> CertificateEntries(bool* malformedTail = nullptr) const;
    // The first entry of revision 2 holding PKCS #7 signed data, or nothing.
    std::optional<PeCertificateEntry> FirstSignedDataEntry() const;

    // The byte ranges covered by the Authenticode image digest: everything but the checksum, the
    // certificate table's directory entry and the certificate table. Nothing when the table is
    // malformed, because such a digest would not be the one a signer computed.
    std::optional<std::vector<ByteRange>> AuthenticodeRanges() const;
    // Zero bytes hashed after those ranges: an image without a certificate table is hashed at
    // the length it would have once signed (a multiple of eight), so that catalogs listing it
    // and the platform's own catalog hash agree.
    std::uint64_t AuthenticodePadding() const;

    // The leaves of the resource tree under one numeric type, in directory order.
    std::vector<PeResource> Resources(std::uint16_t typeId) const;

private:
    explicit PeImage(ByteSpan bytes) : bytes_(bytes) {}
    bool ParseHeaders();
    void ParseCertificateTable();

    ByteSpan bytes_;
    std::uint16_t magic_ = 0;
    std::uint16_t machine_ = 0;
    std::uint32_t sizeOfHeaders_ = 0;
    std::uint64_t checkSumOffset_ = 0;
    std::uint64_t directoriesOffset_ = 0;
    std::uint32_t directoryCount_ = 0;
    std::vector<PeSection> sections_;
    CertificateTableState certState_ = CertificateTableState::Absent;
    ByteRange certRange_;
};

}  // namespace Platform::Detail
