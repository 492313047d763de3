#pragma once
// The trust provider: verifies the Authenticode signature a file carries (a PE image, a catalog,
// a cabinet, an installer package, a script), or a file as a member of a signed catalog, builds
// the signer's chain to a trusted root and hands the chain out. Results are the platform's
// documented HRESULT values.
#include "platform/Crypt.h"
#include "platform/Types.h"

namespace Platform {

using HWND = void*;

// {00AAC56B-CD44-11D0-8CC2-00C04FC295EE}
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

struct WINTRUST_FILE_INFO {
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    HANDLE hFile;  // optional; when set, the file is read through it and pcwszFilePath only names it
    GUID* pgKnownSubject;
};

struct WINTRUST_CATALOG_INFO {
    DWORD cbStruct;
    DWORD dwCatalogVersion;
    LPCWSTR pcwszCatalogFilePath;
    LPCWSTR pcwszMemberTag;  // the member's hash as hexadecimal text
    LPCWSTR pcwszMemberFilePath;
    HANDLE hMemberFile;  // optional, as in WINTRUST_FILE_INFO
    BYTE* pbCalculatedFileHash;
    DWORD cbCalculatedFileHash;
    const CTL_CONTEXT* pcCatalogContext;
    HANDLE hCatAdmin;
};

struct WINTRUST_SIGNATURE_SETTINGS {
    DWORD cbStruct;
    DWORD dwIndex;
    DWORD dwFlags;
    DWORD cSecondarySigs;      // out, with WSS_GET_SECONDARY_SIG_COUNT
    DWORD dwVerifiedSigIndex;  // out
    void* pCryptoPolicy;
};

struct WINTRUST_DATA {
    DWORD cbStruct;
    void* pPolicyCallbackData;
    void* pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    union {
        WINTRUST_FILE_INFO* pFile;
        WINTRUST_CATALOG_INFO* pCatalog;
    };
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    LPWSTR pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
    WINTRUST_SIGNATURE_SETTINGS* pSignatureSettings;
};

constexpr DWORD WTD_UI_ALL = 1;
constexpr DWORD WTD_UI_NONE = 2;
constexpr DWORD WTD_REVOKE_NONE = 0;
constexpr DWORD WTD_CHOICE_FILE = 1;
constexpr DWORD WTD_CHOICE_CATALOG = 2;
constexpr DWORD WTD_STATEACTION_IGNORE = 0;
constexpr DWORD WTD_STATEACTION_VERIFY = 1;
constexpr DWORD WTD_STATEACTION_CLOSE = 2;
constexpr DWORD WTD_SAFER_FLAG = 0x100;
constexpr DWORD WTD_CACHE_ONLY_URL_RETRIEVAL = 0x1000;
constexpr DWORD WSS_VERIFY_SPECIFIC = 0x1;
constexpr DWORD WSS_GET_SECONDARY_SIG_COUNT = 0x2;

// Trust results.
constexpr HRESULT TRUST_E_PROVIDER_UNKNOWN = static_cast<HRESULT>(0x800B0001);
constexpr HRESULT TRUST_E_ACTION_UNKNOWN = static_cast<HRESULT>(0x800B0002);
constexpr HRESULT TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<HRESULT>(0x800B0003);
constexpr HRESULT TRUST_E_NOSIGNATURE = static_cast<HRESULT>(0x800B0100);
constexpr HRESULT CERT_E_EXPIRED = static_cast<HRESULT>(0x800B0101);
constexpr HRESULT CERT_E_PATHLENCONST = static_cast<HRESULT>(0x800B0104);
constexpr HRESULT CERT_E_CRITICAL = static_cast<HRESULT>(0x800B0105);
constexpr HRESULT CERT_E_UNTRUSTEDROOT = static_cast<HRESULT>(0x800B0109);
constexpr HRESULT CERT_E_CHAINING = static_cast<HRESULT>(0x800B010A);
constexpr HRESULT CERT_E_WRONG_USAGE = static_cast<HRESULT>(0x800B0110);
constexpr HRESULT TRUST_E_NO_SIGNER_CERT = static_cast<HRESULT>(0x80096002);
constexpr HRESULT TRUST_E_CERT_SIGNATURE = static_cast<HRESULT>(0x80096004);
constexpr HRESULT TRUST_E_TIME_STAMP = static_cast<HRESULT>(0x80096005);
constexpr HRESULT TRUST_E_BAD_DIGEST = static_cast<HRESULT>(0x80096010);
constexpr HRESULT TRUST_E_BASIC_CONSTRAINTS = static_cast<HRESULT>(0x80096019);
constexpr HRESULT NTE_BAD_SIGNATURE = static_cast<HRESULT>(0x80090006);
constexpr HRESULT CRYPT_E_FILE_ERROR = static_cast<HRESULT>(0x80092003);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);

// The platform's error value as an HRESULT (FACILITY_WIN32).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    return error == 0 || static_cast<HRESULT>(error) < 0 ? static_cast<HRESULT>(error)
                                                         : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

// Verifies the subject that data describes. action must be WINTRUST_ACTION_GENERIC_VERIFY_V2.
// With WTD_STATEACTION_VERIFY the provider state is left in data->hWVTStateData (also when the
// result is not 0) and must be released by a call with WTD_STATEACTION_CLOSE.
LONG WinVerifyTrust(HWND window, GUID* action, void* data);

struct CRYPT_PROVIDER_CERT {
    DWORD cbStruct;
    const CERT_CONTEXT* pCert;
    BOOL fCommercial;
    BOOL fTrustedRoot;
    BOOL fSelfSigned;
    BOOL fTestCert;
    DWORD dwRevokedReason;
    DWORD dwConfidence;
    DWORD dwError;
    void* pTrustListContext;
    BOOL fTrustListSignerCert;
    const CTL_CONTEXT* pCtlContext;
    DWORD dwCtlError;
    BOOL fIsCyclic;
    void* pChainElement;
};

struct CRYPT_PROVIDER_SGNR {
    DWORD cbStruct;
    FILETIME sftVerifyAsOf;  // the time the chain was checked at: the timestamp's, or the current one
    DWORD csCertChain;
    CRYPT_PROVIDER_CERT* pasCertChain;  // leaf first, root last
    DWORD dwSignerType;
    void* psSigner;
    DWORD dwError;
    DWORD csCounterSigners;
    CRYPT_PROVIDER_SGNR* pasCounterSigners;  // the verified timestamp's signer, if any
    void* pChainContext;
};

struct CRYPT_PROVIDER_DATA {
    DWORD cbStruct;
    WINTRUST_DATA* pWintrustData;
    BOOL fOpenedFile;
    HWND hWndParent;
    GUID* pgActionID;
    void* hProv;
    DWORD dwError;  // the trust result of the verification
    DWORD dwRegSecuritySettings;
    DWORD dwRegPolicySettings;
    void* psPfns;
    DWORD cdwTrustStepErrors;
    DWORD* padwTrustStepErrors;
    DWORD chStores;
    HANDLE* pahStores;
    DWORD dwEncoding;
    void* hMsg;
    DWORD csSigners;
    CRYPT_PROVIDER_SGNR* pasSigners;
};

CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE stateData);
CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD signerIndex, BOOL counterSigner,
                                                    DWORD counterSignerIndex);
CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD certIndex);

// The catalog hash of a file: the SHA-1 Authenticode digest of a PE image or a cabinet, the SHA-1
// of the whole file otherwise (installer packages, scripts and catalogs included). *hashSize is the buffer's capacity
// in and the hash length out; a buffer smaller than 20 bytes fails with ERROR_INSUFFICIENT_BUFFER.
BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags);

}  // namespace Platform
