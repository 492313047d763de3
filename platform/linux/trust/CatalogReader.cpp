#include "platform/linux/trust/CatalogReader.h"

#include "platform/Crypt.h"

namespace Platform::Detail {
namespace {

bool IsTime(std::uint8_t tag) { return tag == Tag::UtcTime || tag == Tag::GeneralizedTime; }

std::optional<CatalogMember> ReadMember(DerReader& r)
{
    auto subject = r.Read(Tag::Sequence);
    if (!subject) return std::nullopt;
    DerReader s(subject->content);
    auto identifier = s.Read(Tag::OctetString);
    if (!identifier) return std::nullopt;
    CatalogMember m;
    m.identifier = identifier->content;
    if (auto attributes = s.ReadOptional(Tag::Set)) m.attributes = attributes->whole;
    if (!s.AtEnd()) return std::nullopt;
    return m;
}

}  // namespace

std::optional<CatalogReader> CatalogReader::Parse(ByteSpan bytes, DWORD* error)
{
    auto message = ParseSignedData(bytes);
    if (!message) {
        *error = CRYPT_E_ASN1_BADTAG;
        return std::nullopt;
    }
    if (!SameBytes(message->contentType, Oids::CertTrustList) || !message->content ||
        message->content->tag != Tag::Sequence) {
        *error = CRYPT_E_INVALID_MSG_TYPE;
        return std::nullopt;
    }
    CatalogReader reader(std::move(*message));
    if (!reader.ParseTrustList()) {
        *error = CRYPT_E_UNEXPECTED_ENCODING;
        return std::nullopt;
    }
    return reader;
}

bool CatalogReader::ParseTrustList()
{
    DerReader r(message_.content->content);
    if (auto version = r.ReadOptional(Tag::Integer)) {
        if (version->content.size() != 1) return false;
        version_ = version->content[0];
    }
    auto usage = r.Read(Tag::Sequence);
    if (!usage) return false;
    DerReader u(usage->content);
    while (!u.AtEnd()) {
        auto oid = u.Read(Tag::Oid);
        if (!oid) return false;
        usage_.push_back(oid->content);
    }
    if (auto id = r.ReadOptional(Tag::OctetString)) listIdentifier_ = id->content;
    if (auto number = r.ReadOptional(Tag::Integer)) sequenceNumber_ = number->content;
    if (!IsTime(r.PeekTag())) return false;
    auto thisUpdate = r.Next();
    auto thisTime = thisUpdate ? ParseTime(*thisUpdate) : std::nullopt;
    if (!thisTime) return false;
    thisUpdate_ = *thisTime;
    if (IsTime(r.PeekTag())) {
        auto nextUpdate = r.Next();
        nextUpdate_ = nextUpdate ? ParseTime(*nextUpdate) : std::nullopt;
        if (!nextUpdate_) return false;
    }
    auto algorithm = r.Read(Tag::Sequence);
    if (!algorithm) return false;
    DerReader a(algorithm->content);
    auto oid = a.Read(Tag::Oid);
    if (!oid) return false;
    subjectAlgorithm_ = oid->content;
    subjectAlgorithmParameters_ = a.Rest();
    if (auto subjects = r.ReadOptional(Tag::Sequence)) subjects_ = subjects->content;
    if (auto extensions = r.ReadOptional(Tag::ContextConstructed0)) {
        auto list = ReadSingle(extensions->content, Tag::Sequence);
        if (!list) return false;
        extensions_ = list->content;
    }
    if (!r.AtEnd()) return false;

    // One pass over the members now, so that walking them later cannot fail half-way.
    DerReader m(subjects_);
    while (!m.AtEnd()) {
        if (!ReadMember(m)) return false;
        ++memberCount_;
    }
    return true;
}

bool CatalogReader::HasTextMemberTags() const { return SameBytes(subjectAlgorithm_, Oids::CatalogHashText); }

std::optional<CatalogMember> CatalogReader::MemberAt(std::size_t offset, std::size_t* next) const
{
    if (offset >= subjects_.size()) return std::nullopt;
    DerReader r(subjects_.subspan(offset));
    auto member = ReadMember(r);
    if (!member) return std::nullopt;
    *next = subjects_.size() - r.Rest().size();
    return member;
}

std::string HexUpper(ByteSpan bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

std::string MemberKey(const CatalogMember& member, bool textTags)
{
    if (!textTags) return HexUpper(member.identifier);
    std::string key;
    key.reserve(member.identifier.size() / 2);
    for (std::size_t i = 0; i + 1 < member.identifier.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(member.identifier[i] | (member.identifier[i + 1] << 8));
        if (c == 0) break;
        // Tags are hexadecimal digits; anything else cannot match a computed hash and is kept
        // only so that distinct tags stay distinct.
        key.push_back(c >= u'a' && c <= u'z' ? static_cast<char>(c - u'a' + 'A')
                      : c < 0x80             ? static_cast<char>(c)
                                             : '?');
    }
    return key;
}

std::optional<MemberDigest> MemberDigestOf(const CatalogMember& member, bool textTags)
{
    if (!member.attributes.empty()) {
        auto set = ReadSingle(member.attributes, Tag::Set);
        if (!set) return std::nullopt;
        auto attributes = ParseAttributes(set->content);
        if (!attributes) return std::nullopt;
        for (const AttributeView& a : *attributes) {
            if (!SameBytes(a.type, Oids::SpcIndirectData)) continue;
            if (a.values.size() != 1) return std::nullopt;
            auto value = ReadSingle(a.values[0], Tag::Sequence);
            auto indirect = value ? ParseIndirectData(value->content) : std::nullopt;
            if (!indirect) return std::nullopt;
            return MemberDigest{indirect->algorithm, ByteBuffer(indirect->digest.begin(), indirect->digest.end())};
        }
    }
    ByteBuffer digest;
    if (textTags) {
        const std::string key = MemberKey(member, true);
        if (key.size() % 2) return std::nullopt;
        auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
        for (std::size_t i = 0; i < key.size(); i += 2) {
            const int high = nibble(key[i]);
            const int low = nibble(key[i + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            digest.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
    } else {
        digest.assign(member.identifier.begin(), member.identifier.end());
    }
    if (digest.size() == 20) return MemberDigest{DigestAlgorithm::Sha1, std::move(digest)};
    if (digest.size() == 32) return MemberDigest{DigestAlgorithm::Sha256, std::move(digest)};
    return std::nullopt;
}

}  // namespace Platform::Detail
