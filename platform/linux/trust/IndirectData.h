#pragma once
// SPC_INDIRECT_DATA: what an Authenticode signature or a catalog member actually signs, the
// subject's type and its digest.
#include <optional>

#include "platform/linux/trust/Der.h"
#include "platform/linux/trust/Digest.h"

namespace Platform::Detail {

struct IndirectData {
    ByteSpan type;  // OID content of the data's type (PE image, flat file...)
    DigestAlgorithm algorithm = DigestAlgorithm::Sha1;
    ByteSpan digest;
};

// From the SEQUENCE's value bytes. Only the content digest algorithms are accepted.
std::optional<IndirectData> ParseIndirectData(ByteSpan sequenceValue);

}  // namespace Platform::Detail
