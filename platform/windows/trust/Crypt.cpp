/*
 * Exposes the system's certificate trust list support: creating a CTL context from encoded bytes,
 * enumerating the subjects of a sorted list, and freeing the context. The layout checks and
 * constant checks let the contract's structures and flags pass to and from the system by
 * reinterpret_cast without copying. The context the system creates is therefore returned as it is
 * and later handed back through System. Only CTL contexts are created, the one kind whose
 * structure this layer declares.
 */
#include "platform/Crypt.h"
#include "platform/windows/Seam.h"

#include <wincrypt.h>

// The contract's structures are the system's: contexts it creates are handed out as they are.
PLATFORM_SAME_SIZE(CRYPT_DATA_BLOB, ::CRYPT_DATA_BLOB);
PLATFORM_SAME_MEMBER(CRYPT_DATA_BLOB, ::CRYPT_DATA_BLOB, pbData);
PLATFORM_SAME_SIZE(CRYPT_ALGORITHM_IDENTIFIER, ::CRYPT_ALGORITHM_IDENTIFIER);
PLATFORM_SAME_MEMBER(CRYPT_ALGORITHM_IDENTIFIER, ::CRYPT_ALGORITHM_IDENTIFIER, Parameters);
PLATFORM_SAME_SIZE(CTL_USAGE, ::CTL_USAGE);
PLATFORM_SAME_MEMBER(CTL_USAGE, ::CTL_USAGE, rgpszUsageIdentifier);
PLATFORM_SAME_SIZE(CRYPT_ATTRIBUTE, ::CRYPT_ATTRIBUTE);
PLATFORM_SAME_MEMBER(CRYPT_ATTRIBUTE, ::CRYPT_ATTRIBUTE, rgValue);
PLATFORM_SAME_SIZE(CTL_ENTRY, ::CTL_ENTRY);
PLATFORM_SAME_MEMBER(CTL_ENTRY, ::CTL_ENTRY, cAttribute);
PLATFORM_SAME_MEMBER(CTL_ENTRY, ::CTL_ENTRY, rgAttribute);
PLATFORM_SAME_SIZE(CERT_EXTENSION, ::CERT_EXTENSION);
PLATFORM_SAME_MEMBER(CERT_EXTENSION, ::CERT_EXTENSION, Value);
PLATFORM_SAME_SIZE(CTL_INFO, ::CTL_INFO);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, SubjectUsage);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, ListIdentifier);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, SequenceNumber);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, ThisUpdate);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, NextUpdate);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, SubjectAlgorithm);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, cCTLEntry);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, rgCTLEntry);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, cExtension);
PLATFORM_SAME_MEMBER(CTL_INFO, ::CTL_INFO, rgExtension);
PLATFORM_SAME_SIZE(CTL_CONTEXT, ::CTL_CONTEXT);
PLATFORM_SAME_MEMBER(CTL_CONTEXT, ::CTL_CONTEXT, pbCtlEncoded);
PLATFORM_SAME_MEMBER(CTL_CONTEXT, ::CTL_CONTEXT, cbCtlEncoded);
PLATFORM_SAME_MEMBER(CTL_CONTEXT, ::CTL_CONTEXT, pCtlInfo);
PLATFORM_SAME_MEMBER(CTL_CONTEXT, ::CTL_CONTEXT, hCertStore);
PLATFORM_SAME_MEMBER(CTL_CONTEXT, ::CTL_CONTEXT, hCryptMsg);
PLATFORM_SAME_MEMBER(CTL_CONTEXT, ::CTL_CONTEXT, pbCtlContent);
PLATFORM_SAME_MEMBER(CTL_CONTEXT, ::CTL_CONTEXT, cbCtlContent);
PLATFORM_SAME_SIZE(CERT_CONTEXT, ::CERT_CONTEXT);
PLATFORM_SAME_MEMBER(CERT_CONTEXT, ::CERT_CONTEXT, pbCertEncoded);
PLATFORM_SAME_MEMBER(CERT_CONTEXT, ::CERT_CONTEXT, cbCertEncoded);
PLATFORM_SAME_MEMBER(CERT_CONTEXT, ::CERT_CONTEXT, pCertInfo);
PLATFORM_SAME_MEMBER(CERT_CONTEXT, ::CERT_CONTEXT, hCertStore);
// The encoding, context type and create flags must keep these values, so callers passing the
// contract's constants ask for what the system defines.
static_assert(X509_ASN_ENCODING == 0x1 && PKCS_7_ASN_ENCODING == 0x10000 && CERT_STORE_CTL_CONTEXT == 3 &&
              CERT_CREATE_CONTEXT_NOCOPY_FLAG == 0x1 && CERT_CREATE_CONTEXT_SORTED_FLAG == 0x2);

namespace Platform {
namespace {

::PCCTL_CONTEXT System(const CTL_CONTEXT* ctl) { return reinterpret_cast<::PCCTL_CONTEXT>(ctl); }

}  // namespace

// The returned pointer is a system-owned CTL_CONTEXT, released with CertFreeCTLContext. Null means
// failure: the system's error, or ERROR_INVALID_PARAMETER for any other context type.
const void* CertCreateContext(DWORD contextType, DWORD encodingType, const BYTE* encoded, DWORD encodedSize,
                              DWORD flags, void* createPara)
{
    // Other kinds of context would come back as structures this layer does not describe.
    if (contextType != CERT_STORE_CTL_CONTEXT) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return ::CertCreateContext(contextType, encodingType, encoded, encodedSize, flags,
                               static_cast<::PCERT_CREATE_CONTEXT_PARA>(createPara));
}

BOOL CertEnumSubjectInSortedCTL(const CTL_CONTEXT* ctl, void** nextSubject, CRYPT_DER_BLOB* subjectIdentifier,
                                CRYPT_DER_BLOB* encodedAttributes)
{
    // nextSubject is the system's cursor: start it at null and pass it back on each call until the
    // call returns FALSE. The blobs point into the context, so they last only as long as the
    // context does.
    return ::CertEnumSubjectInSortedCTL(System(ctl), nextSubject,
                                        reinterpret_cast<::CRYPT_DER_BLOB*>(subjectIdentifier),
                                        reinterpret_cast<::CRYPT_DER_BLOB*>(encodedAttributes));
}

BOOL CertFreeCTLContext(const CTL_CONTEXT* ctl) { return ::CertFreeCTLContext(System(ctl)); }

}  // namespace Platform
