// Any bytes as a catalog: the trust-list context calls, the member walk, each member's indirect
// data, and the catalog's signature verification.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Crypt.h"
#include "platform/linux/trust/CatalogReader.h"
#include "platform/linux/trust/SignatureVerifier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Platform;
    const std::vector<BYTE> bytes(data, data + size);
    for (DWORD flags : {CERT_CREATE_CONTEXT_NOCOPY_FLAG | CERT_CREATE_CONTEXT_SORTED_FLAG, DWORD{0}}) {
        const auto* ctl = static_cast<const CTL_CONTEXT*>(
            CertCreateContext(CERT_STORE_CTL_CONTEXT, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, bytes.data(),
                              static_cast<DWORD>(bytes.size()), flags, nullptr));
        if (!ctl) continue;
        void* cursor = nullptr;
        CRYPT_DER_BLOB subject{}, attributes{};
        while (CertEnumSubjectInSortedCTL(ctl, &cursor, &subject, &attributes)) {
        }
        CertFreeCTLContext(ctl);
    }

    DWORD error = 0;
    auto reader = Detail::CatalogReader::Parse(bytes, &error);
    if (!reader) return 0;
    std::size_t next = 0;
    for (std::size_t at = 0; auto member = reader->MemberAt(at, &next); at = next) {
        Detail::MemberKey(*member, reader->HasTextMemberTags());
        Detail::MemberDigestOf(*member, reader->HasTextMemberTags());
    }
    Detail::SignatureVerifier::Verify(
        reader->Message(), Detail::Oids::CertTrustList, [](Detail::ByteSpan) { return HRESULT{0}; }, 1700000000);
    return 0;
}
