#pragma once
// The signature a file carries in itself, in whatever signed format it is: index 0 is the primary
// signature; index n > 0 is its n-th nested signature. A catalog's signature covers its own trust
// list; every other format's signs SPC_INDIRECT_DATA naming the digest of the file's content.
#include <cstdint>

#include "platform/Types.h"
#include "platform/linux/trust/FileDigests.h"
#include "platform/linux/trust/SignatureVerifier.h"

namespace Platform::Detail {

struct EmbeddedOutcome {
    SignatureOutcome signature;
    DWORD secondarySignatures = 0;
};

class EmbeddedSignature {
public:
    static EmbeddedOutcome Verify(FileDigests& file, DWORD signatureIndex, std::int64_t now);
};

}  // namespace Platform::Detail
