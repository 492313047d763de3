// The anchor bundle as the trust store reads it: the certificates of a PEM text whatever surrounds
// them, and lookups that find an anchor by any encoding of its name that OpenSSL takes as equal.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/trust/AnchorFile.h"
#include "platform/linux/trust/NameKey.h"
#include "platform/linux/trust/PemCertificates.h"
#include "tests/fixtures/Files.h"
#include "tests/fixtures/TestPki.h"

namespace {

using namespace Fixtures;
using Platform::Detail::NameKeyOf;
using Platform::Detail::ReadPemCertificates;

using NamePtr = std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)>;

// An entry of a name; joinsPrevious puts it into the relative name before it.
struct Entry {
    const char* field;
    int type;
    std::string value;
    bool joinsPrevious = false;
};

NamePtr MakeName(const std::vector<Entry>& entries)
{
    NamePtr name(X509_NAME_new(), X509_NAME_free);
    for (const Entry& e : entries) {
        X509_NAME_ENTRY* entry = X509_NAME_ENTRY_create_by_txt(nullptr, e.field, e.type,
                                                               reinterpret_cast<const unsigned char*>(e.value.data()),
                                                               static_cast<int>(e.value.size()));
        EXPECT_TRUE(entry && X509_NAME_add_entry(name.get(), entry, -1, e.joinsPrevious ? -1 : 0));
        X509_NAME_ENTRY_free(entry);
    }
    return name;
}

std::vector<std::uint8_t> DerOf(const X509_NAME* name)
{
    const unsigned char* der = nullptr;
    std::size_t length = 0;
    EXPECT_TRUE(X509_NAME_get0_der(name, &der, &length));
    return {der, der + length};
}

std::string Bmp(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) out += std::string(1, '\0') + c;
    return out;
}

TEST(AnchorBundle, CertificatesAreReadWhateverSurroundsThem)
{
    const TestPki& pki = SharedTestPki();
    auto crlf = [](std::string pem) {
        std::string out;
        for (char c : pem) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    auto relabel = [](std::string pem, const std::string& label) {
        for (const char* edge : {"BEGIN ", "END "}) {
            const std::size_t at = pem.find(std::string(edge) + "CERTIFICATE");
            pem.replace(at + std::string(edge).size(), 11, label);
        }
        return pem;
    };
    std::string withHeader = pki.intermediate.Pem();
    withHeader.insert(withHeader.find('\n') + 1, "Comment: issued for tests\n\n");
    std::string broken = pki.leaf.Pem();
    broken[broken.find('\n') + 5] = '*';

    const std::string text = "# Test anchors\n" + pki.root.Pem() + "text between blocks\n" + crlf(pki.leaf.Pem()) +
                             relabel(pki.intermediate.Pem(), "X509 CRL") + "   -----BEGIN CERTIFICATE-----\n" +
                             relabel(pki.tsa.Pem(), "TRUSTED CERTIFICATE") + withHeader + broken +
                             relabel(pki.root.Pem(), "X509 CERTIFICATE") + "-----BEGIN CERTIFICATE-----\nAAAA\n";
    const auto found = ReadPemCertificates(text);
    ASSERT_EQ(found.size(), 5u);
    const std::vector<const Identity*> expected = {&pki.root, &pki.leaf, &pki.tsa, &pki.intermediate, &pki.root};
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].der, expected[i]->der) << i;
        EXPECT_EQ(found[i].trusted, i == 2) << i;
    }
    EXPECT_TRUE(ReadPemCertificates("").empty());
    EXPECT_TRUE(ReadPemCertificates("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n").empty());
}

TEST(AnchorBundle, NamesOpenSslTakesAsEqualShareTheirKey)
{
    const NamePtr name = MakeName({{"C", V_ASN1_PRINTABLESTRING, "DE"},
                                   {"O", V_ASN1_UTF8STRING, "Kestrel Test"},
                                   {"CN", V_ASN1_PRINTABLESTRING, "Kestrel Root 2"}});
    const std::vector<std::vector<Entry>> equal = {
        {{"C", V_ASN1_UTF8STRING, "de"},
         {"O", V_ASN1_BMPSTRING, Bmp("kestrel test")},
         {"CN", V_ASN1_UTF8STRING, "  KESTREL   root\t2 "}},
        {{"C", V_ASN1_PRINTABLESTRING, "DE"},
         {"O", V_ASN1_T61STRING, "Kestrel Test"},
         {"CN", V_ASN1_IA5STRING, "Kestrel Root 2"}},
    };
    const auto key = NameKeyOf(DerOf(name.get()));
    ASSERT_TRUE(key);
    for (const auto& entries : equal) {
        const NamePtr other = MakeName(entries);
        ASSERT_EQ(X509_NAME_cmp(name.get(), other.get()), 0);
        EXPECT_NE(DerOf(name.get()), DerOf(other.get()));
        EXPECT_EQ(NameKeyOf(DerOf(other.get())), key);
    }
    // The values of one relative name in either order.
    const NamePtr joined = MakeName({{"O", V_ASN1_UTF8STRING, "Kestrel"}, {"OU", V_ASN1_UTF8STRING, "Test", true}});
    const NamePtr swapped = MakeName({{"OU", V_ASN1_UTF8STRING, "test"}, {"O", V_ASN1_UTF8STRING, "KESTREL", true}});
    EXPECT_EQ(NameKeyOf(DerOf(joined.get())), NameKeyOf(DerOf(swapped.get())));

    const NamePtr renewed = MakeName({{"C", V_ASN1_PRINTABLESTRING, "DE"},
                                      {"O", V_ASN1_UTF8STRING, "Kestrel Test"},
                                      {"CN", V_ASN1_PRINTABLESTRING, "Kestrel Root 3"}});
    EXPECT_NE(NameKeyOf(DerOf(renewed.get())), key);
    for (const std::vector<std::uint8_t>& bad : std::vector<std::vector<std::uint8_t>>{
             {}, {0x30, 0x03, 0x31, 0x01, 0x30}, {0x30, 0x02, 0x04, 0x00}, {0x30, 0x04, 0x31, 0x02, 0x30, 0x00}})
        EXPECT_FALSE(NameKeyOf(bad));
}

TEST(AnchorBundle, AnAnchorIsFoundByAnyEqualEncodingOfItsName)
{
    TempDir dir;
    const TestPki pki = MakeTestPki({.namePrefix = "Kestrel Bundle"});
    const TestPki other = MakeTestPki({.namePrefix = "Kestrel Other"});
    const std::string bundle = dir.Path() + "/bundle.pem";
    WritePemBundle(bundle, {&other.root, &pki.root, &other.intermediate});

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    ASSERT_TRUE(Platform::Detail::AddAnchorFileLookup(store.get(), bundle));
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    ASSERT_TRUE(X509_STORE_CTX_init(ctx.get(), store.get(), nullptr, nullptr));
    auto lookup = [&](const X509_NAME* name) -> X509* {
        std::unique_ptr<X509_OBJECT, decltype(&X509_OBJECT_free)> object(X509_OBJECT_new(), X509_OBJECT_free);
        if (!X509_STORE_CTX_get_by_subject(ctx.get(), X509_LU_X509, name, object.get())) return nullptr;
        X509* cert = X509_OBJECT_get0_X509(object.get());
        X509_up_ref(cert);
        return cert;
    };

    // The root's name as a child might carry it: another string type, another case, more spaces.
    const NamePtr asIssued = MakeName(
        {{"O", V_ASN1_PRINTABLESTRING, "kestrel  FIXTURES"}, {"CN", V_ASN1_BMPSTRING, Bmp("KESTREL   bundle ROOT")}});
    ASSERT_EQ(X509_NAME_cmp(asIssued.get(), X509_get_subject_name(pki.root.cert.get())), 0);
    X509* found = lookup(asIssued.get());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(X509_cmp(found, pki.root.cert.get()), 0);
    X509_free(found);

    EXPECT_EQ(lookup(X509_get_subject_name(pki.intermediate.cert.get())), nullptr);
    found = lookup(X509_get_subject_name(other.intermediate.cert.get()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(X509_cmp(found, other.intermediate.cert.get()), 0);
    X509_free(found);
}

}  // namespace
