#pragma once
// Verifies one signed message the way Authenticode does: exactly one signer, whose certificate
// the message carries; the message-digest attribute over the content; the signer's signature
// over its authenticated attributes; the content itself (checked by the caller: the image or
// member digest); a timestamp, which when present must verify and then fixes the time the chain
// is checked at (unless the signer's certificate has the lifetime-signing usage: then it is
// checked now); the chain to a trusted anchor; and the code-signing usage of the signer's
// certificate and of every authority above it.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/trust/Certificates.h"
#include "platform/linux/trust/SignedData.h"
#include "platform/linux/trust/VerifiedChain.h"

namespace Platform::Detail {

struct SignatureOutcome {
    HRESULT result = 0;
    bool signerFound = false;  // a signer certificate was identified; chain holds what was built
    VerifiedChain chain;
    std::int64_t verifiedAt = 0;  // seconds since 1970: the timestamp's time, or the current time
    bool timestamped = false;
    VerifiedChain timestampChain;  // the timestamp signer's chain, when timestamped
};

// Checks the message's content and returns 0 or the trust result that rejects it. The span is
// the content element's value (a SEQUENCE's bytes without tag and length).
using ContentCheck = std::function<HRESULT(ByteSpan contentValue)>;

class SignatureVerifier {
public:
    // now: the current time in seconds since 1970, used when there is no valid timestamp.
    static SignatureOutcome Verify(ByteSpan contentInfo, ByteSpan expectedContentType, const ContentCheck& check,
                                   std::int64_t now);
    static SignatureOutcome Verify(const SignedDataView& message, ByteSpan expectedContentType,
                                   const ContentCheck& check, std::int64_t now);
};

// The nested (secondary) signatures a signer carries, each a whole ContentInfo.
std::vector<ByteSpan> NestedSignatures(const SignerInfoView& signer);

}  // namespace Platform::Detail
