#pragma once
// Digest algorithms of signatures and catalogs, on OpenSSL's EVP digests (which use the
// processor's SHA instructions where it has them).
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/Bytes.h"
#include "platform/linux/pe/PeImage.h"

namespace Platform::Detail {

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

enum class DigestAlgorithm { Md5, Sha1, Sha256, Sha384, Sha512 };
constexpr int kDigestAlgorithmCount = 5;

// The algorithm an OID names; signature OIDs (sha1WithRSAEncryption...) name their digest too,
// as some older signers put them where a digest OID belongs.
std::optional<DigestAlgorithm> DigestAlgorithmFromOid(ByteSpan oidContent);
// The algorithms an image or member digest may use (MD5 is accepted only inside signer checks).
bool IsContentDigestAlgorithm(DigestAlgorithm algorithm);

// Fetched once per process.
const EVP_MD* EvpDigest(DigestAlgorithm algorithm);

ByteBuffer ComputeDigest(DigestAlgorithm algorithm, ByteSpan data);
// The digest of the listed ranges of data, which must lie inside it, followed by zeroPadding
// zero bytes.
ByteBuffer ComputeDigest(DigestAlgorithm algorithm, ByteSpan data, const std::vector<ByteRange>& ranges,
                         std::uint64_t zeroPadding = 0);

}  // namespace Platform::Detail
