#include "platform/linux/trust/PemCertificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace Platform::Detail {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The body of a block as plain base64 lines, decoded in one call; nothing when it holds anything
// else (header lines, stray characters), which OpenSSL's own reader then judges. The lines are
// copied whole: the decoder refuses any character that is not base64, and padding is allowed
// only at the end.
std::optional<ByteBuffer> DecodePlainBody(std::string_view body)
{
    std::string text(body.size(), '\0');
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < body.size();) {
        std::size_t end = body.find('\n', pos);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(pos, end - pos);
        while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        std::memcpy(text.data() + length, line.data(), line.size());
        length += line.size();
        pos = end + 1;
    }
    const std::string_view base64(text.data(), length);
    const std::size_t padding = length - (base64.find_last_not_of('=') + 1);
    if (length == 0 || length % 4 != 0 || padding > 2 || base64.find('=') < length - padding) return std::nullopt;
    ByteBuffer der(length / 4 * 3);
    const int decoded =
        EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(length));
    if (decoded < 0 || static_cast<std::size_t>(decoded) != der.size()) return std::nullopt;
    der.resize(der.size() - padding);
    return der;
}

// OpenSSL's reader over one whole block, for the blocks the plain decoding leaves to it.
std::optional<ByteBuffer> DecodeWithOpenSsl(std::string_view block)
{
    const std::string lines = std::string(block) + "\n";
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(lines.data(), static_cast<int>(lines.size())), BIO_free);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    std::optional<ByteBuffer> der;
    if (bio && PEM_read_bio(bio.get(), &name, &header, &data, &length) && length > 0) der.emplace(data, data + length);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    ERR_clear_error();
    return der;
}

bool AtLineStart(std::string_view text, std::size_t pos) { return pos == 0 || text[pos - 1] == '\n'; }

// The label of a "-----BEGIN label-----" line starting at pos, and where the line ends.
std::optional<std::string_view> BeginLabel(std::string_view text, std::size_t pos, std::size_t& lineEnd)
{
    lineEnd = text.find('\n', pos);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(pos, lineEnd - pos);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.size() < kBegin.size() + kDashes.size() || !line.ends_with(kDashes)) return std::nullopt;
    return line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
}

}  // namespace

std::vector<PemCertificate> ReadPemCertificates(std::string_view text)
{
    std::vector<PemCertificate> certificates;
    std::size_t pos = 0;
    while ((pos = text.find(kBegin, pos)) != std::string_view::npos) {
        if (!AtLineStart(text, pos)) {
            pos += kBegin.size();
            continue;
        }
        std::size_t bodyStart = 0;
        std::optional<std::string_view> label = BeginLabel(text, pos, bodyStart);
        if (!label) {
            pos += kBegin.size();
            continue;
        }
        const std::string endLine = std::string(kEnd) + std::string(*label) + std::string(kDashes);
        std::size_t end = text.find(endLine, bodyStart);
        while (end != std::string_view::npos && !AtLineStart(text, end)) end = text.find(endLine, end + 1);
        if (end == std::string_view::npos) break;  // an unfinished block ends the text
        const std::size_t blockEnd = end + endLine.size();

        const bool plain = *label == PEM_STRING_X509 || *label == PEM_STRING_X509_OLD;
        const bool trusted = *label == PEM_STRING_X509_TRUSTED;
        if (plain || trusted) {
            std::optional<ByteBuffer> der = DecodePlainBody(text.substr(bodyStart, end - bodyStart));
            if (!der) der = DecodeWithOpenSsl(text.substr(pos, blockEnd - pos));
            if (der) certificates.push_back({std::move(*der), trusted});
        }
        pos = blockEnd;
    }
    return certificates;
}

}  // namespace Platform::Detail
