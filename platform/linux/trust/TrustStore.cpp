#include "platform/linux/trust/TrustStore.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/Trust.h"
#include "platform/linux/trust/AnchorFile.h"

namespace Platform::Detail {
namespace {

struct StoreContextFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// An anchor is trusted because the store holds it, not because of its extensions: old roots are
// version 3 certificates without basic constraints, which OpenSSL would not take as authorities.
// Intermediates must still be authorities.
int AcceptAnchorsAsAuthorities(int ok, X509_STORE_CTX* ctx)
{
    if (ok || X509_STORE_CTX_get_error(ctx) != X509_V_ERR_INVALID_CA) return ok;
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
    const int depth = X509_STORE_CTX_get_error_depth(ctx);
    const bool isAnchor = chain && depth == sk_X509_num(chain) - 1 && depth >= X509_STORE_CTX_get_num_untrusted(ctx);
    if (!isAnchor) return ok;
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
}

// Issuer-to-subject signatures that verified, for the certificate objects themselves (held here,
// so that neither can be freed and another take its address). Decoded certificates are shared by
// their exact bytes, so a chain that recurs meets the same objects again.
class VerifiedSignatures {
public:
    static VerifiedSignatures& Instance()
    {
        static VerifiedSignatures* instance = new VerifiedSignatures;  // outlives static destruction
        return *instance;
    }

    bool Verify(X509* subject, X509* issuer, EVP_PKEY* key)
    {
        const std::pair key_pair{subject, issuer};
        {
            std::lock_guard guard(lock_);
            if (verified_.count(key_pair)) return true;
        }
        if (X509_verify(subject, key) <= 0) return false;
        X509Ptr heldSubject = ShareX509(subject);
        X509Ptr heldIssuer = ShareX509(issuer);
        if (!heldSubject || !heldIssuer) return true;
        std::lock_guard guard(lock_);
        if (verified_.size() >= kMaxEntries) verified_.clear();
        verified_.try_emplace(key_pair, std::move(heldSubject), std::move(heldIssuer));
        return true;
    }

private:
    static constexpr std::size_t kMaxEntries = 4096;

    std::mutex lock_;
    std::map<std::pair<X509*, X509*>, std::pair<X509Ptr, X509Ptr>> verified_;
};

// Reports err for cert at depth to the verify callback, as OpenSSL's own checks do; false when
// the callback does not accept it.
bool Accepted(X509_STORE_CTX* ctx, X509* cert, int depth, int err)
{
    X509_STORE_CTX_set_error_depth(ctx, depth);
    X509_STORE_CTX_set_current_cert(ctx, cert);
    X509_STORE_CTX_set_error(ctx, err);
    return X509_STORE_CTX_get_verify_cb(ctx)(0, ctx) != 0;
}

bool TimeAccepted(X509_STORE_CTX* ctx, X509* cert, int depth)
{
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    const unsigned long flags = X509_VERIFY_PARAM_get_flags(param);
    time_t at = 0;
    time_t* when = nullptr;
    if (flags & X509_V_FLAG_USE_CHECK_TIME) {
        at = X509_VERIFY_PARAM_get_time(param);
        when = &at;
    } else if (flags & X509_V_FLAG_NO_CHECK_TIME) {
        return true;
    }
    int order = X509_cmp_time(X509_get0_notBefore(cert), when);
    if (order == 0 && !Accepted(ctx, cert, depth, X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD)) return false;
    if (order > 0 && !Accepted(ctx, cert, depth, X509_V_ERR_CERT_NOT_YET_VALID)) return false;
    order = X509_cmp_time(X509_get0_notAfter(cert), when);
    if (order == 0 && !Accepted(ctx, cert, depth, X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD)) return false;
    if (order < 0 && !Accepted(ctx, cert, depth, X509_V_ERR_CERT_HAS_EXPIRED)) return false;
    return true;
}

// The issuer's key usage must allow signing what it issued.
int SigningAllowed(X509* issuer, X509* subject)
{
    if (!(X509_get_extension_flags(issuer) & EXFLAG_KUSAGE)) return X509_V_OK;
    if (X509_get_extension_flags(subject) & EXFLAG_PROXY)
        return X509_get_key_usage(issuer) & KU_DIGITAL_SIGNATURE ? X509_V_OK : X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE;
    return X509_get_key_usage(issuer) & KU_KEY_CERT_SIGN ? X509_V_OK : X509_V_ERR_KEYUSAGE_NO_CERTSIGN;
}

// OpenSSL's last step of chain verification (each certificate's signature by the one above it,
// each one's validity at the verification time, the callback told of each depth), with the
// signatures of a chain that recurs checked once per process instead of once per file.
int VerifyBuiltChain(X509_STORE_CTX* ctx)
{
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
    int n = sk_X509_num(chain) - 1;
    if (n < 0) return 0;
    X509* issuer = sk_X509_value(chain, n);
    X509* subject = issuer;
    X509_STORE_CTX_set_error_depth(ctx, n);
    const unsigned long flags = X509_VERIFY_PARAM_get_flags(X509_STORE_CTX_get0_param(ctx));
    const bool topSelfIssued = X509_check_issued(issuer, issuer) == X509_V_OK;
    if (!topSelfIssued && !(flags & X509_V_FLAG_PARTIAL_CHAIN)) {
        if (n > 0) {
            --n;
            X509_STORE_CTX_set_error_depth(ctx, n);
            subject = sk_X509_value(chain, n);
        } else if (!Accepted(ctx, issuer, 0, X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE)) {
            return 0;
        }
    }
    while (n >= 0) {
        const bool checkSelfSignature =
            (flags & X509_V_FLAG_CHECK_SS_SIGNATURE) && (X509_get_extension_flags(issuer) & EXFLAG_SS);
        if (subject != issuer || checkSelfSignature) {
            const int issuerDepth = n + (subject == issuer ? 0 : 1);
            const int allowed = subject == issuer && !(X509_get_extension_flags(issuer) & EXFLAG_CA)
                                    ? X509_V_OK
                                    : SigningAllowed(issuer, subject);
            if (allowed != X509_V_OK && !Accepted(ctx, issuer, issuerDepth, allowed)) return 0;
            EVP_PKEY* key = X509_get0_pubkey(issuer);
            if (!key) {
                if (!Accepted(ctx, issuer, issuerDepth, X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY)) return 0;
            } else if (!VerifiedSignatures::Instance().Verify(subject, issuer, key) &&
                       !Accepted(ctx, subject, n, X509_V_ERR_CERT_SIGNATURE_FAILURE)) {
                return 0;
            }
        }
        if (!TimeAccepted(ctx, subject, n)) return 0;
        X509_STORE_CTX_set_current_cert(ctx, subject);
        X509_STORE_CTX_set_error_depth(ctx, n);
        if (!X509_STORE_CTX_get_verify_cb(ctx)(1, ctx)) return 0;
        if (--n >= 0) {
            issuer = subject;
            subject = sk_X509_value(chain, n);
        }
    }
    return 1;
}

// A location as OpenSSL chooses it: its environment variable (ignored in a privileged process),
// else the default it was built with.
std::string Location(const char* variable, const char* fallback)
{
    const char* value = secure_getenv(variable);
    return value ? value : fallback;
}

// OpenSSL's default verify locations without the store lookup it adds since 3.0: that lookup
// reads the whole certificate directory on every name it does not find there, which a chain's
// intermediates never are. The bundle's anchors are decoded on demand; the hashed directory
// reads only the files named by the hash of the subject asked for.
X509_STORE* NewDefaultStore()
{
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    AddAnchorFileLookup(store, Location(X509_get_default_cert_file_env(), X509_get_default_cert_file()));
    if (X509_LOOKUP* directory = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
        X509_LOOKUP_add_dir(directory, Location(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()).c_str(),
                            X509_FILETYPE_PEM);
    ERR_clear_error();  // a location that does not exist holds no anchors
    return store;
}

}  // namespace

TrustStore& TrustStore::Instance()
{
    static TrustStore* instance = new TrustStore;  // used by handles closed during static destruction
    return *instance;
}

std::shared_ptr<X509_STORE> TrustStore::Store()
{
    std::lock_guard guard(lock_);
    if (!store_) {
        X509_STORE* store = NewDefaultStore();
        if (!store) return nullptr;
        store_.reset(store, X509_STORE_free);
    }
    return store_;
}

void TrustStore::Reload()
{
    std::lock_guard guard(lock_);
    store_.reset();
    ++generation_;
}

std::uint64_t TrustStore::Generation() const
{
    std::lock_guard guard(lock_);
    return generation_;
}

ChainResult TrustStore::BuildChain(X509* leaf, const CertificateBag& intermediates, std::int64_t verifyTime)
{
    ChainResult out;
    out.result = CERT_E_CHAINING;
    std::shared_ptr<X509_STORE> store = Store();
    std::unique_ptr<X509_STORE_CTX, StoreContextFree> ctx(X509_STORE_CTX_new());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(intermediates.NewStack());
    if (!store || !ctx || !untrusted || !X509_STORE_CTX_init(ctx.get(), store.get(), leaf, untrusted.get())) return out;
    X509_STORE_CTX_set_time(ctx.get(), 0, static_cast<time_t>(verifyTime));
    X509_STORE_CTX_set_verify_cb(ctx.get(), AcceptAnchorsAsAuthorities);
    X509_STORE_CTX_set_verify(ctx.get(), VerifyBuiltChain);

    const int ok = X509_verify_cert(ctx.get());
    out.result = ok == 1 ? 0 : TrustResultFromVerifyError(X509_STORE_CTX_get_error(ctx.get()));
    out.endsAtAnchor = ok == 1;
    if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get())) {
        for (int i = 0; i < sk_X509_num(chain); ++i) out.chain.push_back(ShareX509(sk_X509_value(chain, i)));
    }
    if (out.chain.empty()) out.chain.push_back(ShareX509(leaf));
    return out;
}

HRESULT TrustResultFromVerifyError(int error)
{
    switch (error) {
    case X509_V_OK: return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return CERT_E_EXPIRED;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED: return CERT_E_UNTRUSTEDROOT;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY: return TRUST_E_CERT_SIGNATURE;
    case X509_V_ERR_INVALID_CA: return TRUST_E_BASIC_CONSTRAINTS;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED: return CERT_E_PATHLENCONST;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION: return CERT_E_CRITICAL;
    case X509_V_ERR_INVALID_PURPOSE: return CERT_E_WRONG_USAGE;
    default: return CERT_E_CHAINING;
    }
}

}  // namespace Platform::Detail
