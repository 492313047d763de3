// The verifier in process: which routes it tries, what it logs, and what it hands back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cx/str/HexBinStr.h"
#include "engine/cert/CertificateVerifier.h"
#include "tests/engine/cert/CertEngineTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Hex(const ThumbprintList& thumbprints)
{
    std::vector<std::string> out;
    for (const Thumbprint& t : thumbprints) {
        CX::String text;
        EXPECT_TRUE(CX::Str::HexBinStr().ToString(t.data(), static_cast<std::uint32_t>(t.size()), text).IsOk());
        out.emplace_back(text.c_str());
    }
    return out;
}

class CertificateVerifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pki_ = &Fixtures::SharedTestPki();
        Fixtures::UseAnchors({&pki_->root}, dir_);
        const Fixtures::SampleTreeOptions options{
            .embeddedOnly = 1, .catalogOnly = 0, .both = 1, .flatCatalogOnly = 0, .unsignedFiles = 1};
        tree_ = Fixtures::BuildSampleTree(dir_.Path() + "/samples", *pki_, options);
        module_ = std::make_unique<CatalogOnlyModule>(dir_.Path());
        ASSERT_TRUE(module_->InitStatus().IsOk());
        ASSERT_TRUE(verifier_.Init(module_->Get(), Wide(tree_.catalogsDir).c_str()).IsOk());
    }

    const Fixtures::TestPki* pki_ = nullptr;
    Fixtures::TempDir dir_;
    Fixtures::SampleTree tree_;
    std::unique_ptr<CatalogOnlyModule> module_;
    CertificateVerifier verifier_;
};

TEST_F(CertificateVerifierTest, EachAcceptedRouteYieldsOneResultAndOneLogLine)
{
    CapturedLog log;
    for (const Fixtures::SampleFile& file : tree_.files) {
        SCOPED_TRACE(file.path);
        SignatureResultList results;
        results.push_back({});  // entries already in the list are kept
        bool isSigned = true;
        CX::Status status = verifier_.VerifyFile(Wide(file.path).c_str(), isSigned, &results);
        ASSERT_TRUE(status.IsOk()) << status.message;
        EXPECT_EQ(isSigned, !file.blocks.empty());
        ASSERT_EQ(results.size(), file.blocks.size() + 1);
        for (std::size_t i = 0; i < file.blocks.size(); ++i) {
            EXPECT_EQ(results[i + 1].verified, 1);
            EXPECT_EQ(results[i + 1].trustResult, 0);
            EXPECT_EQ(Hex(results[i + 1].thumbprints), file.blocks[i]);
        }
    }

    // The embedded route is always tried; the catalog route only for a hash the store knows.
    const std::string catalog = tree_.catalogsDir + "/sample.cat";
    const std::vector<std::string> expected = {
        "00000000 EMBEDDED " + tree_.files[0].path,
        "00000000 EMBEDDED " + tree_.files[1].path,
        "00000000 CATALOGS " + tree_.files[1].path + " : " + catalog,
        "800B0100 EMBEDDED " + tree_.files[2].path,
    };
    EXPECT_EQ(log.Messages("CertVer"), expected);
}

TEST_F(CertificateVerifierTest, OversizedFileIsNotExaminedAndFailuresAreLogged)
{
    const std::string large = dir_.Path() + "/large.bin";
    std::ofstream(large).close();
    fs::resize_file(large, 0x10000000ULL + 1);
    const std::string missing = dir_.Path() + "/missing.exe";

    CapturedLog log;
    bool isSigned = true;
    SignatureResultList results;
    EXPECT_TRUE(verifier_.VerifyFile(Wide(large).c_str(), isSigned, &results).IsOk());
    EXPECT_FALSE(isSigned);
    EXPECT_TRUE(results.empty());

    isSigned = true;
    CX::Status status = verifier_.VerifyFile(Wide(missing).c_str(), isSigned, nullptr);
    EXPECT_EQ(status.code, 13u);
    EXPECT_STREQ(status.message, ("Open " + missing + " failed with error 2").c_str());
    EXPECT_FALSE(isSigned);

    // Nothing was asked of the trust provider for the large file; the failure is logged.
    EXPECT_EQ(log.Messages("CertVer"), std::vector<std::string>{missing + " failed with error code 13, msg 'Open " +
                                                                missing + " failed with error 2'"});
}

// As on a current system: catalogs of the newer format, whose files are found by SHA-1 through
// compatibility members without indirect data, and unsigned images of any size.
TEST(CertificateVerifierCatalogs, FindsFilesThroughCompatibilityMembersAndPaddedHashes)
{
    Fixtures::TempDir dir;
    const Fixtures::TestPki& pki = Fixtures::SharedTestPki();
    Fixtures::UseAnchors({&pki.root}, dir);
    const Fixtures::Bytes embedded = Fixtures::SignPe(Fixtures::BuildPe(), Fixtures::Signer::FromPki(pki));
    Fixtures::PeOptions other;
    other.seed = 7;
    Fixtures::Bytes odd = Fixtures::BuildPe(other);
    odd.insert(odd.end(), 5, 0xC3);
    using Fixtures::Digest;
    Fixtures::CatalogOptions options;
    options.format = Fixtures::MemberTagFormat::RawHash;
    options.compatibilityMembers = true;
    dir.Write("catalogs/system.cat", Fixtures::BuildCatalog({{u"a.exe", embedded, Digest::Sha256, Digest::Sha256},
                                                             {u"b.exe", odd, Digest::Sha256, Digest::Sha256}},
                                                            Fixtures::Signer::FromPki(pki), options));
    CatalogOnlyModule module(dir.Path());
    ASSERT_TRUE(module.InitStatus().IsOk());
    CertificateVerifier verifier;
    ASSERT_TRUE(verifier.Init(module.Get(), Wide(dir.Path() + "/catalogs").c_str()).IsOk());

    struct Case {
        const char* name;
        const Fixtures::Bytes* file;
        std::size_t signatures;
    } cases[] = {{"embedded and catalog", &embedded, 2}, {"odd-sized, catalog only", &odd, 1}};
    for (const Case& c : cases) {
        bool isSigned = false;
        SignatureResultList results;
        const std::string path = dir.Write(std::string("files/") + c.name, *c.file);
        ASSERT_TRUE(verifier.VerifyFile(Wide(path).c_str(), isSigned, &results).IsOk()) << c.name;
        EXPECT_TRUE(isSigned) << c.name;
        EXPECT_EQ(results.size(), c.signatures) << c.name;
    }
}

}  // namespace
