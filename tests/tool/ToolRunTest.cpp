// The tool run from the outside: exit codes and output of single-file mode, start-up failures,
// and the catalog store carried from one run to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/Cabinets.h"
#include "tests/fixtures/Installers.h"
#include "tests/fixtures/Osslsigncode.h"
#include "tests/tool/ToolSandbox.h"

namespace {

namespace fs = std::filesystem;

class ToolRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pki_ = &Fixtures::SharedTestPki();
        // A second leaf under the same intermediate, so that a file's two routes tell apart.
        otherLeaf_ = new Fixtures::Identity(
            Fixtures::MakeLeaf(*pki_, "Kestrel Test Other Signer", Fixtures::Validity::AroundNow(30, 3650)));
    }
    static void TearDownTestSuite()
    {
        delete otherLeaf_;
        otherLeaf_ = nullptr;
    }

    void SetUp() override { sandbox_.TrustOnly({&pki_->root}); }

    std::vector<std::string> ChainOf(const Fixtures::Identity& leaf) const
    {
        return {Fixtures::HexUpper(leaf.Sha256Thumbprint()), Fixtures::HexUpper(pki_->intermediate.Sha256Thumbprint()),
                Fixtures::HexUpper(pki_->root.Sha256Thumbprint())};
    }

    static const Fixtures::TestPki* pki_;
    static const Fixtures::Identity* otherLeaf_;
    ToolSandbox sandbox_;
};

const Fixtures::TestPki* ToolRunTest::pki_ = nullptr;
const Fixtures::Identity* ToolRunTest::otherLeaf_ = nullptr;

TEST_F(ToolRunTest, SingleFilePrintsEveryAcceptedSignatureInOrder)
{
    const Fixtures::SampleTreeOptions options{
        .embeddedOnly = 1, .catalogOnly = 1, .both = 0, .flatCatalogOnly = 1, .unsignedFiles = 1};
    Fixtures::SampleTree tree = Fixtures::BuildSampleTree(sandbox_.Root() + "/samples", *pki_, options);

    // Embedded signature by one leaf, catalog entry signed by another: the embedded block comes first.
    Fixtures::Signer embeddedSigner = Fixtures::Signer::FromPki(*pki_);
    embeddedSigner.signer = otherLeaf_;
    Fixtures::PeOptions peOptions;
    peOptions.seed = 77;
    Fixtures::Bytes both = Fixtures::SignPe(Fixtures::BuildPe(peOptions), embeddedSigner);
    const std::string bothPath = sandbox_.Dir().Write("both/both.sys", both);
    sandbox_.Dir().Write("both-catalogs/both.cat",
                         Fixtures::BuildCatalog({{u"both.sys", both}}, Fixtures::Signer::FromPki(*pki_)));

    struct Case {
        std::string file;
        std::string catalogs;
        std::vector<std::vector<std::string>> blocks;
    };
    std::vector<Case> cases;
    for (const Fixtures::SampleFile& file : tree.files) cases.push_back({file.path, tree.catalogsDir, file.blocks});
    cases.push_back({bothPath, sandbox_.Root() + "/both-catalogs", {ChainOf(*otherLeaf_), ChainOf(pki_->leaf)}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int expectedExit = c.blocks.empty() ? 255 : 0;
        Fixtures::ProcessResult detail = sandbox_.Run({"-d", "-c", c.catalogs, c.file});
        EXPECT_EQ(detail.exitCode, expectedExit);
        EXPECT_EQ(detail.output, DetailText(c.blocks));
        Fixtures::ProcessResult brief = sandbox_.Run({"-c", c.catalogs, c.file});
        EXPECT_EQ(brief.exitCode, expectedExit);
        EXPECT_EQ(brief.output, FirstThumbprints(c.blocks));
    }
}

// Each signed format carries its own signature and is found in a catalog by the hash the
// platform computes for it: embedded block first (one leaf), catalog block second (another).
TEST_F(ToolRunTest, SignedFormatsAreVerifiedEmbeddedAndThroughTheirCatalog)
{
    if (!Fixtures::OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    const Fixtures::TempDir& dir = sandbox_.Dir();
    const Fixtures::Bytes text{'G', 'e', 't', '-', 'D', 'a', 't', 'e', '\r', '\n'};
    Fixtures::InstallerLayout layout;
    layout.streams = {{u"Payload", Fixtures::Bytes(5000, 0x42)}};
    const std::vector<std::pair<std::string, Fixtures::Bytes>> unsignedFiles{
        {"setup.ps1", text},
        {"data.cab", Fixtures::BuildCabinet("a.txt", text)},
        {"setup.msi", Fixtures::BuildInstaller(layout)}};
    Fixtures::Signer catalogSigner = Fixtures::Signer::FromPki(*pki_);
    catalogSigner.signer = otherLeaf_;
    for (const auto& [name, bytes] : unsignedFiles) {
        SCOPED_TRACE(name);
        const Fixtures::Bytes signedFile = Fixtures::SignWithOsslsigncode(bytes, name, *pki_, {}, dir);
        ASSERT_FALSE(signedFile.empty());
        const std::string path = dir.Write("formats/" + name, signedFile);
        const std::string catalogs = dir.MakeDirectory("catalogs-" + name);
        dir.Write("catalogs-" + name + "/list.cat", Fixtures::BuildCatalog({{u"f", signedFile}}, catalogSigner));
        const Fixtures::ProcessResult result = sandbox_.Run({"-d", "-c", catalogs, path});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, DetailText({ChainOf(pki_->leaf), ChainOf(*otherLeaf_)}));
    }
    const std::string given = dir.Write("given/vendor.cat", Fixtures::BuildCatalog({}, catalogSigner));
    const Fixtures::ProcessResult result = sandbox_.Run({"-d", "-c", dir.MakeDirectory("none"), given});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, DetailText({ChainOf(*otherLeaf_)}));
}

TEST_F(ToolRunTest, FailuresPrintTheirStatusAndExitCode)
{
    const std::string missing = sandbox_.Root() + "/missing.exe";
    const std::string directory = sandbox_.Dir().MakeDirectory("a-directory");
    const std::string catalogs = sandbox_.Dir().MakeDirectory("catalogs");

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"-c", catalogs, missing}, 255, "Error 13 Open " + missing + " failed with error 2\n"},
        // A directory cannot be opened as a file.
        {{"-c", catalogs, directory}, 255, "Error 13 Open " + directory + " failed with error 5\n"},
        // A relative catalogs directory has no drive.
        {{"-c", "relative/catalogs", missing},
         23,
         "CertificateVerifier error 23 Failed to get drive from 'relative/catalogs'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Fixtures::ProcessResult result = sandbox_.Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST_F(ToolRunTest, UnusableDatabaseStopsStartUp)
{
    // Something that is not a database where the catalog database belongs.
    fs::create_directory(sandbox_.Database());
    Fixtures::ProcessResult result = sandbox_.Run({sandbox_.Root() + "/any.exe"});
    EXPECT_EQ(result.exitCode, 13);
    EXPECT_EQ(result.output.rfind("Init DB error 13 Failed to create db " + sandbox_.Database() + " with error ", 0),
              0u)
        << result.output;
}

TEST_F(ToolRunTest, FileAboveTheSizeLimitIsUnsignedWithoutError)
{
    const std::string large = sandbox_.Root() + "/large.exe";
    std::ofstream(large).close();
    fs::resize_file(large, 0x10000000ULL + 1);  // sparse: no disk space used
    Fixtures::ProcessResult result = sandbox_.Run({"-c", sandbox_.Dir().MakeDirectory("catalogs"), large});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output, "");
}

TEST_F(ToolRunTest, CatalogStoreReadsOnlyNewOrChangedCatalogs)
{
    const std::string catalogs = sandbox_.Dir().MakeDirectory("catalog-set");
    const std::vector<std::string> paths = Fixtures::WriteCatalogSet(catalogs, 4, 3, *pki_);
    const std::string probe = sandbox_.Root() + "/none.exe";

    sandbox_.Run({"-c", catalogs, probe});
    const std::vector<std::string> first = StoredCatalogs(sandbox_.Database());
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(StoredHashCount(sandbox_.Database()), 12);

    // Unchanged catalogs keep their rows: none was deleted and inserted again, so none was read.
    sandbox_.Run({"-c", catalogs, probe});
    EXPECT_EQ(StoredCatalogs(sandbox_.Database()), first);

    // Rewriting one catalog gives it a new identity: exactly its row is replaced.
    const Fixtures::Bytes bytes = Fixtures::ReadFileBytes(paths[1]);
    fs::remove(paths[1]);
    sandbox_.Dir().Write(fs::relative(paths[1], sandbox_.Root()).string(), bytes);
    sandbox_.Run({"-c", catalogs, probe});
    std::vector<std::string> third = StoredCatalogs(sandbox_.Database());
    ASSERT_EQ(third.size(), 4u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i == 1)
            EXPECT_NE(third[i], first[i]);
        else
            EXPECT_EQ(third[i], first[i]);
    }
    EXPECT_EQ(StoredHashCount(sandbox_.Database()), 12);

    // A vanished catalog is dropped; the hashes it listed stay in the store.
    fs::remove(paths[2]);
    sandbox_.Run({"-c", catalogs, probe});
    std::vector<std::string> fourth = StoredCatalogs(sandbox_.Database());
    EXPECT_EQ(fourth, (std::vector<std::string>{third[0], third[1], third[3]}));
    EXPECT_EQ(StoredHashCount(sandbox_.Database()), 12);
}

TEST_F(ToolRunTest, WithoutCatalogsDirectoryTheSystemCatalogRootIsRead)
{
    const Fixtures::SampleTreeOptions options{
        .embeddedOnly = 0, .catalogOnly = 1, .both = 0, .flatCatalogOnly = 0, .unsignedFiles = 0};
    Fixtures::SampleTree tree = Fixtures::BuildSampleTree(sandbox_.Root() + "/samples", *pki_, options);
    const Fixtures::SampleFile& member = tree.files.at(0);
    const Fixtures::Bytes catalog = Fixtures::ReadFileBytes(tree.catalogsDir + "/sample.cat");

    // Only the GUID-named folders of the catalog root beside the executable count.
    sandbox_.Dir().Write("bin/CatRoot/sample.cat", catalog);
    Fixtures::ProcessResult outside = sandbox_.Run({member.path});
    EXPECT_EQ(outside.exitCode, 255);

    sandbox_.Dir().Write("bin/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}/sample.cat", catalog);
    Fixtures::ProcessResult inside = sandbox_.Run({"-d", member.path});
    EXPECT_EQ(inside.exitCode, 0);
    EXPECT_EQ(inside.output, DetailText(member.blocks));
}

}  // namespace
