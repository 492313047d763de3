// The path and certificate modules as a host sees them: found by name, answering for real volumes
// and real signed files.
#include <gtest/gtest.h>

#include "cx/StatusCode.h"
#include "engine/db/DBModule.h"
#include "engine/modules/CertificateModule.h"
#include "engine/modules/PathModule.h"
#include "engine/support/PathText.h"
#include "platform/Volumes.h"
#include "tests/engine/db/TestHost.h"
#include "tests/fixtures/Fixtures.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(PathModuleTest, VolumeGuidGivesTheMountPointOfItsFileSystem)
{
    Fixtures::TempDir dir;
    const std::u16string path = Wide(dir.Path() + "/");
    char16_t mountPoint[4096];
    ASSERT_TRUE(Platform::GetVolumePathNameW(path.c_str(), mountPoint, 4096));
    char16_t volumeName[50];
    ASSERT_TRUE(Platform::GetVolumeNameForVolumeMountPointW(mountPoint, volumeName, 50));
    CX::WString guid;
    ASSERT_TRUE(PathText::ExtractGuid(volumeName, guid).IsOk());

    TestHost::Engine engine;
    TQ::PathModule module;
    engine.AddModule(&module);
    ASSERT_EQ(engine.GetModule("TQ.PAT"), &module);
    ASSERT_TRUE(module.Init(&engine).IsOk());

    CX::WString designator;
    ASSERT_TRUE(module.GetVolumeDesignatorFromVolumeGUID(guid.c_str(), designator).IsOk());
    EXPECT_EQ(std::u16string(designator.begin(), designator.end()), std::u16string(mountPoint));

    // The comparison is exact, and an unknown volume is no failure text.
    CX::WString upper = guid;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - 32);
    for (const CX::WString& unknown : {CX::WString(u"{00000000-0000-0000-0000-000000000000}"), upper}) {
        if (unknown == guid) continue;
        CX::Status status = module.GetVolumeDesignatorFromVolumeGUID(unknown.c_str(), designator);
        EXPECT_EQ(status.code, CX::StatusCode::NotFound);
        EXPECT_STREQ(status.message, "");
    }
    EXPECT_TRUE(module.Uninit(1).IsOk());
    EXPECT_EQ(module.GetVolumeDesignatorFromVolumeGUID(guid.c_str(), designator).code, CX::StatusCode::NotFound);
}

TEST(CertificateModuleTest, VerifiesAsTheToolDoesThroughTheEnginesCatalogStore)
{
    const Fixtures::TestPki& pki = Fixtures::SharedTestPki();
    Fixtures::TempDir dir;
    Fixtures::UseAnchors({&pki.root}, dir);
    const Fixtures::SampleTreeOptions options{
        .embeddedOnly = 1, .catalogOnly = 1, .both = 1, .flatCatalogOnly = 0, .unsignedFiles = 1};
    const Fixtures::SampleTree tree = Fixtures::BuildSampleTree(dir.Path() + "/samples", pki, options);

    TestHost::Engine engine;
    TQ::DBModule database(TQ::DBModule::Options{dir.Path(), {}});
    TQ::CertificateModule certificates(Wide(tree.catalogsDir).c_str());
    engine.AddModule(&database);
    engine.AddModule(&certificates);

    bool isSigned = true;
    EXPECT_EQ(certificates.VerifyFile(Wide(tree.files[0].path).c_str(), isSigned, nullptr).code,
              CX::StatusCode::NotInitialized);
    EXPECT_FALSE(isSigned);

    ASSERT_TRUE(database.Init(&engine).IsOk());
    ASSERT_TRUE(certificates.Init(&engine).IsOk());
    for (const Fixtures::SampleFile& file : tree.files) {
        SCOPED_TRACE(file.path);
        SignatureResultList results;
        ASSERT_TRUE(certificates.VerifyFile(Wide(file.path).c_str(), isSigned, &results).IsOk());
        EXPECT_EQ(isSigned, !file.blocks.empty());
        ASSERT_EQ(results.size(), file.blocks.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            std::vector<std::string> hex;
            for (const Thumbprint& t : results[i].thumbprints) {
                static const char kDigits[] = "0123456789ABCDEF";
                std::string text;
                for (std::uint8_t b : t) text += {kDigits[b >> 4], kDigits[b & 15]};
                hex.push_back(text);
            }
            EXPECT_EQ(hex, file.blocks[i]);
        }
    }
    EXPECT_TRUE(certificates.Uninit(1).IsOk());
    EXPECT_TRUE(database.Uninit(1).IsOk());

    // Without the database module there is no catalog store to verify against.
    TestHost::Engine bare;
    TQ::CertificateModule orphan;
    CX::Status status = orphan.Init(&bare);
    EXPECT_EQ(status.code, CX::StatusCode::NotFound);
    EXPECT_STREQ(status.message, "Module TQ.DB not found");
}

}  // namespace
