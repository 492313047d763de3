#include "engine/db/SignatureList.h"

#include <cstring>

namespace TQ {

void SignatureListBlob::AddSignature(const std::uint8_t* thumbprints, std::uint32_t count)
{
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(count >> shift));
    bytes_.insert(bytes_.end(), thumbprints, thumbprints + static_cast<std::size_t>(count) * kThumbprintSize);
}

bool SignatureListContains(const std::uint8_t* blob, std::size_t size, const std::uint8_t* candidate, bool recursive)
{
    std::size_t offset = 0;
    while (size - offset >= 4) {
        std::uint32_t count =
            static_cast<std::uint32_t>(blob[offset]) | static_cast<std::uint32_t>(blob[offset + 1]) << 8 |
            static_cast<std::uint32_t>(blob[offset + 2]) << 16 | static_cast<std::uint32_t>(blob[offset + 3]) << 24;
        offset += 4;
        if (count > (size - offset) / kThumbprintSize) return false;
        const std::uint8_t* chain = blob + offset;
        if (recursive) {
            // From the root end of the chain to the signer.
            for (std::uint32_t i = count; i-- > 0;)
                if (std::memcmp(chain + i * kThumbprintSize, candidate, kThumbprintSize) == 0) return true;
        } else if (count > 0 && std::memcmp(chain, candidate, kThumbprintSize) == 0) {
            return true;
        }
        offset += static_cast<std::size_t>(count) * kThumbprintSize;
    }
    return false;
}

}  // namespace TQ
