#include "engine/db/services/DBTrustedSigners.h"

namespace TQ {

bool DBTrustedSigners::IsTrustedSigner(const std::uint8_t* thumbprint32)
{
    constexpr std::int64_t kTrustedSignerCategory = 9000;
    constexpr std::int64_t kTrustedPublisherCategory = 9100;
    SelectStatement* statement = Context<SelectStatement>(0);
    if (!statement || !thumbprint32) return false;
    CX::Status status = statement->BindBlob(1, thumbprint32, 32);
    if (status.IsOk()) status = statement->BindInt(2, kTrustedSignerCategory);
    if (status.IsOk()) status = statement->BindInt(3, kTrustedPublisherCategory);
    if (status.IsError()) return false;
    return RunQuery(*statement, [] { return false; }).IsOk();
}

}  // namespace TQ
