#pragma once
// "TQ.DB.TrustedSigners": whether a certificate thumbprint is a trusted signer, that is a
// recursive-thumbprint criterion of a rule in category 9000 or 9100.
#include <cstdint>

namespace TQ {

class IDBTrustedSigners {
public:
    static constexpr const char* kServiceName = "TQ.DB.TrustedSigners";

    virtual ~IDBTrustedSigners() = default;
    // False also when the lookup fails.
    virtual bool IsTrustedSigner(const std::uint8_t* thumbprint32) = 0;
};

}  // namespace TQ
