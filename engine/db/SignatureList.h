#pragma once
// The signature list that the rule-match query passes to thumbsmat as a blob.
// It travels by value, as a flat copy of the thumbprints, so that a blob from
// any source can be parsed safely: a count of signatures is never trusted
// beyond the bytes that carry it.
//
// Layout: for each signature, a little-endian 32-bit certificate count and
// that many 32-byte thumbprints, signer first.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TQ {

inline constexpr std::size_t kThumbprintSize = 32;

class SignatureListBlob {
public:
    // Appends one signature's chain (count thumbprints of 32 bytes each).
    void AddSignature(const std::uint8_t* thumbprints, std::uint32_t count);
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// True when a signature of the blob holds the candidate thumbprint: with
// recursive false only as its first (signer) certificate, otherwise anywhere
// in its chain. A malformed blob matches nothing beyond its last whole signature.
bool SignatureListContains(const std::uint8_t* blob, std::size_t size, const std::uint8_t* candidate, bool recursive);

}  // namespace TQ
