#pragma once
// Drives the trust provider the way the certificate verifier does and collects the chain it hands
// out, as SHA-256 thumbprints in uppercase hexadecimal.
#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/Handles.h"
#include "platform/Trust.h"
#include "platform/linux/FileObject.h"
#include "platform/linux/Utf.h"
#include "tests/fixtures/Catalogs.h"
#include "tests/fixtures/TestPki.h"

namespace TrustTest {

struct Verdict {
    Platform::LONG result = 0;
    std::vector<std::string> chain;  // thumbprints, leaf first
    Platform::DWORD secondarySignatures = 0;
};

// A handle to the file open for reading, as the platform's CreateFileW hands out.
inline Platform::HANDLE OpenFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return Platform::Detail::RegisterHandle(
        std::make_shared<Platform::Detail::FileObject>(fd, Platform::Detail::Utf8ToUtf16(path), path, false));
}

class FileHandle {
public:
    explicit FileHandle(const std::string& path) : handle_(OpenFile(path)) {}
    ~FileHandle()
    {
        if (handle_) Platform::CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    Platform::HANDLE Get() const { return handle_; }

private:
    Platform::HANDLE handle_;
};

inline std::vector<std::string> ChainOf(Platform::HANDLE state)
{
    std::vector<std::string> out;
    Platform::CRYPT_PROVIDER_DATA* data = Platform::WTHelperProvDataFromStateData(state);
    for (Platform::DWORD s = 0; data; ++s) {
        Platform::CRYPT_PROVIDER_SGNR* signer = Platform::WTHelperGetProvSignerFromChain(data, s, 0, 0);
        if (!signer) break;
        for (Platform::DWORD i = 0; i < signer->csCertChain; ++i) {
            Platform::CRYPT_PROVIDER_CERT* cert = Platform::WTHelperGetProvCertFromChain(signer, i);
            if (!cert) continue;
            const Fixtures::Bytes der(cert->pCert->pbCertEncoded,
                                      cert->pCert->pbCertEncoded + cert->pCert->cbCertEncoded);
            out.push_back(Fixtures::HexUpper(Fixtures::Sha256(der)));
        }
    }
    return out;
}

// Verifies, collects the chain of an accepted verification and closes the state.
inline Verdict Run(Platform::WINTRUST_DATA& data)
{
    Platform::GUID action = Platform::WINTRUST_ACTION_GENERIC_VERIFY_V2;
    data.dwStateAction = Platform::WTD_STATEACTION_VERIFY;
    Verdict v;
    v.result = Platform::WinVerifyTrust(nullptr, &action, &data);
    if (v.result == 0) v.chain = ChainOf(data.hWVTStateData);
    data.dwStateAction = Platform::WTD_STATEACTION_CLOSE;
    Platform::WinVerifyTrust(reinterpret_cast<Platform::HWND>(-1), &action, &data);
    if (data.pSignatureSettings) v.secondarySignatures = data.pSignatureSettings->cSecondarySigs;
    return v;
}

inline Verdict VerifyEmbedded(Platform::HANDLE file, const std::u16string& path, Platform::DWORD index = 0)
{
    Platform::WINTRUST_FILE_INFO info{sizeof(Platform::WINTRUST_FILE_INFO), path.c_str(), file, nullptr};
    Platform::WINTRUST_SIGNATURE_SETTINGS settings{
        sizeof(Platform::WINTRUST_SIGNATURE_SETTINGS),
        index,
        Platform::WSS_VERIFY_SPECIFIC | Platform::WSS_GET_SECONDARY_SIG_COUNT,
        0,
        0,
        nullptr};
    Platform::WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = Platform::WTD_UI_NONE;
    data.dwUnionChoice = Platform::WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwProvFlags = Platform::WTD_CACHE_ONLY_URL_RETRIEVAL;
    data.pSignatureSettings = &settings;
    return Run(data);
}

inline Verdict VerifyEmbedded(const std::string& path, Platform::DWORD index = 0)
{
    FileHandle file(path);
    return VerifyEmbedded(file.Get(), Platform::Detail::Utf8ToUtf16(path), index);
}

// The catalog hash of an open file, or empty when the call fails.
inline Fixtures::Bytes CatalogHashOf(Platform::HANDLE file)
{
    Platform::BYTE hash[100];
    Platform::DWORD size = sizeof hash;
    if (!Platform::CryptCATAdminCalcHashFromFileHandle(file, &size, hash, 0)) return {};
    return Fixtures::Bytes(hash, hash + size);
}

// Verifies the file as the catalog's member tagged with hash.
inline Verdict VerifyCatalogMemberTagged(Platform::HANDLE file, const std::string& catalogPath, Fixtures::Bytes hash)
{
    const std::string hex = Fixtures::HexUpper(hash);
    const std::u16string tag(hex.begin(), hex.end());
    const std::u16string catalog = Platform::Detail::Utf8ToUtf16(catalogPath);
    Platform::WINTRUST_CATALOG_INFO info{};
    info.cbStruct = sizeof info;
    info.pcwszCatalogFilePath = catalog.c_str();
    info.pcwszMemberTag = tag.c_str();
    info.hMemberFile = file;
    info.pbCalculatedFileHash = hash.data();
    info.cbCalculatedFileHash = static_cast<Platform::DWORD>(hash.size());
    Platform::WINTRUST_SIGNATURE_SETTINGS settings{sizeof settings, 0, 3, 0, 0, nullptr};
    Platform::WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = Platform::WTD_UI_NONE;
    data.dwUnionChoice = Platform::WTD_CHOICE_CATALOG;
    data.pCatalog = &info;
    data.dwProvFlags = Platform::WTD_CACHE_ONLY_URL_RETRIEVAL | Platform::WTD_SAFER_FLAG;
    data.pSignatureSettings = &settings;
    return Run(data);
}

// Verifies the file as the catalog's member tagged with its catalog hash, as the verifier does.
inline Verdict VerifyCatalogMember(Platform::HANDLE file, const std::string& catalogPath)
{
    return VerifyCatalogMemberTagged(file, catalogPath, CatalogHashOf(file));
}

inline Verdict VerifyCatalogMember(const std::string& filePath, const std::string& catalogPath)
{
    FileHandle file(filePath);
    return VerifyCatalogMember(file.Get(), catalogPath);
}

inline std::vector<std::string> Thumbprints(const std::vector<const Fixtures::Identity*>& chain)
{
    std::vector<std::string> out;
    for (const Fixtures::Identity* id : chain) out.push_back(Fixtures::HexUpper(id->Sha256Thumbprint()));
    return out;
}

}  // namespace TrustTest
