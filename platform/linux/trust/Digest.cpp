#include "platform/linux/trust/Digest.h"

#include <memory>

#include "platform/linux/trust/Der.h"

namespace Platform::Detail {
namespace {

struct Fetched {
    EVP_MD* md[kDigestAlgorithmCount] = {};
    Fetched()
    {
        const char* names[kDigestAlgorithmCount] = {"MD5", "SHA1", "SHA256", "SHA384", "SHA512"};
        for (int i = 0; i < kDigestAlgorithmCount; ++i) md[i] = EVP_MD_fetch(nullptr, names[i], nullptr);
    }
    ~Fetched()
    {
        for (EVP_MD* m : md) EVP_MD_free(m);
    }
};

}  // namespace

std::optional<DigestAlgorithm> DigestAlgorithmFromOid(ByteSpan oid)
{
    if (SameBytes(oid, Oids::Sha1) || SameBytes(oid, Oids::Sha1WithRsa)) return DigestAlgorithm::Sha1;
    if (SameBytes(oid, Oids::Sha256) || SameBytes(oid, Oids::Sha256WithRsa)) return DigestAlgorithm::Sha256;
    if (SameBytes(oid, Oids::Sha384) || SameBytes(oid, Oids::Sha384WithRsa)) return DigestAlgorithm::Sha384;
    if (SameBytes(oid, Oids::Sha512) || SameBytes(oid, Oids::Sha512WithRsa)) return DigestAlgorithm::Sha512;
    if (SameBytes(oid, Oids::Md5) || SameBytes(oid, Oids::Md5WithRsa)) return DigestAlgorithm::Md5;
    return std::nullopt;
}

bool IsContentDigestAlgorithm(DigestAlgorithm algorithm) { return algorithm != DigestAlgorithm::Md5; }

const EVP_MD* EvpDigest(DigestAlgorithm algorithm)
{
    static const Fetched fetched;
    return fetched.md[static_cast<int>(algorithm)];
}

ByteBuffer ComputeDigest(DigestAlgorithm algorithm, ByteSpan data)
{
    return ComputeDigest(algorithm, data, {ByteRange{0, data.size()}});
}

ByteBuffer ComputeDigest(DigestAlgorithm algorithm, ByteSpan data, const std::vector<ByteRange>& ranges,
                         std::uint64_t zeroPadding)
{
    static constexpr std::uint8_t kZeros[8] = {};
    if (zeroPadding > sizeof kZeros) return {};
    const EVP_MD* md = EvpDigest(algorithm);
    MdContext ctx(EVP_MD_CTX_new());
    if (!md || !ctx || !EVP_DigestInit_ex(ctx.get(), md, nullptr)) return {};
    for (const ByteRange& r : ranges) {
        if (r.offset > data.size() || r.size > data.size() - r.offset) return {};
        if (r.size && !EVP_DigestUpdate(ctx.get(), data.data() + r.offset, r.size)) return {};
    }
    if (zeroPadding && !EVP_DigestUpdate(ctx.get(), kZeros, zeroPadding)) return {};
    ByteBuffer out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int n = 0;
    if (!EVP_DigestFinal_ex(ctx.get(), out.data(), &n)) return {};
    out.resize(n);
    return out;
}

}  // namespace Platform::Detail
