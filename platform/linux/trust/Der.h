#pragma once
// A bounds-checked reader of DER (single-byte tags, definite lengths), the subset that
// signatures, timestamps and trust lists use. Every element it returns lies inside its input.
// A reader made for BER's indefinite lengths also takes those, for the outer layers of a
// signed message that some signers stream out that way; what it finds inside stays DER unless
// read by such a reader again.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {

namespace Tag {
constexpr std::uint8_t Boolean = 0x01;
constexpr std::uint8_t Integer = 0x02;
constexpr std::uint8_t BitString = 0x03;
constexpr std::uint8_t OctetString = 0x04;
constexpr std::uint8_t Null = 0x05;
constexpr std::uint8_t Oid = 0x06;
constexpr std::uint8_t UtcTime = 0x17;
constexpr std::uint8_t GeneralizedTime = 0x18;
constexpr std::uint8_t Sequence = 0x30;
constexpr std::uint8_t Set = 0x31;
constexpr std::uint8_t ContextConstructed0 = 0xA0;
constexpr std::uint8_t ContextConstructed1 = 0xA1;
constexpr std::uint8_t ContextPrimitive0 = 0x80;
}  // namespace Tag

struct DerElement {
    std::uint8_t tag = 0;
    ByteSpan content;  // the value, without tag and length
    ByteSpan whole;    // tag, length and value
};

enum class Lengths { Definite, IndefiniteToo };

class DerReader {
public:
    explicit DerReader(ByteSpan data, Lengths lengths = Lengths::Definite) : data_(data), lengths_(lengths) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    // The next element's tag, or 0 at the end.
    std::uint8_t PeekTag() const { return AtEnd() ? 0 : data_[pos_]; }
    // The next element, whatever its tag; nothing at the end or when it does not fit.
    std::optional<DerElement> Next();
    // The next element when it has this tag; otherwise nothing and the position is unchanged.
    std::optional<DerElement> Read(std::uint8_t tag);
    // Like Read, for optional fields: nothing (without error) when the tag differs.
    std::optional<DerElement> ReadOptional(std::uint8_t tag) { return PeekTag() == tag ? Read(tag) : std::nullopt; }
    ByteSpan Rest() const { return data_.subspan(pos_ < data_.size() ? pos_ : data_.size()); }

private:
    ByteSpan data_;
    Lengths lengths_;
    std::size_t pos_ = 0;
};

// Reads exactly one element of the given tag filling the whole input (trailing bytes allowed
// when allowTrailing is set, as after a signature padded to eight bytes).
std::optional<DerElement> ReadSingle(ByteSpan data, std::uint8_t tag, bool allowTrailing = false,
                                     Lengths lengths = Lengths::Definite);

bool SameBytes(ByteSpan a, ByteSpan b);

// Dotted text of an OID's content bytes ("1.3.6.1..."), empty when malformed.
std::string OidToText(ByteSpan content);

// Seconds since 1970 of a UTCTime or GeneralizedTime element, or nothing.
std::optional<std::int64_t> ParseTime(const DerElement& time);

// Known object identifiers, as the content bytes of their encoding.
namespace Oids {
extern const ByteSpan SignedData;          // 1.2.840.113549.1.7.2
extern const ByteSpan Data;                // 1.2.840.113549.1.7.1
extern const ByteSpan ContentType;         // 1.2.840.113549.1.9.3
extern const ByteSpan MessageDigest;       // 1.2.840.113549.1.9.4
extern const ByteSpan SigningTime;         // 1.2.840.113549.1.9.5
extern const ByteSpan CounterSignature;    // 1.2.840.113549.1.9.6
extern const ByteSpan TstInfo;             // 1.2.840.113549.1.9.16.1.4
extern const ByteSpan SpcIndirectData;     // 1.3.6.1.4.1.311.2.1.4
extern const ByteSpan SpcPeImageData;      // 1.3.6.1.4.1.311.2.1.15
extern const ByteSpan SpcNestedSignature;  // 1.3.6.1.4.1.311.2.4.1
extern const ByteSpan Rfc3161CounterSign;  // 1.3.6.1.4.1.311.3.3.1
extern const ByteSpan CertTrustList;       // 1.3.6.1.4.1.311.10.1
extern const ByteSpan CatalogHashText;     // 1.3.6.1.4.1.311.12.1.2
extern const ByteSpan CatalogHashRaw;      // 1.3.6.1.4.1.311.12.1.3
extern const ByteSpan LifetimeSigning;     // 1.3.6.1.4.1.311.10.3.13
extern const ByteSpan Md5;
extern const ByteSpan Sha1;
extern const ByteSpan Sha256;
extern const ByteSpan Sha384;
extern const ByteSpan Sha512;
extern const ByteSpan Sha1WithRsa;
extern const ByteSpan Sha256WithRsa;
extern const ByteSpan Sha384WithRsa;
extern const ByteSpan Sha512WithRsa;
extern const ByteSpan Md5WithRsa;
extern const ByteSpan RsaPss;
}  // namespace Oids

}  // namespace Platform::Detail
