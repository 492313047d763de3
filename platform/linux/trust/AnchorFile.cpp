#include "platform/linux/trust/AnchorFile.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/trust/Certificates.h"
#include "platform/linux/trust/Der.h"

namespace Platform::Detail {
namespace {

struct NameFree {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct Anchor {
    std::unique_ptr<X509_NAME, NameFree> subject;
    std::vector<std::uint8_t> der;
    bool auxiliary = false;  // a "TRUSTED CERTIFICATE" block: trust settings follow the certificate
    X509Ptr decoded;         // once a lookup asked for it
};

// The subject field of an encoded certificate, without decoding the rest of it.
std::unique_ptr<X509_NAME, NameFree> SubjectOf(ByteSpan der)
{
    auto certificate = DerReader(der).Read(Tag::Sequence);
    if (!certificate) return nullptr;
    auto tbs = DerReader(certificate->content).Read(Tag::Sequence);
    if (!tbs) return nullptr;
    DerReader r(tbs->content);
    r.ReadOptional(Tag::ContextConstructed0);  // version
    if (!r.Read(Tag::Integer) || !r.Read(Tag::Sequence) || !r.Read(Tag::Sequence) || !r.Read(Tag::Sequence))
        return nullptr;
    auto subject = r.Read(Tag::Sequence);
    if (!subject) return nullptr;
    const unsigned char* p = subject->whole.data();
    return std::unique_ptr<X509_NAME, NameFree>(d2i_X509_NAME(nullptr, &p, static_cast<long>(subject->whole.size())));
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
        X509* found = nullptr;
        for (Anchor& anchor : anchors_) {
            if (X509_NAME_cmp(anchor.subject.get(), subject) != 0) continue;
            if (!anchor.decoded) anchor.decoded = Decode(anchor);
            if (!anchor.decoded) continue;
            if (!X509_STORE_add_cert(store, anchor.decoded.get())) continue;
            if (!found) found = anchor.decoded.get();
        }
        ERR_clear_error();
        return found;
    }

private:
    void Index()
    {
        indexed_ = true;
        std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path_.c_str(), "r"));
        if (!bio) {
            ERR_clear_error();
            return;
        }
        for (;;) {
            char* name = nullptr;
            char* header = nullptr;
            unsigned char* data = nullptr;
            long length = 0;
            if (!PEM_read_bio(bio.get(), &name, &header, &data, &length)) break;
            const bool plain = std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0;
            const bool auxiliary = std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0;
            if ((plain || auxiliary) && length > 0) {
                const ByteSpan der(data, static_cast<std::size_t>(length));
                if (auto subject = SubjectOf(der))
                    anchors_.push_back({std::move(subject), {der.begin(), der.end()}, auxiliary, nullptr});
            }
            OPENSSL_free(name);
            OPENSSL_free(header);
            OPENSSL_free(data);
        }
        ERR_clear_error();  // the end of the file reads as an error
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
