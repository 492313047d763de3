/*
 * Forwards signature verification and its helpers to the system's WinVerifyTrust and reads the
 * provider's results in place. Most of the file is layout checks: the trust data, file and catalog
 * records and signature settings the engine fills in must sit where the system reads them, with
 * the 32-bit sizes pinned as numbers. The provider data, signer and certificate records the system
 * returns must be readable through the contract's types. The calls then only cast between the two
 * views, and hashing a catalog member first rewinds the file.
 */
#include "platform/Trust.h"
#include "platform/windows/Seam.h"

#include <mscat.h>
#include <softpub.h>
#include <wintrust.h>

namespace {

// The signature settings as the system has them since Windows 8; the toolchain's headers lack them
// (and end the trust data before its pointer to them), so the layout is written out here.
struct SystemSignatureSettings {
    ::DWORD cbStruct;
    ::DWORD dwIndex;
    ::DWORD dwFlags;
    ::DWORD cSecondarySigs;
    ::DWORD dwVerifiedSigIndex;
    void* pCryptoPolicy;
};

}  // namespace

// What the engine fills in is what the system reads: each member where the system's is, and the
// sizes the system expects in cbStruct (the 32-bit ones in a 32-bit build).
PLATFORM_SAME_SIZE(GUID, ::GUID);
PLATFORM_SAME_SIZE(WINTRUST_FILE_INFO, ::WINTRUST_FILE_INFO);
PLATFORM_SAME_MEMBER(WINTRUST_FILE_INFO, ::WINTRUST_FILE_INFO, pcwszFilePath);
PLATFORM_SAME_MEMBER(WINTRUST_FILE_INFO, ::WINTRUST_FILE_INFO, hFile);
PLATFORM_SAME_MEMBER(WINTRUST_FILE_INFO, ::WINTRUST_FILE_INFO, pgKnownSubject);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, dwCatalogVersion);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, pcwszCatalogFilePath);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, pcwszMemberTag);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, pcwszMemberFilePath);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, hMemberFile);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, pbCalculatedFileHash);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, cbCalculatedFileHash);
PLATFORM_SAME_MEMBER(WINTRUST_CATALOG_INFO, ::WINTRUST_CATALOG_INFO, pcCatalogContext);
// hCatAdmin sits one pointer after the system's pcCatalogContext and is the record's last member,
// so the contract's catalog info ends exactly one pointer past it.
static_assert(offsetof(Platform::WINTRUST_CATALOG_INFO, hCatAdmin) ==
                  offsetof(::WINTRUST_CATALOG_INFO, pcCatalogContext) + sizeof(void*) &&
              sizeof(Platform::WINTRUST_CATALOG_INFO) ==
                  offsetof(Platform::WINTRUST_CATALOG_INFO, hCatAdmin) + sizeof(void*));
// Checked against the layout written out above rather than a header; the size check also covers
// cbStruct, the one member not compared by name.
PLATFORM_SAME_SIZE(WINTRUST_SIGNATURE_SETTINGS, SystemSignatureSettings);
PLATFORM_SAME_MEMBER(WINTRUST_SIGNATURE_SETTINGS, SystemSignatureSettings, dwIndex);
PLATFORM_SAME_MEMBER(WINTRUST_SIGNATURE_SETTINGS, SystemSignatureSettings, dwFlags);
PLATFORM_SAME_MEMBER(WINTRUST_SIGNATURE_SETTINGS, SystemSignatureSettings, cSecondarySigs);
PLATFORM_SAME_MEMBER(WINTRUST_SIGNATURE_SETTINGS, SystemSignatureSettings, dwVerifiedSigIndex);
PLATFORM_SAME_MEMBER(WINTRUST_SIGNATURE_SETTINGS, SystemSignatureSettings, pCryptoPolicy);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, pPolicyCallbackData);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, pSIPClientData);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, dwUIChoice);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, fdwRevocationChecks);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, dwUnionChoice);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, pFile);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, dwStateAction);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, hWVTStateData);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, pwszURLReference);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, dwProvFlags);
PLATFORM_SAME_MEMBER(WINTRUST_DATA, ::WINTRUST_DATA, dwUIContext);
// The contract's trust data is the toolchain's structure plus one trailing pointer,
// pSignatureSettings, placed exactly where the toolchain's structure ends.
static_assert(offsetof(Platform::WINTRUST_DATA, pSignatureSettings) == sizeof(::WINTRUST_DATA) &&
              sizeof(Platform::WINTRUST_DATA) == sizeof(::WINTRUST_DATA) + sizeof(void*));
// On a 32-bit build the sizes the engine writes into cbStruct must be the system's: 52, 16, 40 and
// 24 bytes. Other builds skip this check.
static_assert(sizeof(void*) != 4 ||
                  (sizeof(Platform::WINTRUST_DATA) == 52 && sizeof(Platform::WINTRUST_FILE_INFO) == 16 &&
                   sizeof(Platform::WINTRUST_CATALOG_INFO) == 40 &&
                   sizeof(Platform::WINTRUST_SIGNATURE_SETTINGS) == 24),
              "the 32-bit system's sizes");

// The provider's state is read in place: the certificate and signer records are the system's
// (same size, so the helpers' indexing agrees), the provider data is a prefix of the system's.
PLATFORM_SAME_SIZE(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, pCert);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, fTrustedRoot);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, fSelfSigned);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, dwError);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, pTrustListContext);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, pCtlContext);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, fIsCyclic);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_CERT, ::CRYPT_PROVIDER_CERT, pChainElement);
PLATFORM_SAME_SIZE(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, sftVerifyAsOf);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, csCertChain);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, pasCertChain);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, dwSignerType);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, psSigner);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, dwError);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, csCounterSigners);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, pasCounterSigners);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_SGNR, ::CRYPT_PROVIDER_SGNR, pChainContext);
// Only a prefix is declared, so the system's provider data may be larger. The contract's type is
// only read in place through the pointer from WTHelperProvDataFromStateData, never copied or
// allocated.
static_assert(sizeof(Platform::CRYPT_PROVIDER_DATA) <= sizeof(::CRYPT_PROVIDER_DATA));
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, pWintrustData);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, fOpenedFile);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, hWndParent);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, pgActionID);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, hProv);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, dwError);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, dwRegSecuritySettings);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, dwRegPolicySettings);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, psPfns);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, cdwTrustStepErrors);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, padwTrustStepErrors);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, chStores);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, pahStores);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, dwEncoding);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, hMsg);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, csSigners);
PLATFORM_SAME_MEMBER(CRYPT_PROVIDER_DATA, ::CRYPT_PROVIDER_DATA, pasSigners);
// The UI, revocation, choice, state-action and provider-flag values must keep these numbers, so
// the engine's constants mean the same requests to the system.
static_assert(WTD_UI_NONE == 2 && WTD_REVOKE_NONE == 0 && WTD_CHOICE_FILE == 1 && WTD_CHOICE_CATALOG == 2 &&
              WTD_STATEACTION_VERIFY == 1 && WTD_STATEACTION_CLOSE == 2 && WTD_SAFER_FLAG == 0x100 &&
              WTD_CACHE_ONLY_URL_RETRIEVAL == 0x1000);

namespace Platform {

// data is the trust data for the action, passed untouched. With WTD_STATEACTION_VERIFY the system
// keeps state in hWVTStateData until a call with WTD_STATEACTION_CLOSE releases it.
LONG WinVerifyTrust(HWND window, GUID* action, void* data)
{
    return ::WinVerifyTrust(static_cast<::HWND>(window), reinterpret_cast<::GUID*>(action), data);
}

// stateData is the hWVTStateData a verify call left behind, and the provider data lives only until
// that state is closed.
CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE stateData)
{
    return reinterpret_cast<CRYPT_PROVIDER_DATA*>(::WTHelperProvDataFromStateData(stateData));
}

CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD signerIndex, BOOL counterSigner,
                                                    DWORD counterSignerIndex)
{
    // The result points into the provider state's own signer records and lives only as long as
    // that state.
    return reinterpret_cast<CRYPT_PROVIDER_SGNR*>(::WTHelperGetProvSignerFromChain(
        reinterpret_cast<::CRYPT_PROVIDER_DATA*>(data), signerIndex, counterSigner, counterSignerIndex));
}

CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD certIndex)
{
    // certIndex indexes the signer's pasCertChain, which holds csCertChain records. Equal record
    // sizes keep that indexing on the same records in both views.
    return reinterpret_cast<CRYPT_PROVIDER_CERT*>(
        ::WTHelperGetProvCertFromChain(reinterpret_cast<::CRYPT_PROVIDER_SGNR*>(signer), certIndex));
}

BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags)
{
    // The size is both the buffer's capacity on the way in and the hash length on the way out, so
    // it cannot be absent.
    if (!hashSize) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The hash is of the whole file wherever a verification left the file's position; the system's
    // hashing of flat files starts at the position.
    ::LARGE_INTEGER start{};
    // A failed rewind returns FALSE with the error from SetFilePointerEx, and no hash is computed.
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return FALSE;
    ::DWORD size = *hashSize;
    // With a null hash or a too-small size the system reports the size it needs. That size is
    // copied back either way, so a caller can ask for the size first and then hash.
    const BOOL done = ::CryptCATAdminCalcHashFromFileHandle(file, &size, hash, flags);
    *hashSize = size;
    return done;
}

}  // namespace Platform
