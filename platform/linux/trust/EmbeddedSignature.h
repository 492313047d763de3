#pragma once
// The signature embedded in a PE image: the first certificate-table entry of revision 2 holding
// PKCS #7 signed data, whose SPC_INDIRECT_DATA names the image digest it signs. Index 0 is that
// primary signature; index n > 0 is its n-th nested signature.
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
