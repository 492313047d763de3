#include <gtest/gtest.h>

#include "tests/fixtures/Files.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/fixtures/Signing.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

using namespace Fixtures;
using TrustTest::Thumbprints;
using TrustTest::VerifyEmbedded;

class EmbeddedSignature : public ::testing::Test {
protected:
    void SetUp() override { UseAnchors({&pki.root}, dir); }

    const TestPki& pki = SharedTestPki();
    TempDir dir;
};

TEST_F(EmbeddedSignature, AcceptsSignedImagesWithTheChainInOrder)
{
    struct Case {
        bool pe32Plus;
        Digest digest;
    } cases[] = {{false, Digest::Sha1}, {false, Digest::Sha256}, {true, Digest::Sha384}, {true, Digest::Sha512}};
    for (const Case& c : cases) {
        PeOptions options;
        options.pe32Plus = c.pe32Plus;
        const std::string path = dir.Write("signed.exe", SignPe(BuildPe(options), Signer::FromPki(pki, c.digest)));
        const auto verdict = VerifyEmbedded(path);
        EXPECT_EQ(verdict.result, 0) << c.pe32Plus << " " << static_cast<int>(c.digest);
        EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root}));
    }
}

}  // namespace
