#include "platform/linux/trust/SignedData.h"

namespace Platform::Detail {
namespace {

const AttributeView* Find(const std::vector<AttributeView>& attributes, ByteSpan type)
{
    for (const AttributeView& a : attributes)
        if (SameBytes(a.type, type)) return &a;
    return nullptr;
}

}  // namespace

const AttributeView* SignerInfoView::FindSigned(ByteSpan type) const { return Find(signedAttributes, type); }
const AttributeView* SignerInfoView::FindUnsigned(ByteSpan type) const { return Find(unsignedAttributes, type); }

std::optional<std::vector<AttributeView>> ParseAttributes(ByteSpan setContent)
{
    std::vector<AttributeView> out;
    DerReader r(setContent);
    while (!r.AtEnd()) {
        auto attribute = r.Read(Tag::Sequence);
        if (!attribute) return std::nullopt;
        DerReader a(attribute->content);
        auto type = a.Read(Tag::Oid);
        auto values = a.Read(Tag::Set);
        if (!type || !values || !a.AtEnd()) return std::nullopt;
        AttributeView view;
        view.type = type->content;
        DerReader v(values->content);
        while (!v.AtEnd()) {
            auto value = v.Next();
            if (!value) return std::nullopt;
            view.values.push_back(value->whole);
        }
        out.push_back(std::move(view));
    }
    return out;
}

std::optional<SignerInfoView> ParseSignerInfo(ByteSpan whole)
{
    auto outer = ReadSingle(whole, Tag::Sequence);
    if (!outer) return std::nullopt;
    DerReader r(outer->content);
    SignerInfoView s;
    if (!r.Read(Tag::Integer)) return std::nullopt;
    if (auto sid = r.ReadOptional(Tag::Sequence)) {
        DerReader ias(sid->content);
        auto issuer = ias.Read(Tag::Sequence);
        auto serial = ias.Read(Tag::Integer);
        if (!issuer || !serial) return std::nullopt;
        s.issuer = issuer->whole;
        s.serial = serial->whole;
    } else if (auto ski = r.ReadOptional(Tag::ContextPrimitive0)) {
        s.subjectKeyId = ski->content;
    } else {
        return std::nullopt;
    }
    auto digestAlg = r.Read(Tag::Sequence);
    if (!digestAlg) return std::nullopt;
    auto digestOid = DerReader(digestAlg->content).Read(Tag::Oid);
    if (!digestOid) return std::nullopt;
    s.digestAlgorithm = digestOid->content;
    if (auto attrs = r.ReadOptional(Tag::ContextConstructed0)) {
        auto parsed = ParseAttributes(attrs->content);
        if (!parsed) return std::nullopt;
        s.hasAuthenticatedAttributes = true;
        s.authenticatedAttributes = attrs->whole;
        s.signedAttributes = std::move(*parsed);
    }
    auto sigAlg = r.Read(Tag::Sequence);
    if (!sigAlg) return std::nullopt;
    auto sigOid = DerReader(sigAlg->content).Read(Tag::Oid);
    auto signature = r.Read(Tag::OctetString);
    if (!sigOid || !signature) return std::nullopt;
    s.signatureAlgorithm = sigOid->content;
    s.signature = signature->content;
    if (auto unsignedAttrs = r.ReadOptional(Tag::ContextConstructed1)) {
        auto parsed = ParseAttributes(unsignedAttrs->content);
        if (!parsed) return std::nullopt;
        s.unsignedAttributes = std::move(*parsed);
    }
    if (!r.AtEnd()) return std::nullopt;
    return s;
}

std::optional<SignedDataView> ParseSignedData(ByteSpan contentInfo)
{
    // The layers around the content, certificates and signers may have indefinite lengths, as
    // the platform's message decoder takes them; the content, each certificate and each signer
    // are DER, since digests and signatures cover their exact bytes.
    constexpr Lengths kOuter = Lengths::IndefiniteToo;
    auto ci = ReadSingle(contentInfo, Tag::Sequence, true, kOuter);
    if (!ci) return std::nullopt;
    DerReader r(ci->content, kOuter);
    auto type = r.Read(Tag::Oid);
    auto wrapper = r.Read(Tag::ContextConstructed0);
    if (!type || !wrapper || !SameBytes(type->content, Oids::SignedData)) return std::nullopt;
    auto sd = ReadSingle(wrapper->content, Tag::Sequence, false, kOuter);
    if (!sd) return std::nullopt;

    SignedDataView view;
    DerReader s(sd->content, kOuter);
    if (!s.Read(Tag::Integer) || !s.Read(Tag::Set)) return std::nullopt;
    auto encap = s.Read(Tag::Sequence);
    if (!encap) return std::nullopt;
    DerReader e(encap->content, kOuter);
    auto contentType = e.Read(Tag::Oid);
    if (!contentType) return std::nullopt;
    view.contentType = contentType->content;
    if (auto explicitContent = e.ReadOptional(Tag::ContextConstructed0)) {
        DerReader inner(explicitContent->content);
        view.content = inner.Next();
        if (!view.content || !inner.AtEnd()) return std::nullopt;
    }
    if (!e.AtEnd()) return std::nullopt;

    if (auto certs = s.ReadOptional(Tag::ContextConstructed0)) {
        DerReader c(certs->content);
        while (!c.AtEnd()) {
            auto cert = c.Next();
            if (!cert) return std::nullopt;
            if (cert->tag == Tag::Sequence)
                view.certificates.push_back(cert->whole);  // others are attribute certificates
        }
    }
    s.ReadOptional(Tag::ContextConstructed1);  // revocation lists are not used
    auto signerInfos = s.Read(Tag::Set);
    if (!signerInfos || !s.AtEnd()) return std::nullopt;
    DerReader si(signerInfos->content);
    while (!si.AtEnd()) {
        auto signer = si.Next();
        if (!signer) return std::nullopt;
        auto parsed = ParseSignerInfo(signer->whole);
        if (!parsed) return std::nullopt;
        view.signers.push_back(std::move(*parsed));
    }
    return view;
}

}  // namespace Platform::Detail
