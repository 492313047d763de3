#include "platform/linux/trust/Der.h"

#include <algorithm>
#include <cstring>

namespace Platform::Detail {

namespace {

// Outer message layers nest only a few deep; the bound keeps crafted input from recursing far.
constexpr int kMaxIndefiniteDepth = 8;

struct Header {
    std::uint8_t tag = 0;
    std::size_t contentStart = 0;
    std::optional<std::size_t> length;  // nothing: indefinite
};

std::optional<Header> ReadHeader(ByteSpan data, std::size_t pos)
{
    const std::size_t n = data.size();
    if (pos >= n || n - pos < 2) return std::nullopt;
    Header h;
    h.tag = data[pos];
    if ((h.tag & 0x1F) == 0x1F) return std::nullopt;  // multi-byte tag numbers are not used here
    std::size_t at = pos + 1;
    std::size_t length = data[at++];
    if (length == 0x80) {
        h.contentStart = at;
        return h;
    }
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        if (count > 4 || n - at < count) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data[at++];
    }
    if (length > n - at) return std::nullopt;
    h.contentStart = at;
    h.length = length;
    return h;
}

// The offset of the end-of-contents marker closing indefinite-length content that starts at at.
std::optional<std::size_t> EndOfContents(ByteSpan data, std::size_t at, int depth)
{
    if (depth > kMaxIndefiniteDepth) return std::nullopt;
    for (;;) {
        if (data.size() - at < 2) return std::nullopt;
        if (data[at] == 0 && data[at + 1] == 0) return at;
        const auto h = ReadHeader(data, at);
        if (!h) return std::nullopt;
        if (h->length) {
            at = h->contentStart + *h->length;
            continue;
        }
        if (!(h->tag & 0x20)) return std::nullopt;  // only constructed encodings may be indefinite
        const auto end = EndOfContents(data, h->contentStart, depth + 1);
        if (!end) return std::nullopt;
        at = *end + 2;
    }
}

}  // namespace

std::optional<DerElement> DerReader::Next()
{
    const auto h = ReadHeader(data_, pos_);
    if (!h) return std::nullopt;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    if (h->length) {
        contentEnd = h->contentStart + *h->length;
        end = contentEnd;
    } else {
        if (lengths_ != Lengths::IndefiniteToo || !(h->tag & 0x20)) return std::nullopt;
        const auto eoc = EndOfContents(data_, h->contentStart, 1);
        if (!eoc) return std::nullopt;
        contentEnd = *eoc;
        end = *eoc + 2;
    }
    DerElement e;
    e.tag = h->tag;
    e.content = data_.subspan(h->contentStart, contentEnd - h->contentStart);
    e.whole = data_.subspan(pos_, end - pos_);
    pos_ = end;
    return e;
}

std::optional<DerElement> DerReader::Read(std::uint8_t tag)
{
    if (PeekTag() != tag || AtEnd()) return std::nullopt;
    const std::size_t saved = pos_;
    auto e = Next();
    if (!e) pos_ = saved;
    return e;
}

std::optional<DerElement> ReadSingle(ByteSpan data, std::uint8_t tag, bool allowTrailing, Lengths lengths)
{
    DerReader r(data, lengths);
    auto e = r.Read(tag);
    if (!e || (!allowTrailing && !r.AtEnd())) return std::nullopt;
    return e;
}

bool SameBytes(ByteSpan a, ByteSpan b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

std::string OidToText(ByteSpan content)
{
    std::string out;
    std::uint64_t value = 0;
    bool first = true;
    if (content.empty() || (content.back() & 0x80)) return {};
    for (std::uint8_t b : content) {
        if (value > (UINT64_MAX >> 7)) return {};
        value = (value << 7) | (b & 0x7F);
        if (b & 0x80) continue;
        if (first) {
            const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            out += std::to_string(top);
            out += '.';
            out += std::to_string(value - top * 40);
            first = false;
        } else {
            out += '.';
            out += std::to_string(value);
        }
        value = 0;
    }
    return out;
}

std::optional<std::int64_t> ParseTime(const DerElement& time)
{
    const ByteSpan c = time.content;
    std::size_t yearDigits;
    if (time.tag == Tag::UtcTime)
        yearDigits = 2;
    else if (time.tag == Tag::GeneralizedTime)
        yearDigits = 4;
    else
        return std::nullopt;
    // YY[YY]MMDDHHMM[SS][.fff]Z; offsets other than Z are not used by signers.
    if (c.size() < yearDigits + 8 + 1) return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t count, int& out) {
        out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (at + i >= c.size() || c[at + i] < '0' || c[at + i] > '9') return false;
            out = out * 10 + (c[at + i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second = 0;
    std::size_t at = 0;
    if (!digits(at, yearDigits, year)) return std::nullopt;
    at += yearDigits;
    if (yearDigits == 2) year += year < 50 ? 2000 : 1900;
    if (!digits(at, 2, month) || !digits(at + 2, 2, day) || !digits(at + 4, 2, hour) || !digits(at + 6, 2, minute))
        return std::nullopt;
    at += 8;
    if (at < c.size() && c[at] >= '0' && c[at] <= '9') {
        if (!digits(at, 2, second)) return std::nullopt;
        at += 2;
    }
    if (at < c.size() && c[at] == '.') {
        ++at;
        while (at < c.size() && c[at] >= '0' && c[at] <= '9') ++at;
    }
    if (at + 1 != c.size() || c[at] != 'Z') return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // Days from the civil date (proleptic Gregorian), so no time-zone state is involved.
    const int y = year - (month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

namespace Oids {
namespace {
constexpr std::uint8_t kSignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr std::uint8_t kData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
constexpr std::uint8_t kContentType[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03};
constexpr std::uint8_t kMessageDigest[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};
constexpr std::uint8_t kSigningTime[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05};
constexpr std::uint8_t kCounterSignature[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x06};
constexpr std::uint8_t kTstInfo[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x01, 0x04};
constexpr std::uint8_t kSpcIndirectData[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x04};
constexpr std::uint8_t kSpcPeImageData[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0F};
constexpr std::uint8_t kSpcNestedSignature[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x04, 0x01};
constexpr std::uint8_t kRfc3161CounterSign[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x03, 0x03, 0x01};
constexpr std::uint8_t kCertTrustList[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0A, 0x01};
constexpr std::uint8_t kCatalogHashText[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0C, 0x01, 0x02};
constexpr std::uint8_t kCatalogHashRaw[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0C, 0x01, 0x03};
constexpr std::uint8_t kLifetimeSigning[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0A, 0x03, 0x0D};
constexpr std::uint8_t kMd5[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05};
constexpr std::uint8_t kSha1[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr std::uint8_t kSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
constexpr std::uint8_t kSha384[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02};
constexpr std::uint8_t kSha512[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03};
constexpr std::uint8_t kMd5WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04};
constexpr std::uint8_t kSha1WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
constexpr std::uint8_t kRsaPss[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A};
constexpr std::uint8_t kSha256WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
constexpr std::uint8_t kSha384WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C};
constexpr std::uint8_t kSha512WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D};
}  // namespace
const ByteSpan SignedData{kSignedData};
const ByteSpan Data{kData};
const ByteSpan ContentType{kContentType};
const ByteSpan MessageDigest{kMessageDigest};
const ByteSpan SigningTime{kSigningTime};
const ByteSpan CounterSignature{kCounterSignature};
const ByteSpan TstInfo{kTstInfo};
const ByteSpan SpcIndirectData{kSpcIndirectData};
const ByteSpan SpcPeImageData{kSpcPeImageData};
const ByteSpan SpcNestedSignature{kSpcNestedSignature};
const ByteSpan Rfc3161CounterSign{kRfc3161CounterSign};
const ByteSpan CertTrustList{kCertTrustList};
const ByteSpan CatalogHashText{kCatalogHashText};
const ByteSpan CatalogHashRaw{kCatalogHashRaw};
const ByteSpan LifetimeSigning{kLifetimeSigning};
const ByteSpan Md5{kMd5};
const ByteSpan Sha1{kSha1};
const ByteSpan Sha256{kSha256};
const ByteSpan Sha384{kSha384};
const ByteSpan Sha512{kSha512};
const ByteSpan Sha1WithRsa{kSha1WithRsa};
const ByteSpan Sha256WithRsa{kSha256WithRsa};
const ByteSpan Sha384WithRsa{kSha384WithRsa};
const ByteSpan Sha512WithRsa{kSha512WithRsa};
const ByteSpan Md5WithRsa{kMd5WithRsa};
const ByteSpan RsaPss{kRsaPss};
}  // namespace Oids

}  // namespace Platform::Detail
