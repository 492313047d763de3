#include "platform/linux/trust/CabinetSubject.h"

#include <cstring>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {
namespace {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kSignedHeaderSize = 60;  // with the 20 reserved bytes a signature needs
constexpr std::uint16_t kReservePresent = 0x0004;
constexpr std::uint32_t kSignatureReserveTag = 0x00100000;

}  // namespace

std::unique_ptr<CabinetSubject> CabinetSubject::Read(ByteSpan bytes)
{
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "MSCF", 4) != 0) return nullptr;
    std::unique_ptr<CabinetSubject> cabinet(new CabinetSubject(bytes));
    const bool reserved = (ReadLe16(bytes, 30) & kReservePresent) != 0;
    // cbCFHeader 20 with no per-folder or per-block reserve, tagged as a signature's.
    if (!reserved || bytes.size() < kSignedHeaderSize || ReadLe32(bytes, 36) != 20 ||
        ReadLe32(bytes, 40) != kSignatureReserveTag)
        return cabinet;
    const std::uint64_t offset = ReadLe32(bytes, 44);
    const std::uint64_t size = ReadLe32(bytes, 48);
    if (offset == 0 && size == 0) return cabinet;
    cabinet->signatureOffset_ = offset;
    if (offset >= kSignedHeaderSize && size > 0 && offset + size <= bytes.size()) {
        cabinet->signature_ = bytes.subspan(offset, size);
        cabinet->signatureEndsFile_ = offset + size == bytes.size();
    }
    return cabinet;
}

std::optional<ByteBuffer> CabinetSubject::ContentDigest(DigestAlgorithm algorithm) const
{
    if (!signatureOffset_) return ComputeDigest(algorithm, bytes_, {{0, 4}, {8, bytes_.size() - 8}});
    // Bytes after the signature, or a signature that is not where the header says, leave
    // nothing the signer can have hashed.
    if (signature_.empty() || !signatureEndsFile_) return std::nullopt;
    return ComputeDigest(algorithm, bytes_, {{0, 4}, {8, 26}, {56, *signatureOffset_ - 56}});
}

}  // namespace Platform::Detail
