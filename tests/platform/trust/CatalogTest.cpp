#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/linux/trust/CatalogCache.h"
#include "platform/linux/trust/FileDigests.h"
#include "tests/fixtures/Catalogs.h"
#include "tests/fixtures/Files.h"
#include "tests/fixtures/Osslsigncode.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

using namespace Fixtures;
using TrustTest::Thumbprints;
using TrustTest::VerifyCatalogMember;

class CatalogMembership : public ::testing::Test {
protected:
    void SetUp() override { UseAnchors({&pki.root}, dir); }

    const TestPki& pki = SharedTestPki();
    TempDir dir;
    const Bytes pe = BuildPe();
    const Bytes inf = Bytes{'[', 'V', 'e', 'r', 's', 'i', 'o', 'n', ']', '\n'};
};

TEST_F(CatalogMembership, AcceptsMembersOfBothFormats)
{
    PeOptions plus;
    plus.pe32Plus = true;
    const Bytes pe64 = BuildPe(plus);
    for (MemberTagFormat format : {MemberTagFormat::HexText, MemberTagFormat::RawHash}) {
        CatalogOptions options;
        options.format = format;
        options.nulTerminatedTags = format == MemberTagFormat::HexText;
        const std::string catalog = dir.Write("test.cat", BuildCatalog({{u"app.exe", pe, Digest::Sha1},
                                                                        {u"app64.exe", pe64, Digest::Sha256},
                                                                        {u"x.inf", inf, Digest::Sha1}},
                                                                       Signer::FromPki(pki), options));
        for (const Bytes* file : {&pe, &pe64, &inf}) {
            const auto verdict = VerifyCatalogMember(dir.Write("member", *file), catalog);
            EXPECT_EQ(verdict.result, 0) << static_cast<int>(format);
            EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root}));
        }
    }
}

TEST_F(CatalogMembership, RejectsFilesTheCatalogDoesNotVouchFor)
{
    const std::string catalog =
        dir.Write("test.cat", BuildCatalog({{u"app.exe", pe, Digest::Sha1}}, Signer::FromPki(pki)));
    EXPECT_EQ(VerifyCatalogMember(dir.Write("other.inf", inf), catalog).result, Platform::TRUST_E_NOSIGNATURE)
        << "not a member";

    // The member is found by the tag it is asked for, then its own digest must match the file.
    const std::string tampered = dir.Write("tampered.exe", [&] {
        Bytes b = pe;
        b[b.size() - 1] ^= 1;
        return b;
    }());
    TrustTest::FileHandle file(tampered);
    const std::string tag = HexUpper(CatalogHash(pe));
    const std::u16string tag16(tag.begin(), tag.end());
    const std::u16string catalog16 = Platform::Detail::Utf8ToUtf16(catalog);
    Platform::WINTRUST_CATALOG_INFO info{};
    info.cbStruct = sizeof info;
    info.pcwszCatalogFilePath = catalog16.c_str();
    info.pcwszMemberTag = tag16.c_str();
    info.hMemberFile = file.Get();
    Platform::WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUnionChoice = Platform::WTD_CHOICE_CATALOG;
    data.pCatalog = &info;
    EXPECT_EQ(TrustTest::Run(data).result, Platform::TRUST_E_BAD_DIGEST);

    const std::string notCatalog = dir.Write("bad.cat", Bytes(64, 0x30));
    EXPECT_EQ(VerifyCatalogMember(dir.Write("app.exe", pe), notCatalog).result, Platform::TRUST_E_NOSIGNATURE);
    EXPECT_EQ(VerifyCatalogMember(dir.Write("app.exe", pe), dir.Path() + "/missing.cat").result,
              Platform::HRESULT_FROM_WIN32(Platform::ERROR_FILE_NOT_FOUND));
}

TEST_F(CatalogMembership, AppliesTheChainRulesToTheCatalogSigner)
{
    const Identity expired = MakeLeaf(pki, "Expired", Validity::Expired(10, 100));
    Signer s = Signer::FromPki(pki);
    s.signer = &expired;
    const std::string catalog = dir.Write("expired.cat", BuildCatalog({{u"app.exe", pe, Digest::Sha1}}, s));
    EXPECT_EQ(VerifyCatalogMember(dir.Write("app.exe", pe), catalog).result, Platform::CERT_E_EXPIRED);

    s.timestamp = TimestampKind::Pkcs9;
    s.timestampTime = std::time(nullptr) - 50 * 24 * 3600;
    const std::string stamped = dir.Write("stamped.cat", BuildCatalog({{u"app.exe", pe, Digest::Sha1}}, s));
    EXPECT_EQ(VerifyCatalogMember(dir.Write("app.exe", pe), stamped).result, 0);
}

TEST_F(CatalogMembership, AcceptsCatalogsSignedByAnIndependentSigner)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    const Bytes ours = BuildCatalog({{u"app.exe", pe, Digest::Sha256}}, Signer::FromPki(pki));
    const Bytes resigned = SignWithOsslsigncode(ours, "test.cat", pki, {Digest::Sha256, true, 0}, dir);
    ASSERT_FALSE(resigned.empty());
    const auto verdict = VerifyCatalogMember(dir.Write("app.exe", pe), dir.Write("ossl.cat", resigned));
    EXPECT_EQ(verdict.result, 0);
    EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root}));
}

TEST_F(CatalogMembership, VerifiesACatalogOncePerIdentity)
{
    std::vector<CatalogEntry> members;
    std::vector<Bytes> files;
    for (std::uint32_t i = 0; i < 20; ++i) {
        PeOptions options;
        options.seed = i + 100;
        files.push_back(BuildPe(options));
        members.push_back({u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i)), files.back(), Digest::Sha256});
    }
    const std::string catalog = dir.Write("many.cat", BuildCatalog(members, Signer::FromPki(pki)));
    auto& cache = Platform::Detail::CatalogCache::Instance();
    const auto before = cache.Loads();
    for (const Bytes& f : files) EXPECT_EQ(VerifyCatalogMember(dir.Write("member.exe", f), catalog).result, 0);
    EXPECT_EQ(cache.Loads(), before + 1);

    // Rewritten in place, the catalog is a new identity and is read again.
    dir.Write("many.cat", BuildCatalog({{u"app.exe", pe, Digest::Sha1}}, Signer::FromPki(pki)));
    EXPECT_EQ(VerifyCatalogMember(dir.Write("member.exe", files[0]), catalog).result, Platform::TRUST_E_NOSIGNATURE);
    EXPECT_EQ(VerifyCatalogMember(dir.Write("member.exe", pe), catalog).result, 0);
    EXPECT_EQ(cache.Loads(), before + 2);
}

TEST(CatalogHash, IsTheImageDigestOfPeFilesAndTheFileDigestOtherwise)
{
    TempDir dir;
    const Bytes pe = BuildPe();
    const Bytes signedPe = SignPe(pe, Signer::FromPki(SharedTestPki()));
    const Bytes text{'a', 'b', 'c'};
    for (const Bytes* file : {&pe, &signedPe, &text}) {
        TrustTest::FileHandle handle(dir.Write("f", *file));
        EXPECT_EQ(TrustTest::CatalogHashOf(handle.Get()), CatalogHash(*file));
    }
    EXPECT_EQ(CatalogHash(signedPe), CatalogHash(StripSignature(pe))) << "the signature is outside the digest";

    TrustTest::FileHandle handle(dir.Write("f", text));
    Platform::BYTE hash[20];
    Platform::DWORD size = 19;
    EXPECT_FALSE(Platform::CryptCATAdminCalcHashFromFileHandle(handle.Get(), &size, hash, 0));
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 20u);
    size = 20;
    EXPECT_FALSE(Platform::CryptCATAdminCalcHashFromFileHandle(nullptr, &size, hash, 0));
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_HANDLE);

    // A PE image whose certificate table runs past its end has no image digest to list.
    Bytes broken = signedPe;
    broken.resize(broken.size() - 64);
    TrustTest::FileHandle brokenHandle(dir.Write("broken", broken));
    EXPECT_TRUE(TrustTest::CatalogHashOf(brokenHandle.Get()).empty());
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_BAD_FORMAT);
}

TEST(FileDigestSharing, OneOpenFileIsReadAndHashedOncePerAlgorithm)
{
    TempDir dir;
    const TestPki& pki = SharedTestPki();
    UseAnchors({&pki.root}, dir);
    const Bytes pe = SignPe(BuildPe(), Signer::FromPki(pki, Digest::Sha256));
    const std::string catalog =
        dir.Write("c.cat", BuildCatalog({{u"app.exe", pe, Digest::Sha1}}, Signer::FromPki(pki)));
    const std::string path = dir.Write("app.exe", pe);
    TrustTest::FileHandle file(path);

    // The verifier's sequence: embedded check (SHA-256), catalog hash (SHA-1), member check (SHA-1).
    EXPECT_EQ(TrustTest::VerifyEmbedded(file.Get(), Platform::Detail::Utf8ToUtf16(path)).result, 0);
    EXPECT_EQ(VerifyCatalogMember(file.Get(), catalog).result, 0);
    Platform::DWORD error = 0;
    auto digests = Platform::Detail::FileDigests::ForHandle(file.Get(), &error);
    ASSERT_TRUE(digests);
    EXPECT_EQ(digests->Computations(), 2u);
}

}  // namespace
