#include <gtest/gtest.h>

#include <string>

#include "platform/Crypt.h"
#include "platform/Errors.h"
#include "tests/fixtures/Catalogs.h"
#include "tests/fixtures/PeBuilder.h"

namespace {

using namespace Fixtures;

constexpr Platform::DWORD kEncoding = Platform::X509_ASN_ENCODING | Platform::PKCS_7_ASN_ENCODING;
constexpr Platform::DWORD kNoCopySorted =
    Platform::CERT_CREATE_CONTEXT_NOCOPY_FLAG | Platform::CERT_CREATE_CONTEXT_SORTED_FLAG;

const Platform::CTL_CONTEXT* Create(const Bytes& bytes, Platform::DWORD flags = kNoCopySorted)
{
    return static_cast<const Platform::CTL_CONTEXT*>(
        Platform::CertCreateContext(Platform::CERT_STORE_CTL_CONTEXT, kEncoding, bytes.data(),
                                    static_cast<Platform::DWORD>(bytes.size()), flags, nullptr));
}

std::vector<Bytes> MemberFiles()
{
    std::vector<Bytes> files;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        PeOptions options;
        options.seed = seed;
        files.push_back(BuildPe(options));
    }
    files.push_back(Bytes{'t', 'e', 'x', 't'});
    return files;
}

TEST(TrustListCalls, WalksMembersInFileOrderWithoutCopying)
{
    const std::vector<Bytes> files = MemberFiles();
    std::vector<CatalogEntry> members;
    for (const Bytes& f : files) members.push_back({u"file", f, Digest::Sha1});

    for (MemberTagFormat format : {MemberTagFormat::HexText, MemberTagFormat::RawHash}) {
        CatalogOptions options;
        options.format = format;
        const Bytes catalog = BuildCatalog(members, Signer::FromPki(SharedTestPki()), options);
        const Platform::CTL_CONTEXT* ctl = Create(catalog);
        ASSERT_NE(ctl, nullptr);
        EXPECT_EQ(ctl->pbCtlEncoded, catalog.data());
        EXPECT_EQ(ctl->pCtlInfo->cCTLEntry, 0u) << "a sorted context is walked, not listed";
        EXPECT_EQ(std::string(ctl->pCtlInfo->SubjectAlgorithm.pszObjId),
                  format == MemberTagFormat::HexText ? "1.3.6.1.4.1.311.12.1.2" : "1.3.6.1.4.1.311.12.1.3");
        ASSERT_EQ(ctl->pCtlInfo->SubjectUsage.cUsageIdentifier, 1u);
        EXPECT_EQ(std::string(ctl->pCtlInfo->SubjectUsage.rgpszUsageIdentifier[0]), "1.3.6.1.4.1.311.12.1.1");
        EXPECT_EQ(ctl->pCtlInfo->cExtension, 1u);

        void* cursor = nullptr;
        Platform::CRYPT_DER_BLOB subject{}, attributes{};
        std::size_t index = 0;
        while (Platform::CertEnumSubjectInSortedCTL(ctl, &cursor, &subject, &attributes)) {
            ASSERT_LT(index, files.size());
            EXPECT_GE(subject.pbData, catalog.data());
            EXPECT_LT(subject.pbData, catalog.data() + catalog.size());
            const Bytes hash = CatalogHash(files[index]);
            if (format == MemberTagFormat::HexText) {
                const std::string hex = HexUpper(hash);
                EXPECT_EQ(Bytes(subject.pbData, subject.pbData + subject.cbData),
                          Der::Utf16Le(std::u16string(hex.begin(), hex.end()), true));
            } else {
                EXPECT_EQ(Bytes(subject.pbData, subject.pbData + subject.cbData), hash);
            }
            EXPECT_GT(attributes.cbData, 0u);
            ++index;
        }
        EXPECT_EQ(index, files.size());
        EXPECT_EQ(Platform::GetLastError(), Platform::CRYPT_E_NOT_FOUND);
        EXPECT_FALSE(Platform::CertEnumSubjectInSortedCTL(ctl, &cursor, &subject, nullptr)) << "stays at the end";
        EXPECT_TRUE(Platform::CertFreeCTLContext(ctl));
    }
}

TEST(TrustListCalls, ListsEntriesWhenNotSorted)
{
    const std::vector<Bytes> files = MemberFiles();
    Bytes catalog = BuildCatalog({{u"a", files[0], Digest::Sha1}, {u"b", files[3], Digest::Sha256}},
                                 Signer::FromPki(SharedTestPki()));
    const Platform::CTL_CONTEXT* ctl = Create(catalog, 0);
    ASSERT_NE(ctl, nullptr);
    std::fill(catalog.begin(), catalog.end(), 0);  // copied: the caller's buffer may go
    ASSERT_EQ(ctl->pCtlInfo->cCTLEntry, 2u);
    const Platform::CTL_ENTRY& second = ctl->pCtlInfo->rgCTLEntry[1];
    const std::string hex = HexUpper(CatalogHash(files[3]));
    EXPECT_EQ(Bytes(second.SubjectIdentifier.pbData, second.SubjectIdentifier.pbData + second.SubjectIdentifier.cbData),
              Der::Utf16Le(std::u16string(hex.begin(), hex.end()), true));
    ASSERT_EQ(second.cAttribute, 3u);
    bool hasIndirectData = false;
    for (Platform::DWORD i = 0; i < second.cAttribute; ++i)
        hasIndirectData |= std::string(second.rgAttribute[i].pszObjId) == "1.3.6.1.4.1.311.2.1.4";
    EXPECT_TRUE(hasIndirectData);
    EXPECT_TRUE(Platform::CertFreeCTLContext(ctl));
}

TEST(TrustListCalls, RefusesWhatIsNotATrustList)
{
    const TestPki& pki = SharedTestPki();
    const Bytes signature =
        SignContent("1.3.6.1.4.1.311.2.1.4", PeIndirectData(Bytes(32, 1), Digest::Sha256), Signer::FromPki(pki));
    Bytes cutCatalog = BuildCatalog({{u"a", Bytes{1, 2, 3}, Digest::Sha1}}, Signer::FromPki(pki));
    cutCatalog.resize(cutCatalog.size() / 2);
    struct Case {
        const char* name;
        Bytes bytes;
        Platform::DWORD error;
    } cases[] = {
        {"garbage", Bytes(100, 0x42), Platform::CRYPT_E_ASN1_BADTAG},
        {"cut short", cutCatalog, Platform::CRYPT_E_ASN1_BADTAG},
        {"an Authenticode signature", signature, Platform::CRYPT_E_INVALID_MSG_TYPE},
        {"a trust list with a broken member",
         SignContent(
             "1.3.6.1.4.1.311.10.1",
             Der::Sequence({Der::Sequence({Der::Oid("1.3.6.1.4.1.311.12.1.1")}), Der::UtcTime(0),
                            Der::AlgorithmIdentifier("1.3.6.1.4.1.311.12.1.2"), Der::Sequence({Der::Integer(5)})}),
             Signer::FromPki(pki)),
         Platform::CRYPT_E_UNEXPECTED_ENCODING},
    };
    for (const Case& c : cases) {
        Platform::SetLastError(0);
        EXPECT_EQ(Create(c.bytes), nullptr) << c.name;
        EXPECT_EQ(Platform::GetLastError(), c.error) << c.name;
    }

    // Contexts are checked on release, so a stale pointer is refused rather than freed twice.
    const Bytes catalog = BuildCatalog({}, Signer::FromPki(pki));
    const Platform::CTL_CONTEXT* ctl = Create(catalog);
    ASSERT_NE(ctl, nullptr);
    void* cursor = nullptr;
    Platform::CRYPT_DER_BLOB subject{};
    EXPECT_FALSE(Platform::CertEnumSubjectInSortedCTL(ctl, &cursor, &subject, nullptr)) << "no members";
    EXPECT_TRUE(Platform::CertFreeCTLContext(ctl));
    EXPECT_FALSE(Platform::CertFreeCTLContext(ctl));
}

}  // namespace
