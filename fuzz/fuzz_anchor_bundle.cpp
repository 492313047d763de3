// Anchor bundles and the names in them: any text gives certificates (or none) without reading past
// its end, and any bytes give a name key or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/trust/NameKey.h"
#include "platform/linux/trust/PemCertificates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Platform::Detail::PemCertificate& certificate : Platform::Detail::ReadPemCertificates(text)) {
        // Base64 gives three bytes for four characters: a certificate is never longer than its text.
        if (certificate.der.empty() || certificate.der.size() > size) std::abort();
        (void)Platform::Detail::NameKeyOf(certificate.der);
    }
    (void)Platform::Detail::NameKeyOf(Platform::Detail::ByteSpan(data, size));
    return 0;
}
