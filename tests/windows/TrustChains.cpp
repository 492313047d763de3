// The trust provider's accepted chains for each file named on the command line, printed as the
// tool prints them with -d: each accepted signature's SHA-256 thumbprints, leaf first, one per
// line, an empty line between signatures; the embedded signature first, the catalog's second.
// Exit code 0 when a signature was accepted, 255 when none was, 2 on a usage error.
//
//   TrustChains [-c <catalogs_directory>] <file>...
//
// The catalog is found the way the catalog store finds it: the first catalog directly in the
// directory (in name order) that lists the file's catalog hash. The catalog is decoded into its
// full subject list rather than walked in place, which is the one form every system offers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cx/hash/SHA256Hash.h"
#include "platform/Crypt.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Trust.h"

namespace {

using Chain = std::vector<std::string>;
using Bytes = std::vector<Platform::BYTE>;

constexpr int kAccepted = 0;
constexpr int kNoneAccepted = 255;
constexpr int kUsage = 2;

std::string Utf8(const std::u16string& text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int needed =
        Platform::WideCharToMultiByte(Platform::CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0)
        Platform::WideCharToMultiByte(Platform::CP_UTF8, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
    return out;
}

std::string HexUpper(const Platform::BYTE* bytes, std::size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

class Handle {
public:
    explicit Handle(Platform::HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (Valid()) Platform::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return handle_ != nullptr && handle_ != Platform::INVALID_HANDLE_VALUE; }
    Platform::HANDLE Get() const { return handle_; }

private:
    Platform::HANDLE handle_;
};

Platform::HANDLE OpenForRead(const std::u16string& path)
{
    return Platform::CreateFileW(path.c_str(), Platform::GENERIC_READ,
                                 Platform::FILE_SHARE_READ | Platform::FILE_SHARE_WRITE | Platform::FILE_SHARE_DELETE,
                                 nullptr, Platform::OPEN_EXISTING, 0, nullptr);
}

bool ReadAll(const std::u16string& path, Bytes& out)
{
    Handle file(OpenForRead(path));
    Platform::LARGE_INTEGER size{};
    if (!file.Valid() || !Platform::GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    Platform::DWORD read = 0;
    return Platform::ReadFile(file.Get(), out.data(), static_cast<Platform::DWORD>(out.size()), &read, nullptr) &&
           read == out.size();
}

// Every signer's chain in the provider state, as the certificate verifier walks it.
std::vector<Chain> ChainsOf(Platform::HANDLE state)
{
    std::vector<Chain> chains;
    Platform::CRYPT_PROVIDER_DATA* data = Platform::WTHelperProvDataFromStateData(state);
    if (data == nullptr) return chains;
    for (Platform::DWORD signerIndex = 0;; ++signerIndex) {
        Platform::CRYPT_PROVIDER_SGNR* signer = Platform::WTHelperGetProvSignerFromChain(data, signerIndex, 0, 0);
        if (signer == nullptr) break;
        Chain chain;
        for (Platform::DWORD certIndex = 0; certIndex < signer->csCertChain; ++certIndex) {
            const Platform::CRYPT_PROVIDER_CERT* cert = Platform::WTHelperGetProvCertFromChain(signer, certIndex);
            if (cert == nullptr || cert->pCert == nullptr || cert->pCert->pbCertEncoded == nullptr) {
                if (certIndex == 0) break;
                continue;
            }
            CX::Hash::SHA256Hash hasher;
            Platform::BYTE digest[32] = {};
            if (hasher.Update(cert->pCert->pbCertEncoded, cert->pCert->cbCertEncoded).IsError() ||
                hasher.Final(digest).IsError())
                break;
            chain.push_back(HexUpper(digest, sizeof(digest)));
        }
        if (!chain.empty()) chains.push_back(chain);
    }
    return chains;
}

// One verification with provider state, closed whatever its result; the accepted chains or none.
std::vector<Chain> Verify(Platform::WINTRUST_DATA& data, Platform::LONG& result)
{
    Platform::GUID action = Platform::WINTRUST_ACTION_GENERIC_VERIFY_V2;
    data.dwStateAction = Platform::WTD_STATEACTION_VERIFY;
    data.hWVTStateData = nullptr;
    result = Platform::WinVerifyTrust(nullptr, &action, &data);
    std::vector<Chain> chains;
    if (result == 0) chains = ChainsOf(data.hWVTStateData);
    data.dwStateAction = Platform::WTD_STATEACTION_CLOSE;
    Platform::WinVerifyTrust(reinterpret_cast<Platform::HWND>(static_cast<std::intptr_t>(-1)), &action, &data);
    return chains;
}

Platform::WINTRUST_DATA TrustData()
{
    Platform::WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = Platform::WTD_UI_NONE;
    data.fdwRevocationChecks = Platform::WTD_REVOKE_NONE;
    data.dwProvFlags = Platform::WTD_CACHE_ONLY_URL_RETRIEVAL;
    return data;
}

std::vector<Chain> VerifyEmbedded(const std::u16string& path, Platform::HANDLE file, Platform::LONG& result)
{
    Platform::WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    Platform::WINTRUST_SIGNATURE_SETTINGS settings{};
    settings.cbStruct = sizeof(settings);
    settings.dwFlags = Platform::WSS_VERIFY_SPECIFIC | Platform::WSS_GET_SECONDARY_SIG_COUNT;
    Platform::WINTRUST_DATA data = TrustData();
    data.dwUnionChoice = Platform::WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.pSignatureSettings = &settings;
    return Verify(data, result);
}

// A subject identifier is the hash itself or its hexadecimal text in UTF-16, perhaps with a NUL.
bool ListsHash(const Platform::CRYPT_DATA_BLOB& subject, const Bytes& hash)
{
    if (subject.cbData == hash.size()) return std::memcmp(subject.pbData, hash.data(), hash.size()) == 0;
    std::string text;
    for (Platform::DWORD i = 0; i + 1 < subject.cbData && (subject.pbData[i] || subject.pbData[i + 1]); i += 2) {
        if (subject.pbData[i + 1] != 0) return false;
        text.push_back(static_cast<char>(std::toupper(subject.pbData[i])));
    }
    return text == HexUpper(hash.data(), hash.size());
}

bool CatalogLists(const std::u16string& catalog, const Bytes& hash)
{
    Bytes bytes;
    if (!ReadAll(catalog, bytes)) return false;
    const auto* ctl = static_cast<const Platform::CTL_CONTEXT*>(Platform::CertCreateContext(
        Platform::CERT_STORE_CTL_CONTEXT, Platform::X509_ASN_ENCODING | Platform::PKCS_7_ASN_ENCODING, bytes.data(),
        static_cast<Platform::DWORD>(bytes.size()), 0, nullptr));
    if (ctl == nullptr) return false;
    bool listed = false;
    for (Platform::DWORD i = 0; !listed && i < ctl->pCtlInfo->cCTLEntry; ++i)
        listed = ListsHash(ctl->pCtlInfo->rgCTLEntry[i].SubjectIdentifier, hash);
    Platform::CertFreeCTLContext(ctl);
    return listed;
}

std::u16string FindCatalog(const std::u16string& directory, const Bytes& hash)
{
    std::vector<std::u16string> names;
    Platform::WIN32_FIND_DATAW found{};
    Platform::HANDLE search = Platform::FindFirstFileW((directory + u"\\*.cat").c_str(), &found);
    if (search == Platform::INVALID_HANDLE_VALUE) return {};
    do {
        if (!(found.dwFileAttributes & Platform::FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (Platform::FindNextFileW(search, &found));
    Platform::FindClose(search);
    std::sort(names.begin(), names.end());
    for (const std::u16string& name : names)
        if (CatalogLists(directory + u"\\" + name, hash)) return directory + u"\\" + name;
    return {};
}

std::vector<Chain> VerifyCatalogMember(const std::u16string& catalogsDirectory, Platform::HANDLE file,
                                       Platform::LONG& result, std::u16string& catalog)
{
    result = Platform::TRUST_E_NOSIGNATURE;
    Bytes hash(100);
    Platform::DWORD hashSize = static_cast<Platform::DWORD>(hash.size());
    if (catalogsDirectory.empty() || !Platform::CryptCATAdminCalcHashFromFileHandle(file, &hashSize, hash.data(), 0))
        return {};
    hash.resize(hashSize);
    catalog = FindCatalog(catalogsDirectory, hash);
    if (catalog.empty()) return {};
    const std::string tagText = HexUpper(hash.data(), hash.size());
    const std::u16string tag(tagText.begin(), tagText.end());
    Platform::WINTRUST_CATALOG_INFO catalogInfo{};
    catalogInfo.cbStruct = sizeof(catalogInfo);
    catalogInfo.pcwszCatalogFilePath = catalog.c_str();
    catalogInfo.pcwszMemberTag = tag.c_str();
    catalogInfo.hMemberFile = file;
    catalogInfo.pbCalculatedFileHash = hash.data();
    catalogInfo.cbCalculatedFileHash = hashSize;
    Platform::WINTRUST_DATA data = TrustData();
    data.dwUnionChoice = Platform::WTD_CHOICE_CATALOG;
    data.pCatalog = &catalogInfo;
    data.dwProvFlags |= Platform::WTD_SAFER_FLAG;
    return Verify(data, result);
}

int Examine(const std::u16string& catalogsDirectory, const std::u16string& path)
{
    Handle file(OpenForRead(path));
    if (!file.Valid()) {
        std::fprintf(stderr, "%s: open failed with error %lu\n", Utf8(path).c_str(),
                     static_cast<unsigned long>(Platform::GetLastError()));
        return kNoneAccepted;
    }
    Platform::LONG embeddedResult = 0;
    Platform::LONG catalogResult = 0;
    std::u16string catalog;
    std::vector<Chain> chains = VerifyEmbedded(path, file.Get(), embeddedResult);
    for (Chain& chain : VerifyCatalogMember(catalogsDirectory, file.Get(), catalogResult, catalog))
        chains.push_back(std::move(chain));
    std::fprintf(stderr, "%s: embedded %08lX, catalog %s %08lX\n", Utf8(path).c_str(),
                 static_cast<unsigned long>(embeddedResult), catalog.empty() ? "(none)" : Utf8(catalog).c_str(),
                 static_cast<unsigned long>(catalogResult));
    for (std::size_t n = 0; n < chains.size(); ++n) {
        if (n > 0) std::printf("\n");
        for (const std::string& thumbprint : chains[n]) std::printf("%s\n", thumbprint.c_str());
    }
    return chains.empty() ? kNoneAccepted : kAccepted;
}

}  // namespace

int main(int argc, char** argv)
{
    int count = 0;
    Platform::LPWSTR* arguments = Platform::GetProgramArgumentsW(argc, argv, &count);
    if (arguments == nullptr) return kUsage;
    std::vector<std::u16string> args(arguments + 1, arguments + count);
    Platform::LocalFree(arguments);

    std::u16string catalogsDirectory;
    std::vector<std::u16string> files;
    for (std::size_t n = 0; n < args.size(); ++n) {
        if (args[n] == u"-c" && n + 1 < args.size())
            catalogsDirectory = args[++n];
        else
            files.push_back(args[n]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: TrustChains [-c <catalogs_directory>] <file>...\n");
        return kUsage;
    }
    int exitCode = kNoneAccepted;
    for (const std::u16string& file : files)
        if (Examine(catalogsDirectory, file) == kAccepted) exitCode = kAccepted;
    return exitCode;
}
