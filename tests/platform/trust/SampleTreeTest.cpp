#include <gtest/gtest.h>

#include "tests/fixtures/Fixtures.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

// The expectations a sample tree states are what the trust provider answers.
TEST(SampleTree, ExpectationsMatchTheTrustProvider)
{
    Fixtures::TempDir dir;
    const Fixtures::TestPki& pki = Fixtures::SharedTestPki();
    Fixtures::UseAnchors({&pki.root}, dir);
    const Fixtures::SampleTree tree = Fixtures::BuildSampleTree(dir.Path() + "/tree", pki);
    const std::string catalog = tree.catalogsDir + "/sample.cat";
    ASSERT_EQ(tree.files.size(), 8u);
    for (const Fixtures::SampleFile& f : tree.files) {
        TrustTest::FileHandle file(f.path);
        std::vector<std::vector<std::string>> blocks;
        const auto embedded = TrustTest::VerifyEmbedded(file.Get(), Platform::Detail::Utf8ToUtf16(f.path));
        if (embedded.result == 0) blocks.push_back(embedded.chain);
        const auto member = TrustTest::VerifyCatalogMember(file.Get(), catalog);
        if (member.result == 0) blocks.push_back(member.chain);
        EXPECT_EQ(blocks, f.blocks) << f.path;
    }
}

}  // namespace
