#include <gtest/gtest.h>

#include <ctime>

#include "platform/linux/trust/FileDigests.h"
#include "tests/fixtures/Files.h"
#include "tests/fixtures/Osslsigncode.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/fixtures/Signing.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

using namespace Fixtures;
using TrustTest::Thumbprints;
using TrustTest::VerifyEmbedded;

constexpr std::time_t kDay = 24 * 60 * 60;

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

PkiOptions Named(const char* prefix)
{
    PkiOptions options;
    options.namePrefix = prefix;
    return options;
}

class EmbeddedSignature : public ::testing::Test {
protected:
    void SetUp() override { UseAnchors({&pki.root}, dir); }

    Platform::LONG ResultOf(const Bytes& file) { return VerifyEmbedded(dir.Write("subject.exe", file)).result; }

    const TestPki& pki = SharedTestPki();
    TempDir dir;
};

TEST_F(EmbeddedSignature, AcceptsSignedImagesWithTheChainInOrder)
{
    struct Case {
        bool pe32Plus;
        Digest digest;
        TimestampKind timestamp;
    } cases[] = {{false, Digest::Sha1, TimestampKind::None},
                 {false, Digest::Sha256, TimestampKind::Pkcs9},
                 {true, Digest::Sha384, TimestampKind::Rfc3161},
                 {true, Digest::Sha512, TimestampKind::None}};
    for (const Case& c : cases) {
        PeOptions options;
        options.pe32Plus = c.pe32Plus;
        const auto verdict = VerifyEmbedded(
            dir.Write("signed.exe", SignPe(BuildPe(options), Signer::FromPki(pki, c.digest, c.timestamp))));
        EXPECT_EQ(verdict.result, 0) << c.pe32Plus << " " << static_cast<int>(c.digest);
        EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root}));
    }
}

TEST_F(EmbeddedSignature, AcceptsLegacyAndEllipticCurveKeys)
{
    PkiOptions legacy = Named("Legacy");
    legacy.keyKind = KeyKind::Rsa1024;
    legacy.certificateDigest = "SHA1";
    PkiOptions elliptic = Named("Elliptic");
    elliptic.keyKind = KeyKind::EcP256;
    struct Case {
        PkiOptions options;
        Digest digest;
    } cases[] = {{legacy, Digest::Sha1}, {elliptic, Digest::Sha256}};
    for (const Case& c : cases) {
        const TestPki other = MakeTestPki(c.options);
        UseAnchors({&other.root}, dir);
        const auto verdict = VerifyEmbedded(
            dir.Write("signed.exe", SignPe(BuildPe(), Signer::FromPki(other, c.digest, TimestampKind::Pkcs9))));
        EXPECT_EQ(verdict.result, 0) << c.options.namePrefix;
        EXPECT_EQ(verdict.chain, Thumbprints({&other.leaf, &other.intermediate, &other.root})) << c.options.namePrefix;
    }
}

TEST_F(EmbeddedSignature, RejectsTamperedOrMalformedImages)
{
    const Bytes good = SignPe(BuildPe(), Signer::FromPki(pki));
    const auto layout = LayoutOf(good);
    const std::uint32_t tableOffset = static_cast<std::uint32_t>(StripSignature(good).size());
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        Platform::LONG expected;
    } cases[] = {
        {"flipped byte in a section",
         [&] {
             Bytes b = good;
             b[layout.firstSectionOffset + 5] ^= 1;
             return b;
         },
         Platform::TRUST_E_BAD_DIGEST},
        {"byte appended after the table",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         },
         Platform::TRUST_E_BAD_DIGEST},
        {"checksum changed (not covered)",
         [&] {
             Bytes b = good;
             b[layout.optionalHeaderOffset + 64] ^= 0xFF;
             return b;
         },
         0},
        {"unsigned image", [&] { return BuildPe(); }, Platform::TRUST_E_NOSIGNATURE},
        {"truncated certificate table",
         [&] {
             Bytes b = good;
             b.resize(b.size() - 100);
             return b;
         },
         Platform::TRUST_E_NOSIGNATURE},
        {"oversized certificate table",
         [&] {
             Bytes b = good;
             Put32(b, layout.securityDirectoryOffset + 4, 0x10000000);
             return b;
         },
         Platform::TRUST_E_NOSIGNATURE},
        {"entry longer than its table",
         [&] {
             Bytes b = good;
             Put32(b, tableOffset, 0x7FFFFFFF);
             return b;
         },
         Platform::TRUST_E_NOSIGNATURE},
        {"garbage instead of PKCS #7", [&] { return AttachCertificateTable(BuildPe(), {Bytes(300, 0x5A)}); },
         Platform::TRUST_E_NOSIGNATURE},
        {"not a PE image",
         [&] {
             return Bytes{'h', 'e', 'l', 'l', 'o'};
         },
         Platform::TRUST_E_SUBJECT_FORM_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultOf(c.make()), c.expected) << c.name;
}

TEST_F(EmbeddedSignature, ReportsChainFailures)
{
    const TestPki other = MakeTestPki(Named("Stranger"));
    Signer withRoot = Signer::FromPki(other);
    withRoot.extraCertificates.push_back(&other.root);
    const Identity serverLeaf = MakeLeaf(pki, "Server", Validity::AroundNow(10, 100), Usage::ServerAuth);
    const Identity unrestrictedLeaf = MakeLeaf(pki, "Any Use", Validity::AroundNow(10, 100), Usage::Unrestricted);
    Signer server = Signer::FromPki(pki);
    server.signer = &serverLeaf;
    Signer unrestricted = Signer::FromPki(pki);
    unrestricted.signer = &unrestrictedLeaf;

    EXPECT_EQ(ResultOf(SignPe(BuildPe(), Signer::FromPki(other))), Platform::CERT_E_CHAINING) << "root unknown";
    EXPECT_EQ(ResultOf(SignPe(BuildPe(), withRoot)), Platform::CERT_E_UNTRUSTEDROOT) << "root carried but not trusted";
    EXPECT_EQ(ResultOf(SignPe(BuildPe(), server)), Platform::CERT_E_WRONG_USAGE);
    EXPECT_EQ(ResultOf(SignPe(BuildPe(), unrestricted)), 0) << "no extended key usage allows code signing";
}

TEST_F(EmbeddedSignature, ExpiredSignerNeedsAValidTimestamp)
{
    const Identity expired = MakeLeaf(pki, "Expired", Validity::Expired(10, 100));
    const std::time_t duringValidity = std::time(nullptr) - 50 * kDay;
    const std::time_t afterExpiry = std::time(nullptr) - 5 * kDay;
    struct Case {
        const char* name;
        TimestampKind kind;
        std::time_t when;
        Platform::LONG expected;
    } cases[] = {
        {"no timestamp", TimestampKind::None, 0, Platform::CERT_E_EXPIRED},
        {"countersignature while valid", TimestampKind::Pkcs9, duringValidity, 0},
        {"RFC 3161 token while valid", TimestampKind::Rfc3161, duringValidity, 0},
        {"timestamp after expiry", TimestampKind::Rfc3161, afterExpiry, Platform::CERT_E_EXPIRED},
    };
    for (const Case& c : cases) {
        Signer s = Signer::FromPki(pki, Digest::Sha256, c.kind);
        s.signer = &expired;
        s.timestampTime = c.when;
        EXPECT_EQ(ResultOf(SignPe(BuildPe(), s)), c.expected) << c.name;
    }
}

TEST_F(EmbeddedSignature, LifetimeSigningIsCheckedNowWhateverTheTimestampSays)
{
    const Identity ended = MakeLeaf(pki, "Lifetime Ended", Validity::Expired(10, 100), Usage::LifetimeCodeSigning);
    const Identity current =
        MakeLeaf(pki, "Lifetime Current", Validity::AroundNow(100, 100), Usage::LifetimeCodeSigning);
    const std::time_t duringValidity = std::time(nullptr) - 50 * kDay;
    struct Case {
        const char* name;
        const Identity* leaf;
        TimestampKind kind;
        Platform::LONG expected;
    } cases[] = {
        {"expired, countersigned while valid", &ended, TimestampKind::Pkcs9, Platform::CERT_E_EXPIRED},
        {"expired, RFC 3161 token while valid", &ended, TimestampKind::Rfc3161, Platform::CERT_E_EXPIRED},
        {"valid now, timestamped", &current, TimestampKind::Rfc3161, 0},
        {"valid now, no timestamp", &current, TimestampKind::None, 0},
    };
    for (const Case& c : cases) {
        Signer s = Signer::FromPki(pki, Digest::Sha256, c.kind);
        s.signer = c.leaf;
        s.timestampTime = duringValidity;
        EXPECT_EQ(ResultOf(SignPe(BuildPe(), s)), c.expected) << c.name;
    }
}

TEST_F(EmbeddedSignature, ATimestampThatDoesNotVerifyFailsTheSignature)
{
    // The signer is valid now: only the timestamp is wrong, and it is not ignored.
    const TestPki other = MakeTestPki(Named("Stranger"));
    struct Case {
        const char* name;
        TimestampKind kind;
        TimestampFault fault;
        const Identity* authority;
    } cases[] = {
        {"countersignature with a bad signature", TimestampKind::Pkcs9, TimestampFault::BadSignature, &pki.tsa},
        {"countersignature over another value", TimestampKind::Pkcs9, TimestampFault::WrongImprint, &pki.tsa},
        {"token with a bad signature", TimestampKind::Rfc3161, TimestampFault::BadSignature, &pki.tsa},
        {"token over another value", TimestampKind::Rfc3161, TimestampFault::WrongImprint, &pki.tsa},
        {"token by an authority that does not chain to an anchor", TimestampKind::Rfc3161, TimestampFault::None,
         &other.tsa},
        {"countersignature by a code-signing certificate", TimestampKind::Pkcs9, TimestampFault::None, &pki.leaf},
    };
    for (const Case& c : cases) {
        Signer s = Signer::FromPki(pki, Digest::Sha256, c.kind);
        s.timestampFault = c.fault;
        s.timestampAuthority = c.authority;
        EXPECT_EQ(ResultOf(SignPe(BuildPe(), s)), Platform::TRUST_E_TIME_STAMP) << c.name;
    }
}

TEST_F(EmbeddedSignature, EveryAuthorityOfAChainMustAllowItsUsage)
{
    auto authority = [&](const char* name, const char* usages) {
        return MakeCertificate({name, Usage::CertificateAuthority, Validity::AroundNow(100, 1000), KeyKind::Rsa2048,
                                &pki.root, "SHA256", usages});
    };
    const Identity servers = authority("Servers Only", "serverAuth");
    const Identity signing = authority("Code Signing Only", "codeSigning");
    const Identity both = authority("Code Signing And Time Stamping", "codeSigning,timeStamping");
    const Identity any = authority("Any Usage", "anyExtendedKeyUsage");
    auto leafUnder = [](const Identity& issuer, Usage usage) {
        return MakeCertificate(
            {issuer.commonName + " Leaf", usage, Validity::AroundNow(10, 100), KeyKind::Rsa2048, &issuer});
    };
    struct Case {
        const Identity* signerAuthority;
        const Identity* timestampAuthority;  // issues the time-stamping certificate; none: no timestamp
        Platform::LONG expected;
    } cases[] = {
        {&servers, nullptr, Platform::CERT_E_WRONG_USAGE},
        {&signing, nullptr, 0},
        {&any, nullptr, 0},
        {&signing, &signing, Platform::TRUST_E_TIME_STAMP},
        {&signing, &both, 0},
        {&both, &servers, Platform::TRUST_E_TIME_STAMP},
    };
    for (const Case& c : cases) {
        const Identity leaf = leafUnder(*c.signerAuthority, Usage::CodeSigning);
        Signer s = Signer::FromPki(pki);
        s.signer = &leaf;
        s.extraCertificates = {c.signerAuthority};
        std::optional<Identity> tsa;
        if (c.timestampAuthority) {
            tsa = leafUnder(*c.timestampAuthority, Usage::TimeStamping);
            s.timestamp = TimestampKind::Pkcs9;
            s.timestampAuthority = &*tsa;
            s.extraCertificates.push_back(c.timestampAuthority);
        }
        const auto verdict = VerifyEmbedded(dir.Write("restricted.exe", SignPe(BuildPe(), s)));
        const std::string name = c.signerAuthority->commonName + " / " +
                                 (c.timestampAuthority ? c.timestampAuthority->commonName : "no timestamp");
        EXPECT_EQ(verdict.result, c.expected) << name;
        if (c.expected == 0) {
            EXPECT_EQ(verdict.chain, Thumbprints({&leaf, c.signerAuthority, &pki.root})) << name;
        }
    }
}

TEST_F(EmbeddedSignature, AcceptsIndefiniteLengthsInTheOuterLayersOnly)
{
    const Bytes image = BuildPe();
    const Signer signer = Signer::FromPki(pki, Digest::Sha256, TimestampKind::Rfc3161);
    const Bytes message = SignContent("1.3.6.1.4.1.311.2.1.4",
                                      PeIndirectData(ImageDigest(image, Digest::Sha256), Digest::Sha256), signer);
    const Bytes outer = WithIndefiniteOuterLengths(message);
    const auto verdict = VerifyEmbedded(dir.Write("ber.exe", AttachCertificateTable(image, {outer})));
    EXPECT_EQ(verdict.result, 0);
    EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root}));

    // The same message with an indefinite length one layer further in, where DER is required.
    auto deeper = [&](std::size_t signedDataField) {
        const std::vector<Bytes> info = Der::ElementsOf(message);
        std::vector<Bytes> signedData = Der::ElementsOf(Der::ElementsOf(info[1])[0]);
        std::vector<Bytes> inside = Der::ElementsOf(signedData[signedDataField]);
        inside.back() = Der::Indefinite(inside.back());
        Bytes content;
        for (const Bytes& b : inside) content.insert(content.end(), b.begin(), b.end());
        signedData[signedDataField] = Der::Tlv(signedData[signedDataField][0], content);
        return WithIndefiniteOuterLengths(Der::Sequence({info[0], Der::Explicit(0, Der::SequenceOf(signedData))}));
    };
    EXPECT_EQ(ResultOf(AttachCertificateTable(image, {deeper(3)})), Platform::TRUST_E_NOSIGNATURE) << "a certificate";
    EXPECT_EQ(ResultOf(AttachCertificateTable(image, {deeper(4)})), Platform::TRUST_E_NOSIGNATURE) << "the signer";
}

TEST_F(EmbeddedSignature, AcceptsSignaturesOfAnIndependentSigner)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    const Identity expired = MakeLeaf(pki, "Expired", Validity::Expired(10, 100));
    TestPki expiredPki = pki;
    expiredPki.leaf = expired;
    PeOptions plus;
    plus.pe32Plus = true;
    struct Case {
        const char* name;
        const TestPki* signer;
        PeOptions pe;
        OsslsigncodeOptions options;
        Platform::LONG expected;
    } cases[] = {
        {"SHA-1, PE32", &pki, PeOptions{}, {Digest::Sha1, false, 0}, 0},
        {"SHA-256, PE32+, timestamped", &pki, plus, {Digest::Sha256, true, 0}, 0},
        {"expired, timestamped while valid",
         &expiredPki,
         PeOptions{},
         {Digest::Sha256, true, std::time(nullptr) - 50 * kDay},
         0},
        {"expired, no timestamp", &expiredPki, PeOptions{}, {Digest::Sha256, false, 0}, Platform::CERT_E_EXPIRED},
    };
    for (const Case& c : cases) {
        const Bytes signedPe = SignWithOsslsigncode(BuildPe(c.pe), "app.exe", *c.signer, c.options, dir);
        ASSERT_FALSE(signedPe.empty()) << c.name;
        const auto verdict = VerifyEmbedded(dir.Write("ossl.exe", signedPe));
        EXPECT_EQ(verdict.result, c.expected) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(verdict.chain.size(), 3u) << c.name;
        }
    }
}

TEST_F(EmbeddedSignature, CountsAndVerifiesNestedSignatures)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    const TestPki other = MakeTestPki(Named("Second"));
    const Bytes first = SignWithOsslsigncode(BuildPe(), "app.exe", pki, {Digest::Sha1, false, 0}, dir);
    ASSERT_FALSE(first.empty());
    // osslsigncode -nest is not exposed by the fixture; a nested signature is an unsigned
    // attribute of the primary one, so signing again with it appends one.
    const std::string in = dir.Write("first.exe", first);
    const std::string certs = dir.WriteText("second.pem", other.leaf.Pem() + other.intermediate.Pem());
    const std::string key = dir.WriteText("second-key.pem", other.leaf.PrivateKeyPem());
    const std::string out = dir.Path() + "/nested.exe";
    const std::string command = std::string(OSSLSIGNCODE_EXECUTABLE) + " sign -nest -h sha256 -certs " + certs +
                                " -key " + key + " -in " + in + " -out " + out + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    UseAnchors({&pki.root, &other.root}, dir);
    const auto primary = VerifyEmbedded(out, 0);
    EXPECT_EQ(primary.result, 0);
    EXPECT_EQ(primary.secondarySignatures, 1u);
    EXPECT_EQ(primary.chain.front(), Thumbprints({&pki.leaf}).front());
    const auto nested = VerifyEmbedded(out, 1);
    EXPECT_EQ(nested.result, 0);
    EXPECT_EQ(nested.chain, Thumbprints({&other.leaf, &other.intermediate, &other.root}));
    EXPECT_EQ(VerifyEmbedded(out, 2).result, Platform::TRUST_E_NOSIGNATURE);
}

TEST_F(EmbeddedSignature, HandsOutChainsUntilTheCloseCall)
{
    Signer stamped = Signer::FromPki(pki, Digest::Sha256, TimestampKind::Rfc3161);
    stamped.timestampTime = std::time(nullptr) - 10 * kDay;
    const std::string path = dir.Write("signed.exe", SignPe(BuildPe(), stamped));
    TrustTest::FileHandle file(path);
    const std::u16string path16 = Platform::Detail::Utf8ToUtf16(path);
    Platform::WINTRUST_FILE_INFO info{sizeof info, path16.c_str(), file.Get(), nullptr};
    Platform::WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUnionChoice = Platform::WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = Platform::WTD_STATEACTION_VERIFY;
    Platform::GUID action = Platform::WINTRUST_ACTION_GENERIC_VERIFY_V2;
    ASSERT_EQ(Platform::WinVerifyTrust(nullptr, &action, &data), 0);
    const Platform::HANDLE state = data.hWVTStateData;
    Platform::CRYPT_PROVIDER_DATA* provider = Platform::WTHelperProvDataFromStateData(state);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(Platform::WTHelperGetProvSignerFromChain(provider, 1, 0, 0), nullptr);
    Platform::CRYPT_PROVIDER_SGNR* signer = Platform::WTHelperGetProvSignerFromChain(provider, 0, 0, 0);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(Platform::WTHelperGetProvCertFromChain(signer, signer->csCertChain), nullptr);
    // The chain was checked at the timestamp's time; the authority's chain is the counter-signer's.
    const std::uint64_t ticks =
        (std::uint64_t{signer->sftVerifyAsOf.dwHighDateTime} << 32) | signer->sftVerifyAsOf.dwLowDateTime;
    EXPECT_EQ(ticks, (static_cast<std::uint64_t>(stamped.timestampTime) + 11644473600ull) * 10000000ull);
    Platform::CRYPT_PROVIDER_SGNR* counter = Platform::WTHelperGetProvSignerFromChain(provider, 0, 1, 0);
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->csCertChain, 2u);
    const Platform::CERT_CONTEXT* tsa = Platform::WTHelperGetProvCertFromChain(counter, 0)->pCert;
    EXPECT_EQ(Bytes(tsa->pbCertEncoded, tsa->pbCertEncoded + tsa->cbCertEncoded), pki.tsa.der);
    EXPECT_TRUE(Platform::WTHelperGetProvCertFromChain(counter, 1)->fTrustedRoot);
    EXPECT_EQ(Platform::WTHelperGetProvSignerFromChain(provider, 0, 1, 1), nullptr);

    data.dwStateAction = Platform::WTD_STATEACTION_CLOSE;
    EXPECT_EQ(Platform::WinVerifyTrust(reinterpret_cast<Platform::HWND>(-1), &action, &data), 0);
    EXPECT_EQ(data.hWVTStateData, nullptr);
    EXPECT_EQ(Platform::WTHelperProvDataFromStateData(state), nullptr);

    // A stale state value naming another object (here the open file) is not closed through it.
    data.hWVTStateData = file.Get();
    EXPECT_EQ(Platform::WinVerifyTrust(reinterpret_cast<Platform::HWND>(-1), &action, &data), 0);
    EXPECT_EQ(TrustTest::CatalogHashOf(file.Get()).size(), 20u) << "the file handle is still open";

    Platform::GUID other = action;
    other.Data1 ^= 1;
    data.dwStateAction = Platform::WTD_STATEACTION_VERIFY;
    EXPECT_EQ(Platform::WinVerifyTrust(nullptr, &other, &data), Platform::TRUST_E_PROVIDER_UNKNOWN);
}

}  // namespace
