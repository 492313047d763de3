#pragma once
// A signed script: text whose signature sits at its end as base64 in a block of comment lines,
// "# SIG # Begin signature block" ... "# SIG # End signature block" in the comment syntax of the
// script's language. What is signed is the text before that block (without the line break that
// ends it) as UTF-16LE: a UTF-16LE file (byte-order mark FF FE) as it is, any other as UTF-8
// converted to UTF-16.
#include <string>

#include "platform/linux/trust/SubjectFormat.h"

namespace Platform::Detail {

class ScriptSubject : public SubjectFormat {
public:
    struct CommentSyntax {
        std::u16string_view open, header, footer, close;
    };
    // The comment syntax scripts with this name's extension use, or null when it is no script.
    static const CommentSyntax* SyntaxForName(std::string_view fileName);

    ScriptSubject(ByteSpan bytes, const CommentSyntax& syntax);

    ByteSpan Signature() const override { return signature_; }
    std::optional<ByteBuffer> ContentDigest(DigestAlgorithm algorithm) const override;

private:
    void FindSignatureBlock(std::u16string_view text, const CommentSyntax& syntax);

    ByteSpan bytes_;
    bool utf16_ = false;
    std::u16string text_;         // the file as UTF-16
    std::size_t contentEnd_ = 0;  // in UTF-16 units
    bool blockIntact_ = true;     // nothing but a line break follows the block
    ByteBuffer signature_;
};

}  // namespace Platform::Detail
