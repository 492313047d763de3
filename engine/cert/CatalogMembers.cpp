#include "engine/cert/CatalogMembers.h"

#include <algorithm>
#include <cstring>

#include "engine/cert/CertStatusCodes.h"
#include "engine/support/FileSystemHelper.h"
#include "engine/support/HandleGuard.h"
#include "platform/Crypt.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace {

class TrustListGuard {
public:
    explicit TrustListGuard(const Platform::CTL_CONTEXT* context) : context_(context) {}
    ~TrustListGuard()
    {
        if (context_ != nullptr) Platform::CertFreeCTLContext(context_);
    }
    TrustListGuard(const TrustListGuard&) = delete;
    TrustListGuard& operator=(const TrustListGuard&) = delete;
    const Platform::CTL_CONTEXT* Get() const { return context_; }

private:
    const Platform::CTL_CONTEXT* context_;
};

struct Member {
    std::uint32_t offset;
    std::uint32_t length;
};

int HexDigitValue(std::uint8_t low, std::uint8_t high)
{
    if (high != 0) return -1;
    if (low >= '0' && low <= '9') return low - '0';
    if (low >= 'A' && low <= 'F') return low - 'A' + 10;
    if (low >= 'a' && low <= 'f') return low - 'a' + 10;
    return -1;
}

// The text form holds two UTF-16 hexadecimal digits per hash byte (four bytes), possibly followed by
// a NUL that the rounding drops. Identifiers with other characters give no hash.
bool DecodeHexMember(const Platform::BYTE* identifier, Platform::DWORD size, std::uint8_t* hash, std::uint32_t& length)
{
    length = size / 4;
    for (std::uint32_t i = 0; i < length; ++i) {
        const Platform::BYTE* unit = identifier + 4 * i;
        int high = HexDigitValue(unit[0], unit[1]);
        int low = HexDigitValue(unit[2], unit[3]);
        if (high < 0 || low < 0) return false;
        hash[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace

CX::Status CatalogMembers::Read(const CX::WString& path, CX::Util::DynMemPool& fileBuffer)
{
    hashes_.clear();
    (void)decoded_.Resize(0);  // shrinking never fails

    HandleGuard file(TQ::FileSystemHelper::Instance().OpenFileForRead(path.c_str()));
    if (file.Get() == nullptr)
        return CX::Status::FromFormat(CertStatusCode::OpenFailed, "Open {1} failed with error {2}", path,
                                      Platform::GetLastError());

    Platform::LARGE_INTEGER size{};
    if (!Platform::GetFileSizeEx(file.Get(), &size))
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "GetFileSizeEx failed with error {1}",
                                      Platform::GetLastError());
    // Catalogs of 4 GiB or more are refused before the buffer is sized for them.
    if (size.u.HighPart != 0) {
        Platform::SetLastError(Platform::ERROR_NOT_ENOUGH_MEMORY);
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Read {1} failed with error {2}", path,
                                      Platform::GetLastError());
    }

    CX::Status status = fileBuffer.Resize(size.u.LowPart);
    if (status.IsError()) return status;

    Platform::DWORD bytesRead = 0;
    if (!Platform::ReadFile(file.Get(), fileBuffer.GetData(), size.u.LowPart, &bytesRead, nullptr) ||
        bytesRead != size.u.LowPart)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed, "Read {1} failed with error {2}", path,
                                      Platform::GetLastError());

    // The trust list refers to the buffer's bytes, which stay untouched while it lives.
    TrustListGuard trustList(static_cast<const Platform::CTL_CONTEXT*>(Platform::CertCreateContext(
        Platform::CERT_STORE_CTL_CONTEXT, Platform::X509_ASN_ENCODING | Platform::PKCS_7_ASN_ENCODING,
        static_cast<const Platform::BYTE*>(fileBuffer.GetData()), size.u.LowPart,
        Platform::CERT_CREATE_CONTEXT_NOCOPY_FLAG | Platform::CERT_CREATE_CONTEXT_SORTED_FLAG, nullptr)));
    if (trustList.Get() == nullptr)
        return CX::Status::FromFormat(CX::StatusCode::SystemCallFailed,
                                      "CertCreateContext for {1} failed with error {2}", path,
                                      Platform::GetLastError());

    const char* algorithm = trustList.Get()->pCtlInfo->SubjectAlgorithm.pszObjId;
    if (algorithm == nullptr) algorithm = "";
    const bool hexMembers = std::strcmp(algorithm, kHexMemberAlgorithm) == 0;
    if (!hexMembers && std::strcmp(algorithm, kRawMemberAlgorithm) != 0)
        return CX::Status::FromFormat(CX::StatusCode::InvalidArgument, "Wrong SubjectAlgorithm {1}", algorithm);

    std::vector<Member> members;
    void* cursor = nullptr;
    Platform::CRYPT_DER_BLOB identifier{};
    while (Platform::CertEnumSubjectInSortedCTL(trustList.Get(), &cursor, &identifier, nullptr)) {
        std::uint32_t length = hexMembers ? identifier.cbData / 4 : identifier.cbData;
        if (length == 0) continue;
        std::uint32_t offset = decoded_.GetSize();
        if (decoded_.Grow(length).IsError()) continue;
        auto* hash = static_cast<std::uint8_t*>(decoded_.GetData()) + offset;
        if (hexMembers) {
            if (!DecodeHexMember(identifier.pbData, identifier.cbData, hash, length)) {
                (void)decoded_.Resize(offset);  // shrinking never fails
                continue;
            }
        } else {
            std::memcpy(hash, identifier.pbData, length);
        }
        members.push_back({offset, length});
    }

    // Pointers only now: growing the decoded bytes may have moved them.
    const auto* base = static_cast<const std::uint8_t*>(decoded_.GetData());
    hashes_.reserve(members.size());
    for (const Member& member : members) hashes_.push_back({base + member.offset, member.length});
    std::sort(hashes_.begin(), hashes_.end(), [](const TQ::CatalogHash& a, const TQ::CatalogHash& b) {
        return std::lexicographical_compare(a.bytes, a.bytes + a.length, b.bytes, b.bytes + b.length);
    });
    return CX::Status::Ok();
}
