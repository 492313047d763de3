#pragma once
// Certificate and trust-list structures, and the trust-list (catalog) calls. A trust list is read
// in place: the context and the subjects it hands out point into the caller's buffer, which
// must stay unchanged while the context lives.
#include "platform/Types.h"

namespace Platform {

struct CRYPT_DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using CRYPT_DER_BLOB = CRYPT_DATA_BLOB;
using CRYPT_INTEGER_BLOB = CRYPT_DATA_BLOB;
using CRYPT_OBJID_BLOB = CRYPT_DATA_BLOB;

struct CRYPT_ALGORITHM_IDENTIFIER {
    char* pszObjId;
    CRYPT_OBJID_BLOB Parameters;
};

struct CTL_USAGE {
    DWORD cUsageIdentifier;
    char** rgpszUsageIdentifier;
};

struct CRYPT_ATTRIBUTE {
    char* pszObjId;
    DWORD cValue;
    CRYPT_DATA_BLOB* rgValue;
};

struct CTL_ENTRY {
    CRYPT_DATA_BLOB SubjectIdentifier;
    DWORD cAttribute;
    CRYPT_ATTRIBUTE* rgAttribute;
};

struct CERT_EXTENSION {
    char* pszObjId;
    BOOL fCritical;
    CRYPT_OBJID_BLOB Value;
};

struct CTL_INFO {
    DWORD dwVersion;
    CTL_USAGE SubjectUsage;
    CRYPT_DATA_BLOB ListIdentifier;
    CRYPT_INTEGER_BLOB SequenceNumber;
    FILETIME ThisUpdate;
    FILETIME NextUpdate;
    CRYPT_ALGORITHM_IDENTIFIER SubjectAlgorithm;
    // Left empty for a context created sorted: its subjects are walked with
    // CertEnumSubjectInSortedCTL instead.
    DWORD cCTLEntry;
    CTL_ENTRY* rgCTLEntry;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

struct CTL_CONTEXT {
    DWORD dwMsgAndCertEncodingType;
    BYTE* pbCtlEncoded;
    DWORD cbCtlEncoded;
    CTL_INFO* pCtlInfo;
    HANDLE hCertStore;
    void* hCryptMsg;
    BYTE* pbCtlContent;
    DWORD cbCtlContent;
};

struct CERT_INFO;  // the decoded certificate is not offered; use the encoded bytes

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO* pCertInfo;
    HANDLE hCertStore;
};

constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;
constexpr DWORD CERT_STORE_CERTIFICATE_CONTEXT = 1;
constexpr DWORD CERT_STORE_CRL_CONTEXT = 2;
constexpr DWORD CERT_STORE_CTL_CONTEXT = 3;
constexpr DWORD CERT_CREATE_CONTEXT_NOCOPY_FLAG = 0x1;
constexpr DWORD CERT_CREATE_CONTEXT_SORTED_FLAG = 0x2;

// Error values set as the last error by the calls below (the platform's documented numbers).
constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004;
constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;
constexpr DWORD CRYPT_E_INVALID_MSG_TYPE = 0x80091004;
constexpr DWORD CRYPT_E_UNEXPECTED_ENCODING = 0x80091005;

// Creates a trust-list context over encoded bytes (a PKCS #7 signed message whose content is a
// certificate trust list). Only CERT_STORE_CTL_CONTEXT is supported. With
// CERT_CREATE_CONTEXT_NOCOPY_FLAG the bytes are not copied. Returns a CTL_CONTEXT*, or null with
// the last error set when the bytes are not a trust list. The signature is not verified here.
const void* CertCreateContext(DWORD contextType, DWORD encodingType, const BYTE* encoded, DWORD encodedSize,
                              DWORD flags, void* createPara);

// Walks the subjects in file order. *nextSubject starts null and is advanced by each call.
// subjectIdentifier receives the identifier's bytes (the OCTET STRING's value), encodedAttributes
// (optional) the subject's encoded attribute SET, or an empty blob. FALSE when there are no more.
BOOL CertEnumSubjectInSortedCTL(const CTL_CONTEXT* ctl, void** nextSubject, CRYPT_DER_BLOB* subjectIdentifier,
                                CRYPT_DER_BLOB* encodedAttributes);

BOOL CertFreeCTLContext(const CTL_CONTEXT* ctl);

}  // namespace Platform
