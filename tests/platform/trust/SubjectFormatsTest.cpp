// Signed files other than PE images, through the same trust provider calls: catalogs given as the
// file, scripts and (below) cabinets and installer packages; each signed by a signer we did not
// write, tampered after signing, and listed in a catalog by the hash the platform computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/linux/trust/IndirectData.h"
#include "platform/linux/trust/SignedData.h"
#include "tests/fixtures/Cabinets.h"
#include "tests/fixtures/Files.h"
#include "tests/fixtures/Installers.h"
#include "tests/fixtures/Osslsigncode.h"
#include "tests/fixtures/PeBuilder.h"
#include "tests/fixtures/Signing.h"
#include "tests/platform/trust/TrustCalls.h"

namespace {

using namespace Fixtures;
using TrustTest::Thumbprints;
using TrustTest::VerifyEmbedded;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Utf16Text(std::string_view ascii)
{
    Bytes out{0xFF, 0xFE};
    for (char c : ascii) out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
    return out;
}

// A change inside the signed content that keeps the file's layout.
Bytes Tampered(Bytes file, std::size_t at)
{
    file.at(at) ^= 0x01;
    return file;
}

class SubjectFormats : public ::testing::Test {
protected:
    void SetUp() override { UseAnchors({&pki.root}, dir); }

    const TestPki& pki = SharedTestPki();
    TempDir dir;
};

struct ScriptCase {
    const char* name;
    Bytes text;
};

std::vector<ScriptCase> Scripts()
{
    return {
        {"script.ps1", Text("Write-Host 'hello'\r\nexit 0\r\n")},
        {"module.psm1", Text("function Get-Answer { 42 }\n")},
        {"data.psd1", Text("@{ ModuleVersion = '1.0' }\r\n")},
        {"wide.ps1", Utf16Text("Write-Output 'wide'\r\n")},
        {"types.ps1xml", Text("<?xml version=\"1.0\"?>\r\n<Types></Types>\r\n")},
        {"console.psc1", Text("<?xml version=\"1.0\"?>\r\n<PSConsoleFile/>\r\n")},
        {"cmdlets.cdxml", Text("<?xml version=\"1.0\"?>\r\n<PowerShellMetadata/>\r\n")},
        {"schema.mof", Text("class Sample { string Name; };\r\n")},
    };
}

TEST_F(SubjectFormats, ScriptsSignedByOsslsigncodeVerifyAndFailOnceTampered)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    for (const ScriptCase& c : Scripts()) {
        for (const Digest digest : {Digest::Sha1, Digest::Sha256}) {
            const Bytes signedScript = SignWithOsslsigncode(c.text, c.name, pki, {digest, false, 0}, dir);
            ASSERT_FALSE(signedScript.empty()) << c.name;
            const auto verdict = VerifyEmbedded(dir.Write(std::string("signed/") + c.name, signedScript));
            EXPECT_EQ(verdict.result, 0) << c.name;
            EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root})) << c.name;

            const Bytes changed = Tampered(signedScript, c.text.size() - 3);
            EXPECT_EQ(VerifyEmbedded(dir.Write(std::string("tampered/") + c.name, changed)).result,
                      Platform::TRUST_E_BAD_DIGEST)
                << c.name;
        }
    }
}

TEST_F(SubjectFormats, ScriptSignatureBlocksThatDoNotHoldAreRejected)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    const Bytes script = Text("Get-Date\r\n");
    const Bytes signedScript = SignWithOsslsigncode(script, "s.ps1", pki, {}, dir);
    ASSERT_FALSE(signedScript.empty());
    const std::string text(signedScript.begin(), signedScript.end());
    const std::size_t firstLine = text.find("# MII");
    ASSERT_NE(firstLine, std::string::npos);

    Bytes appended = signedScript;
    const Bytes extra = Text("Remove-Item C:\\ -Recurse\r\n");
    appended.insert(appended.end(), extra.begin(), extra.end());
    Bytes broken = signedScript;
    broken[firstLine + 5] = '!';  // not base64
    Bytes noFooter(signedScript.begin(), signedScript.begin() + static_cast<std::ptrdiff_t>(text.find("# SIG # End")));

    struct Case {
        const char* what;
        std::string name;
        Bytes bytes;
        Platform::LONG expected;
    } cases[] = {
        {"text after the block", "s.ps1", appended, Platform::TRUST_E_BAD_DIGEST},
        {"a line that is not base64", "s.ps1", broken, Platform::TRUST_E_NOSIGNATURE},
        {"no end line", "s.ps1", noFooter, Platform::TRUST_E_NOSIGNATURE},
        {"unsigned", "s.ps1", script, Platform::TRUST_E_NOSIGNATURE},
        {"not a script's extension", "s.txt", signedScript, Platform::TRUST_E_SUBJECT_FORM_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(VerifyEmbedded(dir.Write(c.name, c.bytes)).result, c.expected) << c.what;
}

TEST_F(SubjectFormats, CatalogsGivenAsTheFileVerifyTheirOwnSignature)
{
    const Bytes member = Text("listed file\r\n");
    const Bytes ours = BuildCatalog({{u"a.txt", member}}, Signer::FromPki(pki, Digest::Sha256, TimestampKind::Rfc3161));
    std::vector<std::pair<std::string, Bytes>> catalogs{{"own signer", ours}};
    if (OsslsigncodeAvailable()) {
        const Bytes resigned = SignWithOsslsigncode(ours, "list.cat", pki, {Digest::Sha1, true, 0}, dir);
        ASSERT_FALSE(resigned.empty());
        catalogs.emplace_back("osslsigncode", resigned);
    }
    for (const auto& [signer, catalog] : catalogs) {
        const auto verdict = VerifyEmbedded(dir.Write("given.cat", catalog));
        EXPECT_EQ(verdict.result, 0) << signer;
        EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root})) << signer;

        // The member's hash sits inside the signed trust list.
        const std::string bytes(catalog.begin(), catalog.end());
        const std::string tag = HexUpper(CatalogHash(member));
        const std::u16string wideTag(tag.begin(), tag.end());
        const std::string tagBytes(reinterpret_cast<const char*>(wideTag.data()), 2 * wideTag.size());
        const std::size_t at = bytes.find(tagBytes);
        ASSERT_NE(at, std::string::npos) << signer;
        EXPECT_NE(VerifyEmbedded(dir.Write("changed.cat", Tampered(catalog, at))).result, 0) << signer;
    }
}

std::uint32_t Le32(const Bytes& b, std::size_t at)
{
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

// The digest a cabinet's signature names, as its signer computed it.
Bytes SignedCabinetDigest(const Bytes& cabinet)
{
    const std::uint32_t at = Le32(cabinet, 44);
    const Bytes blob(cabinet.begin() + at, cabinet.begin() + at + Le32(cabinet, 48));
    const auto message = Platform::Detail::ParseSignedData(blob);
    if (!message || !message->content) return {};
    const auto indirect = Platform::Detail::ParseIndirectData(message->content->content);
    return indirect ? Bytes(indirect->digest.begin(), indirect->digest.end()) : Bytes{};
}

TEST_F(SubjectFormats, CabinetsSignedByOsslsigncodeVerifyAndFailOnceTampered)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    Bytes payload(100000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes cabinet = BuildCabinet("payload.bin", payload);
    struct Case {
        const char* what;
        OsslsigncodeOptions options;
    } cases[] = {{"SHA-1", {Digest::Sha1, false, 0}}, {"SHA-256, timestamped", {Digest::Sha256, true, 0}}};
    for (const Case& c : cases) {
        const Bytes signedCab = SignWithOsslsigncode(cabinet, "package.cab", pki, c.options, dir);
        ASSERT_FALSE(signedCab.empty()) << c.what;
        const auto verdict = VerifyEmbedded(dir.Write("signed.cab", signedCab));
        EXPECT_EQ(verdict.result, 0) << c.what;
        EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root})) << c.what;

        Bytes appended = signedCab;
        appended.insert(appended.end(), 8, 0);
        Bytes misplaced = signedCab;
        misplaced[44] ^= 0x08;  // the signature's offset
        const struct {
            const char* what;
            Bytes bytes;
            Platform::LONG expected;
        } faults[] = {
            {"a data byte", Tampered(signedCab, signedCab.size() / 2), Platform::TRUST_E_BAD_DIGEST},
            {"the file count", Tampered(signedCab, 28), Platform::TRUST_E_BAD_DIGEST},
            {"bytes after the signature", appended, Platform::TRUST_E_BAD_DIGEST},
            {"the signature's offset", misplaced, Platform::TRUST_E_NOSIGNATURE},
        };
        for (const auto& f : faults)
            EXPECT_EQ(VerifyEmbedded(dir.Write("tampered.cab", f.bytes)).result, f.expected)
                << c.what << ": " << f.what;
    }
    EXPECT_EQ(VerifyEmbedded(dir.Write("unsigned.cab", cabinet)).result, Platform::TRUST_E_NOSIGNATURE);
}

// A cabinet is listed by the digest its signature signs (the signer's own figure shows it), an
// unsigned one by the same rule; the flat hash of its bytes is not it.
TEST_F(SubjectFormats, CabinetsAreListedByTheirSignedContentDigest)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    const Bytes cabinet = BuildCabinet("a.txt", Text("cabinet member\r\n"));
    const Bytes signedCab = SignWithOsslsigncode(cabinet, "c.cab", pki, {Digest::Sha1, false, 0}, dir);
    ASSERT_FALSE(signedCab.empty());
    for (const Bytes* file : {&cabinet, &signedCab}) {
        TrustTest::FileHandle handle(dir.Write("listed.cab", *file));
        const Bytes hash = TrustTest::CatalogHashOf(handle.Get());
        EXPECT_EQ(hash, CabinetDigest(*file, Digest::Sha1));
        EXPECT_NE(hash, DigestOf(Digest::Sha1, *file));
        const std::string catalog =
            dir.Write("cab.cat", BuildCatalog({{u"c.cab", *file, Digest::Sha256, Digest::Sha1}}, Signer::FromPki(pki)));
        EXPECT_EQ(TrustTest::VerifyCatalogMember(handle.Get(), catalog).result, 0);
    }
    EXPECT_EQ(TrustTest::CatalogHashOf(TrustTest::FileHandle(dir.Write("again.cab", signedCab)).Get()),
              SignedCabinetDigest(signedCab));
}

Bytes Marked(const std::string& marker, std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
    std::copy(marker.begin(), marker.end(), out.begin() + static_cast<std::ptrdiff_t>(size / 2));
    return out;
}

std::size_t Find(const Bytes& haystack, const Bytes& needle)
{
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    return it == haystack.end() ? std::string::npos : static_cast<std::size_t>(it - haystack.begin());
}

std::vector<std::pair<std::string, InstallerLayout>> Installers()
{
    InstallerLayout flat;
    flat.streams = {{u"Tables", Marked("TABLES-MARK", 5000)}, {u"Payload", Marked("PAYLOAD-MARK", 20000)}};
    InstallerLayout nested = flat;
    nested.storageName = u"Binary";
    nested.storageStreams = {{u"Icon", Marked("ICON-MARK", 4096)}};
    InstallerLayout large = nested;
    large.largeSectors = true;
    return {{"streams at the root", flat}, {"with a storage", nested}, {"4 KB sectors", large}};
}

TEST_F(SubjectFormats, InstallersSignedByOsslsigncodeVerifyAndFailOnceTampered)
{
    if (!OsslsigncodeAvailable()) GTEST_SKIP() << "osslsigncode is not installed";
    struct Signing {
        const char* what;
        OsslsigncodeOptions options;
    } signings[] = {{"SHA-1", {Digest::Sha1, false, 0, false}},
                    {"SHA-256, timestamped", {Digest::Sha256, true, 0, false}},
                    {"SHA-256 with metadata", {Digest::Sha256, false, 0, true}}};
    for (const auto& [layoutName, layout] : Installers()) {
        const Bytes installer = BuildInstaller(layout);
        EXPECT_EQ(VerifyEmbedded(dir.Write("unsigned.msi", installer)).result, Platform::TRUST_E_NOSIGNATURE);
        for (const Signing& s : signings) {
            // osslsigncode 2.9 writes a directory its own reader refuses when a storage sits
            // beside a signature that needs whole sectors.
            if (s.options.timestamp && !layout.storageName.empty()) continue;
            const std::string what = layoutName + ", " + s.what;
            const Bytes signedMsi = SignWithOsslsigncode(installer, "setup.msi", pki, s.options, dir);
            ASSERT_FALSE(signedMsi.empty()) << what;
            const auto verdict = VerifyEmbedded(dir.Write("signed.msi", signedMsi));
            EXPECT_EQ(verdict.result, 0) << what;
            EXPECT_EQ(verdict.chain, Thumbprints({&pki.leaf, &pki.intermediate, &pki.root})) << what;

            const std::size_t payload = Find(signedMsi, Text("PAYLOAD-MARK"));
            ASSERT_NE(payload, std::string::npos) << what;
            EXPECT_EQ(VerifyEmbedded(dir.Write("content.msi", Tampered(signedMsi, payload))).result,
                      Platform::TRUST_E_BAD_DIGEST)
                << what;
            // A stream's modification time is metadata: only the extended signature covers it.
            const std::size_t entry =
                Find(signedMsi, Bytes{'P', 0, 'a', 0, 'y', 0, 'l', 0, 'o', 0, 'a', 0, 'd', 0, 0, 0});
            ASSERT_NE(entry, std::string::npos) << what;
            EXPECT_EQ(VerifyEmbedded(dir.Write("metadata.msi", Tampered(signedMsi, entry + 0x6C))).result,
                      s.options.installerMetadata ? Platform::TRUST_E_BAD_DIGEST : 0)
                << what;
        }
    }
}

TEST_F(SubjectFormats, BrokenCompoundFilesAreRefused)
{
    const Bytes installer = BuildInstaller(Installers()[1].second);
    Bytes truncated(installer.begin(), installer.end() - 512);
    Bytes loop = installer;
    // Point the directory chain's first sector at itself in the allocation table.
    const std::uint32_t directory = Le32(installer, 0x30);
    const std::uint32_t fat = Le32(installer, 0x4C);
    const std::size_t link = (fat + 1) * 512 + 4 * directory;
    for (int i = 0; i < 4; ++i) loop[link + i] = static_cast<std::uint8_t>(directory >> (8 * i));
    for (const Bytes* broken : {&truncated, &loop})
        EXPECT_EQ(VerifyEmbedded(dir.Write("broken.msi", *broken)).result, Platform::TRUST_E_SUBJECT_FORM_UNKNOWN);
}

// The platform's catalog hash of every new format is the hash of its bytes, so a catalog that lists
// them by it vouches for them.
TEST_F(SubjectFormats, NewFormatsAreListedInCatalogsByTheHashOfTheirBytes)
{
    std::vector<std::pair<std::string, Bytes>> files{
        {"list.cat", BuildCatalog({{u"x", Text("x")}}, Signer::FromPki(pki))}};
    if (OsslsigncodeAvailable())
        for (const ScriptCase& c : Scripts())
            files.emplace_back(c.name, SignWithOsslsigncode(c.text, c.name, pki, {}, dir));
    for (const auto& [name, bytes] : files) {
        ASSERT_FALSE(bytes.empty()) << name;
        TrustTest::FileHandle handle(dir.Write("listed/" + name, bytes));
        EXPECT_EQ(TrustTest::CatalogHashOf(handle.Get()), DigestOf(Digest::Sha1, bytes)) << name;
        const std::string catalog =
            dir.Write("catalogs/" + name + ".cat",
                      BuildCatalog({{u"member", bytes, Digest::Sha256, Digest::Sha1}}, Signer::FromPki(pki)));
        EXPECT_EQ(TrustTest::VerifyCatalogMember(handle.Get(), catalog).result, 0) << name;
    }
}

}  // namespace
