#include "platform/linux/trust/AnchorFile.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/trust/Certificates.h"
#include "platform/linux/trust/Der.h"
#include "platform/linux/trust/NameKey.h"
#include "platform/linux/trust/PemCertificates.h"

namespace Platform::Detail {
namespace {

struct NameFree {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
using NamePtr = std::unique_ptr<X509_NAME, NameFree>;
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct Anchor {
    ByteBuffer der;
    bool auxiliary = false;      // a "TRUSTED CERTIFICATE" block: trust settings follow the certificate
    ByteSpan subjectDer;         // inside der
    std::optional<NameKey> key;  // none when the subject could not be read that way: always compared
    NamePtr subject;             // decoded once a lookup's key matched
    bool subjectUnreadable = false;
    X509Ptr decoded;  // once a lookup asked for it
};

// The subject field of an encoded certificate, without decoding the rest of it.
std::optional<ByteSpan> SubjectOf(ByteSpan der)
{
    auto certificate = DerReader(der).Read(Tag::Sequence);
    if (!certificate) return std::nullopt;
    auto tbs = DerReader(certificate->content).Read(Tag::Sequence);
    if (!tbs) return std::nullopt;
    DerReader r(tbs->content);
    r.ReadOptional(Tag::ContextConstructed0);  // version
    if (!r.Read(Tag::Integer) || !r.Read(Tag::Sequence) || !r.Read(Tag::Sequence) || !r.Read(Tag::Sequence))
        return std::nullopt;
    auto subject = r.Read(Tag::Sequence);
    if (!subject) return std::nullopt;
    return subject->whole;
}

std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "rb"));
    if (!bio) return text;
    char chunk[65536];
    int got;
    while ((got = BIO_read(bio.get(), chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

class AnchorFile {
public:
    explicit AnchorFile(std::string path) : path_(std::move(path)) {}

    // Adds every anchor named subject to store (an authority may have renewed its key under the
    // same name: the chain builder picks the one that issued) and returns one of them, held by
    // this lookup for as long as the store lives.
    X509* Find(X509_STORE* store, const X509_NAME* subject)
    {
        std::lock_guard guard(lock_);
        if (!indexed_) Index();
        std::optional<NameKey> wanted = KeyOf(subject);
        X509* found = nullptr;
        for (Anchor& anchor : anchors_) {
            if (wanted && anchor.key && *anchor.key != *wanted) continue;
            if (!Named(anchor, subject)) continue;
            if (!anchor.decoded) anchor.decoded = Decode(anchor);
            if (!anchor.decoded) continue;
            if (!X509_STORE_add_cert(store, anchor.decoded.get())) continue;
            if (!found) found = anchor.decoded.get();
        }
        ERR_clear_error();
        return found;
    }

private:
    // Each block is decoded and its subject located; names are decoded only when a lookup's key
    // matches theirs, so that a bundle of a hundred and fifty roots costs little more than its read.
    void Index()
    {
        indexed_ = true;
        for (PemCertificate& certificate : ReadPemCertificates(ReadWholeFile(path_))) {
            Anchor anchor;
            anchor.der = std::move(certificate.der);
            anchor.auxiliary = certificate.trusted;
            std::optional<ByteSpan> subject = SubjectOf(anchor.der);
            if (!subject) continue;
            anchor.subjectDer = *subject;
            anchor.key = NameKeyOf(*subject);
            anchors_.push_back(std::move(anchor));
        }
        ERR_clear_error();  // a missing file holds no anchors
    }

    static std::optional<NameKey> KeyOf(const X509_NAME* name)
    {
        const unsigned char* der = nullptr;
        std::size_t length = 0;
        if (!X509_NAME_get0_der(name, &der, &length)) return std::nullopt;
        return NameKeyOf(ByteSpan(der, length));
    }

    static bool Named(Anchor& anchor, const X509_NAME* subject)
    {
        if (!anchor.subject && !anchor.subjectUnreadable) {
            const unsigned char* p = anchor.subjectDer.data();
            anchor.subject.reset(d2i_X509_NAME(nullptr, &p, static_cast<long>(anchor.subjectDer.size())));
            anchor.subjectUnreadable = !anchor.subject;
        }
        return anchor.subject && X509_NAME_cmp(anchor.subject.get(), subject) == 0;
    }

    static X509Ptr Decode(const Anchor& anchor)
    {
        if (!anchor.auxiliary) return DecodeCertificate(anchor.der);
        const unsigned char* p = anchor.der.data();
        X509* cert = d2i_X509_AUX(nullptr, &p, static_cast<long>(anchor.der.size()));
        return cert ? X509Ptr(cert, X509_free) : nullptr;
    }

    const std::string path_;
    std::mutex lock_;  // lookups come from every thread that builds a chain
    bool indexed_ = false;
    // Anchors hold views into their own bytes: the vector's growth moves the buffers, not the bytes.
    std::vector<Anchor> anchors_;
};

int FindBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret)
{
    auto* file = static_cast<AnchorFile*>(X509_LOOKUP_get_method_data(lookup));
    if (type != X509_LU_X509 || !file || !name || !ret) return 0;
    X509* found = file->Find(X509_LOOKUP_get_store(lookup), name);
    // The caller takes its own reference to what a lookup returns: the reference set1 adds is
    // given back, the anchor file and the store keep theirs.
    if (!found || !X509_OBJECT_set1_X509(ret, found)) return 0;
    X509_free(found);
    return 1;
}

void FreeLookup(X509_LOOKUP* lookup) { delete static_cast<AnchorFile*>(X509_LOOKUP_get_method_data(lookup)); }

X509_LOOKUP_METHOD* Method()
{
    static X509_LOOKUP_METHOD* method = [] {
        X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("anchor bundle, decoded on demand");
        if (m &&
            (!X509_LOOKUP_meth_set_get_by_subject(m, FindBySubject) || !X509_LOOKUP_meth_set_free(m, FreeLookup))) {
            X509_LOOKUP_meth_free(m);
            m = nullptr;
        }
        return m;
    }();
    return method;
}

}  // namespace

bool AddAnchorFileLookup(X509_STORE* store, const std::string& path)
{
    X509_LOOKUP_METHOD* method = Method();
    X509_LOOKUP* lookup = method ? X509_STORE_add_lookup(store, method) : nullptr;
    if (!lookup) return false;
    auto* file = new AnchorFile(path);
    if (!X509_LOOKUP_set_method_data(lookup, file)) {
        delete file;
        return false;
    }
    return true;
}

}  // namespace Platform::Detail
