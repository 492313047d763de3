#include "platform/linux/trust/CatalogFileSubject.h"

#include "platform/linux/trust/SignedData.h"

namespace Platform::Detail {

std::unique_ptr<CatalogFileSubject> CatalogFileSubject::Read(ByteSpan bytes)
{
    // A catalog is a DER message from its first byte; anything else is not one.
    if (bytes.empty() || bytes[0] != 0x30) return nullptr;
    const auto message = ParseSignedData(bytes);
    if (!message || !SameBytes(message->contentType, Oids::CertTrustList)) return nullptr;
    return std::unique_ptr<CatalogFileSubject>(new CatalogFileSubject(bytes));
}

}  // namespace Platform::Detail
