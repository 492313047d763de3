#include "platform/linux/trust/ScriptSubject.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cctype>

#include "platform/linux/Utf.h"

namespace Platform::Detail {
namespace {

constexpr ScriptSubject::CommentSyntax kHashComments{u"# ", u"SIG # Begin signature block",
                                                     u"SIG # End signature block", u""};
constexpr ScriptSubject::CommentSyntax kXmlComments{u"<!-- ", u"SIG # Begin signature block",
                                                    u"SIG # End signature block", u" -->"};
constexpr ScriptSubject::CommentSyntax kCComments{u"/* ", u"SIG # Begin signature block", u"SIG # End signature block",
                                                  u" */"};

struct ScriptKind {
    std::string_view extension;
    const ScriptSubject::CommentSyntax* syntax;
};
constexpr ScriptKind kScriptKinds[] = {
    {".ps1", &kHashComments}, {".psd1", &kHashComments}, {".psm1", &kHashComments}, {".ps1xml", &kXmlComments},
    {".psc1", &kXmlComments}, {".cdxml", &kXmlComments}, {".mof", &kCComments},
};

bool EndsWithNoCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size()) return false;
    return std::equal(
        suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

bool IsBase64(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/' ||
           c == u'=';
}

std::optional<ByteBuffer> DecodeBase64(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    ByteBuffer out(text.size() / 4 * 3);
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// One line of text: its content without the line break, and where the next line starts.
struct Line {
    std::u16string_view content;
    std::size_t next;
};

Line LineAt(std::u16string_view text, std::size_t start)
{
    std::size_t end = text.find(u'\n', start);
    const std::size_t next = end == std::u16string_view::npos ? text.size() : end + 1;
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view content = text.substr(start, end - start);
    if (content.ends_with(u'\r')) content.remove_suffix(1);
    return {content, next};
}

}  // namespace

const ScriptSubject::CommentSyntax* ScriptSubject::SyntaxForName(std::string_view fileName)
{
    for (const ScriptKind& kind : kScriptKinds)
        if (EndsWithNoCase(fileName, kind.extension)) return kind.syntax;
    return nullptr;
}

ScriptSubject::ScriptSubject(ByteSpan bytes, const CommentSyntax& syntax)
    : bytes_(bytes), utf16_(bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
{
    if (utf16_) {
        text_.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < text_.size(); ++i)
            text_[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    } else {
        text_ = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    contentEnd_ = text_.size();
    FindSignatureBlock(text_, syntax);
}

void ScriptSubject::FindSignatureBlock(std::u16string_view text, const CommentSyntax& syntax)
{
    const std::u16string header =
        std::u16string(syntax.open) + std::u16string(syntax.header) + std::u16string(syntax.close);
    const std::u16string footer =
        std::u16string(syntax.open) + std::u16string(syntax.footer) + std::u16string(syntax.close);
    std::size_t at = 0;
    while (at < text.size() && LineAt(text, at).content != header) at = LineAt(text, at).next;
    if (at >= text.size()) return;

    std::string base64;
    for (Line line = LineAt(text, LineAt(text, at).next);; line = LineAt(text, line.next)) {
        if (line.content == footer) {
            // Text after the block is not covered by the signature: the file is not as signed.
            blockIntact_ = line.next == text.size();
            break;
        }
        if (line.next >= text.size() && line.content.empty()) return;  // no footer
        if (!line.content.starts_with(syntax.open) || !line.content.ends_with(syntax.close)) return;
        std::u16string_view payload = line.content.substr(syntax.open.size());
        payload.remove_suffix(syntax.close.size());
        if (!std::all_of(payload.begin(), payload.end(), IsBase64)) return;
        base64.append(payload.begin(), payload.end());
    }
    auto decoded = DecodeBase64(base64);
    if (!decoded) return;
    signature_ = std::move(*decoded);
    // The line break before the block belongs to the block.
    contentEnd_ = at;
    if (contentEnd_ > 0 && text[contentEnd_ - 1] == u'\n') --contentEnd_;
    if (contentEnd_ > 0 && text[contentEnd_ - 1] == u'\r') --contentEnd_;
}

std::optional<ByteBuffer> ScriptSubject::ContentDigest(DigestAlgorithm algorithm) const
{
    if (!blockIntact_) return std::nullopt;
    if (utf16_) return ComputeDigest(algorithm, bytes_.first(2 * contentEnd_));
    static_assert(std::endian::native == std::endian::little, "UTF-16LE is hashed from memory");
    return ComputeDigest(algorithm, ByteSpan(reinterpret_cast<const std::uint8_t*>(text_.data()), 2 * contentEnd_));
}

}  // namespace Platform::Detail
