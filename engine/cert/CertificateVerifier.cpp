#include "engine/cert/CertificateVerifier.h"

#include <cstring>

#include "cx/hash/SHA256Hash.h"
#include "cx/log/Logger.h"
#include "cx/str/HexBinStr.h"
#include "cx/str/UtfConvert.h"
#include "engine/cert/CatalogProcessor.h"
#include "engine/cert/CertStatusCodes.h"
#include "engine/db/DBStatusCodes.h"
#include "engine/support/EngineLog.h"
#include "engine/support/FileSystemHelper.h"
#include "engine/support/HandleGuard.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Trust.h"

namespace {

constexpr const char* kChannel = "CertVer";
constexpr std::uint32_t kCatalogHashCapacity = 100;

// Provider state of one verification; released by the close action whatever the outcome.
class TrustState {
public:
    TrustState(Platform::GUID* action, Platform::WINTRUST_DATA& data) : action_(action), data_(data) {}
    ~TrustState() { Close(); }
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

    Platform::LONG Verify()
    {
        data_.dwStateAction = Platform::WTD_STATEACTION_VERIFY;
        data_.hWVTStateData = nullptr;
        open_ = true;
        return Platform::WinVerifyTrust(nullptr, action_, &data_);
    }

    void Close()
    {
        if (!open_) return;
        open_ = false;
        data_.dwStateAction = Platform::WTD_STATEACTION_CLOSE;
        Platform::WinVerifyTrust(reinterpret_cast<Platform::HWND>(static_cast<std::intptr_t>(-1)), action_, &data_);
    }

private:
    Platform::GUID* action_;
    Platform::WINTRUST_DATA& data_;
    bool open_ = false;
};

void HashCertificate(CX::Hash::SHA256Hash& hasher, const Platform::CRYPT_PROVIDER_CERT* cert, ThumbprintList& out)
{
    Thumbprint digest{};
    CX::Status status = hasher.Reset(0);
    if (status.IsOk()) status = hasher.Update(cert->pCert->pbCertEncoded, cert->pCert->cbCertEncoded);
    if (status.IsOk()) status = hasher.Final(digest.data());
    if (status.IsOk()) out.push_back(digest);
}

bool HasEncoding(const Platform::CRYPT_PROVIDER_CERT* cert)
{
    return cert != nullptr && cert->pCert != nullptr && cert->pCert->pbCertEncoded != nullptr;
}

// Every signer's chain, leaf towards root, signer after signer.
void WalkChains(Platform::HANDLE state, ThumbprintList& out)
{
    Platform::CRYPT_PROVIDER_DATA* data = Platform::WTHelperProvDataFromStateData(state);
    if (data == nullptr) return;
    for (Platform::DWORD signerIndex = 0;; ++signerIndex) {
        Platform::CRYPT_PROVIDER_SGNR* signer = Platform::WTHelperGetProvSignerFromChain(data, signerIndex, 0, 0);
        if (signer == nullptr) break;
        CX::Hash::SHA256Hash hasher;
        const Platform::CRYPT_PROVIDER_CERT* leaf = Platform::WTHelperGetProvCertFromChain(signer, 0);
        if (!HasEncoding(leaf)) continue;
        HashCertificate(hasher, leaf, out);
        for (Platform::DWORD certIndex = 1; certIndex < signer->csCertChain; ++certIndex) {
            const Platform::CRYPT_PROVIDER_CERT* cert = Platform::WTHelperGetProvCertFromChain(signer, certIndex);
            if (HasEncoding(cert)) HashCertificate(hasher, cert, out);
        }
    }
}

void CollectResult(Platform::LONG trustResult, Platform::HANDLE state, SignatureResultList* results)
{
    if (results == nullptr) return;
    ThumbprintList thumbprints;
    WalkChains(state, thumbprints);
    if (thumbprints.empty()) return;
    SignatureResult result;
    result.verified = 1;
    result.trustResult = trustResult;
    result.thumbprints = std::move(thumbprints);
    results->push_back(std::move(result));
}

}  // namespace

CertificateVerifier::CertificateVerifier() : catalogProcessor_(std::make_unique<CatalogProcessor>()) {}

CertificateVerifier::~CertificateVerifier() = default;

CX::Status CertificateVerifier::Init(TQ::DBModule* dbModule, const char16_t* catalogsDirectory)
{
    dbModule_ = dbModule;
    return catalogProcessor_->Init(dbModule, catalogsDirectory);
}

bool CertificateVerifier::VerifiesEmbeddedOnly() const { return catalogProcessor_->StoreFailed(); }

CX::Status CertificateVerifier::VerifyFile(const char16_t* path, bool& isSigned, SignatureResultList* results)
{
    HandleGuard file(TQ::FileSystemHelper::Instance().OpenFileForRead(path));

    bool signedLocal = false;
    CX::Status status;
    if (file.Get() == nullptr)
        status.Format(CertStatusCode::OpenFailed, "Open {1} failed with error {2}", path, Platform::GetLastError());
    else
        status = VerifyOpenFile(path, file.Get(), signedLocal, results);

    CX::Log::Logger& logger = CX::Log::Logger::Instance();
    if (status.IsError() && logger.IsEnabled(CX::Log::LevelError))
        EngineLog::Write(CX::Log::LevelError, kChannel, "{1} failed with error code {2}, msg '{3}'", path, status.code,
                         status.message);
    isSigned = signedLocal;
    return status;
}

CX::Status CertificateVerifier::VerifyOpenFile(const char16_t* path, Platform::HANDLE file, bool& isSigned,
                                               SignatureResultList* results)
{
    CX::Log::Logger& logger = CX::Log::Logger::Instance();

    Platform::LARGE_INTEGER size{};
    if (!Platform::GetFileSizeEx(file, &size))
        return CX::Status::FromFormat(CertStatusCode::FileSizeUnreadable, "GetSize {1} failed with error {2}", path,
                                      Platform::GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > kMaxFileSize) return CX::Status::Ok();

    Platform::GUID action = Platform::WINTRUST_ACTION_GENERIC_VERIFY_V2;
    Platform::WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path;
    fileInfo.hFile = file;
    Platform::WINTRUST_SIGNATURE_SETTINGS settings{};
    settings.cbStruct = sizeof(settings);
    settings.dwIndex = 0;
    settings.dwFlags = Platform::WSS_VERIFY_SPECIFIC | Platform::WSS_GET_SECONDARY_SIG_COUNT;
    Platform::WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = Platform::WTD_UI_NONE;
    data.fdwRevocationChecks = Platform::WTD_REVOKE_NONE;
    data.dwUnionChoice = Platform::WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwProvFlags = Platform::WTD_CACHE_ONLY_URL_RETRIEVAL;
    data.pSignatureSettings = &settings;

    // Only the primary signature is verified; the count of nested ones is asked for and not used.
    bool embeddedAccepted;
    {
        TrustState state(&action, data);
        Platform::LONG result = state.Verify();
        embeddedAccepted = result == 0;
        if (embeddedAccepted) isSigned = true;
        if (logger.IsEnabled(CX::Log::LevelInfo))
            EngineLog::Write(CX::Log::LevelInfo, kChannel, "{1:X} EMBEDDED {2}", static_cast<std::int32_t>(result),
                             path);
        if (embeddedAccepted) CollectResult(result, data.hWVTStateData, results);
    }

    // Catalog signatures are not checked after a catalog run the store could not keep (said once by
    // whoever called Init): the embedded answer stands, and a file without one fails with the run's failure.
    if (VerifiesEmbeddedOnly()) return embeddedAccepted ? CX::Status::Ok() : catalogProcessor_->RunFailure();

    std::uint8_t hash[kCatalogHashCapacity] = {};
    Platform::DWORD hashSize = kCatalogHashCapacity;
    if (!Platform::CryptCATAdminCalcHashFromFileHandle(file, &hashSize, hash, 0)) {
        if (embeddedAccepted) return CX::Status::Ok();
        return CX::Status::FromFormat(CertStatusCode::OpenFailed,
                                      "CryptCATAdminCalcHashFromFileHandle for {1} failed with error {2}", path,
                                      Platform::GetLastError());
    }

    // A hash that no stored catalog lists is no failure, nor is a store switched off; a store that
    // cannot answer is, or the file would pass for one no catalog lists.
    CX::WString catalogPath;
    CX::Status status = catalogProcessor_->GetCatalogByHash(hash, hashSize, catalogPath);
    if (status.code == CX::StatusCode::NotFound || status.code == TQ::DBStatusCode::CatalogsDisabled)
        return CX::Status::Ok();
    if (status.IsError()) return status;

    CX::String hexText;
    status = CX::Str::HexBinStr().ToString(hash, hashSize, hexText);
    if (status.IsError()) return status;
    CX::WString memberTag;
    status = CX::Str::Utf8ToWide(hexText.c_str(), memberTag);
    if (status.IsError()) return status;

    Platform::WINTRUST_CATALOG_INFO catalogInfo{};
    catalogInfo.cbStruct = sizeof(catalogInfo);
    catalogInfo.dwCatalogVersion = 0;
    catalogInfo.pcwszCatalogFilePath = catalogPath.c_str();
    catalogInfo.pcwszMemberTag = memberTag.c_str();
    catalogInfo.hMemberFile = file;
    catalogInfo.pbCalculatedFileHash = hash;
    catalogInfo.cbCalculatedFileHash = hashSize;

    // The signature settings keep whatever the embedded check left in them.
    data.cbStruct = sizeof(data);
    data.dwUIChoice = Platform::WTD_UI_NONE;
    data.fdwRevocationChecks = Platform::WTD_REVOKE_NONE;
    data.dwUnionChoice = Platform::WTD_CHOICE_CATALOG;
    data.pCatalog = &catalogInfo;
    data.pwszURLReference = nullptr;
    data.dwProvFlags = Platform::WTD_CACHE_ONLY_URL_RETRIEVAL | Platform::WTD_SAFER_FLAG;

    TrustState state(&action, data);
    Platform::LONG result = state.Verify();
    if (result == 0) isSigned = true;
    if (logger.IsEnabled(CX::Log::LevelInfo))
        EngineLog::Write(CX::Log::LevelInfo, kChannel, "{1:X} CATALOGS {2} : {3}", static_cast<std::int32_t>(result),
                         path, catalogPath);
    if (result == 0) CollectResult(result, data.hWVTStateData, results);
    return CX::Status::Ok();
}
