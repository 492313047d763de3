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

    const Identity lifetime = MakeLeaf(pki, "Lifetime", Validity::Expired(10, 100), Usage::LifetimeCodeSigning);
    s.signer = &lifetime;
    const std::string ended = dir.Write("lifetime.cat", BuildCatalog({{u"app.exe", pe, Digest::Sha1}}, s));
    EXPECT_EQ(VerifyCatalogMember(dir.Write("app.exe", pe), ended).result, Platform::CERT_E_EXPIRED);
}

TEST_F(CatalogMembership, AcceptsIndefiniteLengthsAroundTheTrustList)
{
    const Bytes catalog = BuildCatalog({{u"app.exe", pe, Digest::Sha256}}, Signer::FromPki(pki, Digest::Sha256));
    const auto verdict =
        VerifyCatalogMember(dir.Write("app.exe", pe), dir.Write("ber.cat", WithIndefiniteOuterLengths(catalog)));
    EXPECT_EQ(verdict.result, 0);
    EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root}));
}

TEST_F(CatalogMembership, MembersWithoutIndirectDataVouchForTheirTag)
{
    const Bytes tampered = [&] {
        Bytes b = pe;
        b[b.size() - 1] ^= 1;
        return b;
    }();
    const CatalogEntry newer{u"app.exe", pe, Digest::Sha256, Digest::Sha256, true};
    const CatalogEntry bareSha256{u"app.exe", pe, Digest::Sha256, Digest::Sha256, false};
    const CatalogEntry bareSha384{u"app.exe", pe, Digest::Sha256, Digest::Sha384, false};
    const CatalogEntry newerInf{u"x.inf", inf, Digest::Sha256, Digest::Sha256, true};
    struct Case {
        const char* name;
        MemberTagFormat format;
        bool compatibility;
        const CatalogEntry* entry;
        Digest lookup;      // the hash of the entry's file the member is asked for by
        const Bytes* file;  // the file presented as that member
        Platform::LONG expected;
    } cases[] = {
        {"SHA-1 compatibility member", MemberTagFormat::RawHash, true, &newer, Digest::Sha1, &pe, 0},
        {"SHA-1 compatibility member, text tags", MemberTagFormat::HexText, true, &newer, Digest::Sha1, &pe, 0},
        {"compatibility member of a flat file", MemberTagFormat::RawHash, true, &newerInf, Digest::Sha1, &inf, 0},
        {"SHA-256 member by its own tag", MemberTagFormat::RawHash, true, &newer, Digest::Sha256, &pe, 0},
        {"no compatibility member", MemberTagFormat::RawHash, false, &newer, Digest::Sha1, &pe,
         Platform::TRUST_E_NOSIGNATURE},
        {"SHA-256 tag, no indirect data", MemberTagFormat::HexText, false, &bareSha256, Digest::Sha256, &pe, 0},
        {"tampered file", MemberTagFormat::RawHash, true, &newer, Digest::Sha1, &tampered,
         Platform::TRUST_E_BAD_DIGEST},
        {"tampered file, text tags", MemberTagFormat::HexText, true, &newer, Digest::Sha1, &tampered,
         Platform::TRUST_E_BAD_DIGEST},
        {"tag of no known length", MemberTagFormat::RawHash, false, &bareSha384, Digest::Sha384, &pe,
         Platform::TRUST_E_NOSIGNATURE},
    };
    for (const Case& c : cases) {
        CatalogOptions options;
        options.format = c.format;
        options.compatibilityMembers = c.compatibility;
        const std::string catalog = dir.Write("newer.cat", BuildCatalog({*c.entry}, Signer::FromPki(pki), options));
        TrustTest::FileHandle file(dir.Write("member", *c.file));
        const auto verdict =
            TrustTest::VerifyCatalogMemberTagged(file.Get(), catalog, SubjectDigest(c.entry->fileBytes, c.lookup));
        EXPECT_EQ(verdict.result, c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root})) << c.name;
        }
    }
}

TEST_F(CatalogMembership, ListsOddSizedUnsignedImagesByTheirPaddedHash)
{
    PeOptions plus;
    plus.pe32Plus = true;
    std::vector<CatalogEntry> members;
    for (const std::size_t extra : {1u, 3u, 7u}) {
        for (const PeOptions& options : {PeOptions{}, plus}) {
            Bytes file = BuildPe(options);
            file.insert(file.end(), extra, 0x5A);
            members.push_back({u"odd" + std::u16string(1, static_cast<char16_t>(u'a' + members.size())), file,
                               members.size() % 2 ? Digest::Sha256 : Digest::Sha1});
        }
    }
    for (MemberTagFormat format : {MemberTagFormat::HexText, MemberTagFormat::RawHash}) {
        CatalogOptions options;
        options.format = format;
        const std::string catalog = dir.Write("odd.cat", BuildCatalog(members, Signer::FromPki(pki), options));
        for (const CatalogEntry& m : members)
            EXPECT_EQ(VerifyCatalogMember(dir.Write("odd.exe", m.fileBytes), catalog).result, 0)
                << m.fileBytes.size() << " bytes, format " << static_cast<int>(format);
    }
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

    // Without a certificate table, an image is hashed as if zero-padded to eight bytes.
    for (const std::size_t extra : {1u, 5u, 8u}) {
        Bytes odd = pe;
        odd.insert(odd.end(), extra, 0x77);
        Bytes padded = odd;
        padded.resize((padded.size() + 7) / 8 * 8, 0);
        TrustTest::FileHandle oddHandle(dir.Write("odd", odd));
        TrustTest::FileHandle paddedHandle(dir.Write("padded", padded));
        EXPECT_EQ(TrustTest::CatalogHashOf(oddHandle.Get()), TrustTest::CatalogHashOf(paddedHandle.Get())) << extra;
        EXPECT_EQ(TrustTest::CatalogHashOf(oddHandle.Get()), CatalogHash(odd)) << extra;
    }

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
