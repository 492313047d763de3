#pragma once
// A catalog: PKCS #7 signed data whose content is a certificate trust list. The reader validates
// the structure once and then walks the members in place, without copying anything; the bytes
// must outlive it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/linux/trust/IndirectData.h"
#include "platform/linux/trust/SignedData.h"

namespace Platform::Detail {

struct CatalogMember {
    ByteSpan identifier;  // the subject identifier's value (member tag or raw hash)
    ByteSpan attributes;  // the whole encoded attribute SET, or empty
};

class CatalogReader {
public:
    // The reader, or nothing with *error set to the last-error value that says why: bytes that are
    // not signed data, or signed data whose content is not a well-formed trust list.
    static std::optional<CatalogReader> Parse(ByteSpan bytes, DWORD* error);

    const SignedDataView& Message() const { return message_; }
    ByteSpan Content() const { return message_.content->whole; }

    DWORD Version() const { return version_; }
    const std::vector<ByteSpan>& SubjectUsage() const { return usage_; }  // OID contents
    ByteSpan ListIdentifier() const { return listIdentifier_; }
    ByteSpan SequenceNumber() const { return sequenceNumber_; }  // INTEGER content
    std::int64_t ThisUpdate() const { return thisUpdate_; }
    std::optional<std::int64_t> NextUpdate() const { return nextUpdate_; }
    ByteSpan SubjectAlgorithm() const { return subjectAlgorithm_; }  // OID content
    ByteSpan SubjectAlgorithmParameters() const { return subjectAlgorithmParameters_; }
    bool HasTextMemberTags() const;                      // subject algorithm 1.3.6.1.4.1.311.12.1.2
    ByteSpan Extensions() const { return extensions_; }  // the Extensions SEQUENCE's content

    std::size_t MemberCount() const { return memberCount_; }
    // Members are addressed by their offset inside Subjects(); 0 is the first. Returns the member
    // and the offset of the next one, or nothing past the last.
    ByteSpan Subjects() const { return subjects_; }
    std::optional<CatalogMember> MemberAt(std::size_t offset, std::size_t* next) const;

private:
    explicit CatalogReader(SignedDataView message) : message_(std::move(message)) {}
    bool ParseTrustList();

    SignedDataView message_;
    DWORD version_ = 0;
    std::vector<ByteSpan> usage_;
    ByteSpan listIdentifier_;
    ByteSpan sequenceNumber_;
    std::int64_t thisUpdate_ = 0;
    std::optional<std::int64_t> nextUpdate_;
    ByteSpan subjectAlgorithm_;
    ByteSpan subjectAlgorithmParameters_;
    ByteSpan subjects_;
    ByteSpan extensions_;
    std::size_t memberCount_ = 0;
};

// The key a member is looked up by: its tag as uppercase text (text tags, without the trailing
// NUL) or the uppercase hexadecimal of its raw hash.
std::string MemberKey(const CatalogMember& member, bool textTags);
// Uppercase hexadecimal of bytes.
std::string HexUpper(ByteSpan bytes);

// The digest a member vouches for: its SPC_INDIRECT_DATA digest; or, for a member without one
// (the compatibility members the system adds to catalogs of the newer format), its own
// identifier, raw or decoded from its hexadecimal tag, whose length names the algorithm (20 bytes
// SHA-1, 32 SHA-256). Nothing when the member vouches for no usable digest: malformed
// attributes or indirect data, or an identifier of any other length.
struct MemberDigest {
    DigestAlgorithm algorithm = DigestAlgorithm::Sha1;
    ByteBuffer digest;
};
std::optional<MemberDigest> MemberDigestOf(const CatalogMember& member, bool textTags);

}  // namespace Platform::Detail
