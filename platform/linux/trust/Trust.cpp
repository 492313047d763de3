// The trust provider's calls: thin adapters over the embedded-signature and catalog verifiers.
#include <openssl/err.h>

#include <cstring>
#include <ctime>

#include "platform/Errors.h"
#include "platform/Trust.h"
#include "platform/linux/Utf.h"
#include "platform/linux/trust/CatalogCache.h"
#include "platform/linux/trust/EmbeddedSignature.h"
#include "platform/linux/trust/FileDigests.h"
#include "platform/linux/trust/ProviderState.h"

namespace Platform {
namespace {

using Detail::FileDigests;
using Detail::SignatureOutcome;

bool HasHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Only provider states are released through the trust data: a stale value that happens to name
// another live object (an open file) must not close it.
void ReleaseState(HANDLE state)
{
    if (state && Detail::LookupHandleAs<Detail::ProviderState>(state)) Detail::ReleaseHandle(state);
}

std::shared_ptr<FileDigests> OpenSubject(HANDLE file, LPCWSTR path, HRESULT* failure)
{
    DWORD error = 0;
    std::shared_ptr<FileDigests> digests;
    if (HasHandle(file))
        digests = FileDigests::ForHandle(file, &error);
    else if (path)
        digests = FileDigests::ForPath(Detail::ToNativePath(path), &error);
    else
        error = ERROR_INVALID_PARAMETER;
    if (!digests) *failure = HRESULT_FROM_WIN32(error);
    return digests;
}

HRESULT VerifyFile(const WINTRUST_FILE_INFO* info, DWORD index, SignatureOutcome& outcome, DWORD& secondaries)
{
    if (!info) return E_INVALIDARG;
    HRESULT failure = 0;
    auto file = OpenSubject(info->hFile, info->pcwszFilePath, &failure);
    if (!file) return failure;
    Detail::EmbeddedOutcome embedded = Detail::EmbeddedSignature::Verify(*file, index, std::time(nullptr));
    secondaries = embedded.secondarySignatures;
    outcome = std::move(embedded.signature);
    return outcome.result;
}

std::string MemberKey(const WINTRUST_CATALOG_INFO& info)
{
    if (info.pcwszMemberTag && *info.pcwszMemberTag) {
        std::string key;
        for (const char16_t* c = info.pcwszMemberTag; *c; ++c)
            key.push_back(*c >= u'a' && *c <= u'z' ? static_cast<char>(*c - u'a' + 'A')
                          : *c < 0x80              ? static_cast<char>(*c)
                                                   : '?');
        return key;
    }
    if (info.pbCalculatedFileHash && info.cbCalculatedFileHash)
        return Detail::HexUpper({info.pbCalculatedFileHash, info.cbCalculatedFileHash});
    return {};
}

HRESULT VerifyCatalogMember(const WINTRUST_CATALOG_INFO* info, DWORD index, SignatureOutcome& outcome)
{
    if (!info || !info->pcwszCatalogFilePath) return E_INVALIDARG;
    const std::string key = MemberKey(*info);
    if (key.empty()) return E_INVALIDARG;
    HRESULT failure = 0;
    auto file = OpenSubject(info->hMemberFile, info->pcwszMemberFilePath, &failure);
    if (!file) return failure;
    auto catalog = Detail::CatalogCache::Instance().Get(Detail::ToNativePath(info->pcwszCatalogFilePath), &failure);
    if (!catalog) return failure;
    if (index != 0) return TRUST_E_NOSIGNATURE;  // catalogs carry no nested signatures here

    const Detail::CatalogMember* member = catalog->Find(key);
    if (!member) return TRUST_E_NOSIGNATURE;
    const auto claimed = Detail::MemberDigestOf(*member, catalog->Reader().HasTextMemberTags());
    if (!claimed) return TRUST_E_NOSIGNATURE;
    const auto digest = file->SubjectDigest(claimed->algorithm);
    if (!digest || !Detail::SameBytes(*digest, claimed->digest)) return TRUST_E_BAD_DIGEST;
    outcome = catalog->Signature();
    return outcome.result;
}

}  // namespace

LONG WinVerifyTrust(HWND, GUID* action, void* trustData)
{
    if (!action || std::memcmp(action, &WINTRUST_ACTION_GENERIC_VERIFY_V2, sizeof(GUID)) != 0)
        return TRUST_E_PROVIDER_UNKNOWN;
    auto* data = static_cast<WINTRUST_DATA*>(trustData);
    if (!data || data->cbStruct == 0) return E_INVALIDARG;

    if (data->dwStateAction == WTD_STATEACTION_CLOSE) {
        ReleaseState(data->hWVTStateData);
        data->hWVTStateData = nullptr;
        return 0;
    }
    if (data->dwStateAction != WTD_STATEACTION_VERIFY && data->dwStateAction != WTD_STATEACTION_IGNORE)
        return E_INVALIDARG;

    WINTRUST_SIGNATURE_SETTINGS* settings = data->pSignatureSettings;
    const DWORD index = settings && (settings->dwFlags & WSS_VERIFY_SPECIFIC) ? settings->dwIndex : 0;
    SignatureOutcome outcome;
    DWORD secondaries = 0;
    HRESULT result;
    switch (data->dwUnionChoice) {
    case WTD_CHOICE_FILE: result = VerifyFile(data->pFile, index, outcome, secondaries); break;
    case WTD_CHOICE_CATALOG: result = VerifyCatalogMember(data->pCatalog, index, outcome); break;
    default: result = E_INVALIDARG; break;
    }
    if (settings) {
        if (settings->dwFlags & WSS_GET_SECONDARY_SIG_COUNT) settings->cSecondarySigs = secondaries;
        settings->dwVerifiedSigIndex = index;
    }
    if (data->dwStateAction == WTD_STATEACTION_VERIFY) {
        // A previous state that was never closed would leak; it is released here.
        ReleaseState(data->hWVTStateData);
        const bool hasChain = result == outcome.result && outcome.signerFound;
        data->hWVTStateData = Detail::RegisterHandle(
            std::make_shared<Detail::ProviderState>(data, *action, result, hasChain ? &outcome : nullptr));
    }
    ERR_clear_error();
    return result;
}

CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE stateData)
{
    auto state = Detail::LookupHandleAs<Detail::ProviderState>(stateData);
    return state ? state->Data() : nullptr;
}

CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* data, DWORD signerIndex, BOOL counterSigner,
                                                    DWORD counterSignerIndex)
{
    if (!data || signerIndex >= data->csSigners || !data->pasSigners) return nullptr;
    CRYPT_PROVIDER_SGNR* signer = &data->pasSigners[signerIndex];
    if (!counterSigner) return signer;
    if (counterSignerIndex >= signer->csCounterSigners || !signer->pasCounterSigners) return nullptr;
    return &signer->pasCounterSigners[counterSignerIndex];
}

CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD certIndex)
{
    if (!signer || certIndex >= signer->csCertChain || !signer->pasCertChain) return nullptr;
    return &signer->pasCertChain[certIndex];
}

BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE file, DWORD* hashSize, BYTE* hash, DWORD flags)
{
    constexpr DWORD kSha1Size = 20;
    if (!hashSize || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!hash || *hashSize < kSha1Size) {
        *hashSize = kSha1Size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    DWORD error = 0;
    auto digests = FileDigests::ForHandle(file, &error);
    if (!digests) {
        SetLastError(error);
        return 0;
    }
    // A PE image whose certificate table does not fit has no Authenticode digest.
    const auto digest = digests->SubjectDigest(Detail::DigestAlgorithm::Sha1);
    if (!digest || digest->size() != kSha1Size) {
        SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    std::memcpy(hash, digest->data(), kSha1Size);
    *hashSize = kSha1Size;
    return 1;
}

}  // namespace Platform
