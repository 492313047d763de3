// What the trust provider keeps for the process: certificates decoded once by their exact bytes,
// issuer signatures verified once for the same certificates, and anchors found where OpenSSL's default locations keep
// them, decoded when first asked for.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>

#include "platform/Trust.h"
#include "platform/linux/trust/TrustStore.h"
#include "tests/fixtures/Files.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/fixtures/Signing.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

using namespace Fixtures;
using TrustTest::Thumbprints;
using TrustTest::VerifyEmbedded;

// The same certificate issued again with the same issuer and serial number, differing only in
// its validity: a cache keyed by issuer and serial would take one for the other.
Identity Reissued(const Identity& original, const Identity& issuer)
{
    Identity twin = original;
    twin.cert = Certificate(X509_dup(original.cert.get()), X509_free);
    EXPECT_TRUE(twin.cert && ASN1_TIME_adj(X509_getm_notAfter(twin.cert.get()), std::time(nullptr), 400, 0));
    EXPECT_GT(X509_sign(twin.cert.get(), issuer.key.get(), EVP_sha256()), 0);
    unsigned char* der = nullptr;
    const int length = i2d_X509(twin.cert.get(), &der);
    twin.der.assign(der, der + length);
    OPENSSL_free(der);
    return twin;
}

std::string HashedName(const Identity& anchor)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0",
                  X509_NAME_hash_ex(X509_get_subject_name(anchor.cert.get()), nullptr, nullptr, nullptr));
    return name;
}

class TrustCaches : public ::testing::Test {
protected:
    void SetUp() override { UseAnchors({&pki.root}, dir); }
    void TearDown() override { UseAnchors({&pki.root}, dir); }

    const TestPki& pki = SharedTestPki();
    TempDir dir;
};

TEST_F(TrustCaches, CertificatesWithTheSameIssuerAndSerialKeepTheirOwnThumbprints)
{
    const Identity twin = Reissued(pki.leaf, pki.intermediate);
    ASSERT_EQ(ASN1_INTEGER_cmp(X509_get0_serialNumber(twin.cert.get()), X509_get0_serialNumber(pki.leaf.cert.get())),
              0);
    ASSERT_NE(twin.der, pki.leaf.der);

    Signer original = Signer::FromPki(pki);
    Signer reissued = original;
    reissued.signer = &twin;
    // Back and forth, so that each is verified while the other is already known.
    for (int round = 0; round < 2; ++round) {
        const auto first = VerifyEmbedded(dir.Write("original.exe", SignPe(BuildPe(), original)));
        const auto second = VerifyEmbedded(dir.Write("reissued.exe", SignPe(BuildPe(), reissued)));
        EXPECT_EQ(first.result, 0);
        EXPECT_EQ(second.result, 0);
        EXPECT_EQ(first.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root}));
        EXPECT_EQ(second.chain, Thumbprints({&twin, &pki.intermediate, &pki.root}));
    }
}

TEST_F(TrustCaches, AVerifiedSignatureVouchesOnlyForTheCertificatesItWasVerifiedOn)
{
    // The intermediate with one bit of its signature changed: same name, same key, same serial.
    Identity forged = pki.intermediate;
    forged.der.back() ^= 0x01;
    const unsigned char* p = forged.der.data();
    forged.cert = Certificate(d2i_X509(nullptr, &p, static_cast<long>(forged.der.size())), X509_free);
    ASSERT_TRUE(forged.cert);
    Signer genuine = Signer::FromPki(pki);
    Signer withForged = genuine;
    withForged.extraCertificates = {&forged};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(VerifyEmbedded(dir.Write("genuine.exe", SignPe(BuildPe(), genuine))).result, 0);
        EXPECT_EQ(VerifyEmbedded(dir.Write("forged.exe", SignPe(BuildPe(), withForged))).result,
                  Platform::TRUST_E_CERT_SIGNATURE);
    }
}

TEST_F(TrustCaches, AnchorsAreFoundInTheBundleOrAsHashedFilesOfTheDirectory)
{
    const std::string signedFile = dir.Write("signed.exe", SignPe(BuildPe(), Signer::FromPki(pki)));
    const TestPki other = MakeTestPki({.namePrefix = "Kestrel Other"});
    struct Case {
        const char* what;
        std::vector<const Identity*> bundle;
        std::vector<const Identity*> directory;
        bool accepted;
    } cases[] = {
        {"only in the directory", {}, {&pki.root}, true},
        {"among other anchors of the bundle", {&other.root, &other.intermediate, &pki.root}, {&other.root}, true},
        {"in neither", {&other.root}, {&other.root}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = dir.MakeDirectory("anchors" + std::to_string(++n));
        for (const Identity* anchor : c.directory) std::ofstream(folder + "/" + HashedName(*anchor)) << anchor->Pem();
        const std::string bundle = folder + "/bundle.pem";
        WritePemBundle(bundle, c.bundle);
        setenv("SSL_CERT_FILE", bundle.c_str(), 1);
        setenv("SSL_CERT_DIR", folder.c_str(), 1);
        Platform::Detail::TrustStore::Instance().Reload();

        const auto verdict = VerifyEmbedded(signedFile);
        if (c.accepted) {
            EXPECT_EQ(verdict.result, 0) << c.what;
            EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root})) << c.what;
        } else {
            EXPECT_NE(verdict.result, 0) << c.what;
        }
    }
}

}  // namespace
