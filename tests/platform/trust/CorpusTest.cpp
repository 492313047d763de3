// Every row of the real-world corpus, through the trust provider, with the corpus's roots as the
// only anchors: the embedded route first, then the catalog route, as the certificate verifier
// runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fixtures/Files.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string catalogsDir;
    std::string file;
    int exit = 0;
    std::string thumbprints;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) out.push_back(part);
    return out;
}

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

// The catalog in dir (not its subfolders) that lists hash, as the catalog store would find it.
std::string FindCatalog(const fs::path& dir, const Fixtures::Bytes& hash)
{
    if (hash.empty()) return {};
    std::vector<fs::path> catalogs;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".cat") catalogs.push_back(entry.path());
    std::sort(catalogs.begin(), catalogs.end());
    for (const fs::path& path : catalogs) {
        const Fixtures::Bytes bytes = Fixtures::ReadFileBytes(path.string());
        const auto* ctl = static_cast<const Platform::CTL_CONTEXT*>(Platform::CertCreateContext(
            Platform::CERT_STORE_CTL_CONTEXT, Platform::X509_ASN_ENCODING | Platform::PKCS_7_ASN_ENCODING, bytes.data(),
            static_cast<Platform::DWORD>(bytes.size()),
            Platform::CERT_CREATE_CONTEXT_NOCOPY_FLAG | Platform::CERT_CREATE_CONTEXT_SORTED_FLAG, nullptr));
        if (!ctl) continue;
        const bool text = std::string(ctl->pCtlInfo->SubjectAlgorithm.pszObjId) == "1.3.6.1.4.1.311.12.1.2";
        bool found = false;
        void* cursor = nullptr;
        Platform::CRYPT_DER_BLOB subject{};
        while (!found && Platform::CertEnumSubjectInSortedCTL(ctl, &cursor, &subject, nullptr)) {
            Fixtures::Bytes member;
            if (text) {
                // UTF-16 hexadecimal text, possibly ending in a NUL.
                std::string hex;
                for (Platform::DWORD i = 0; i + 1 < subject.cbData && subject.pbData[i]; i += 2)
                    hex.push_back(static_cast<char>(subject.pbData[i]));
                found = hex == Fixtures::HexUpper(hash);
            } else {
                found = Fixtures::Bytes(subject.pbData, subject.pbData + subject.cbData) == hash;
            }
        }
        Platform::CertFreeCTLContext(ctl);
        if (found) return path.string();
    }
    return {};
}

TEST(Corpus, EveryRowGivesTheExpectedChains)
{
    const fs::path shared = KESTREL_SHARED_DIR;
    const fs::path corpus = shared / "corpus";
    if (!fs::exists(corpus / "expected.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
    Fixtures::TempDir scratch;
    Fixtures::UseAnchorFile((corpus / "trust" / "roots.pem").string(), scratch);

    std::ifstream tsv(corpus / "expected.tsv");
    std::string line;
    std::getline(tsv, line);  // header
    int rows = 0;
    while (std::getline(tsv, line)) {
        if (line.empty()) continue;
        const auto fields = Split(line, '\t');
        ASSERT_GE(fields.size(), 3u) << line;
        Row row{fields[0], fields[1], std::stoi(fields[2]), fields.size() > 3 ? fields[3] : ""};
        ++rows;

        const fs::path file = corpus / row.file;
        TrustTest::FileHandle handle(file.string());
        ASSERT_TRUE(handle.Get()) << file;
        std::vector<std::string> blocks;
        const auto embedded = TrustTest::VerifyEmbedded(handle.Get(), Platform::Detail::Utf8ToUtf16(file.string()));
        if (embedded.result == 0) blocks.push_back(Join(embedded.chain, ","));
        const std::string catalog = FindCatalog(corpus / row.catalogsDir, TrustTest::CatalogHashOf(handle.Get()));
        Platform::LONG catalogResult = 0;
        if (!catalog.empty()) {
            const auto member = TrustTest::VerifyCatalogMember(handle.Get(), catalog);
            catalogResult = member.result;
            if (member.result == 0) blocks.push_back(Join(member.chain, ","));
        }
        const int exit = blocks.empty() ? 255 : 0;
        EXPECT_EQ(exit, row.exit) << row.file;
        EXPECT_EQ(Join(blocks, "|"), row.thumbprints)
            << row.file << "\n embedded result " << std::hex << embedded.result << ", catalog "
            << (catalog.empty() ? "none" : catalog) << " result " << catalogResult;
    }
    EXPECT_GT(rows, 0);
}

}  // namespace
