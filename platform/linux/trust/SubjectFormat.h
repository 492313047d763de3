#pragma once
// A signed file as the trust provider sees it, whatever its format: where its signature is, what
// that signature signs and how catalogs list it. One reader per format; the verifier above stays
// format-blind.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/linux/Bytes.h"
#include "platform/linux/pe/PeImage.h"
#include "platform/linux/trust/Digest.h"

namespace Platform::Detail {

class SubjectFormat {
public:
    virtual ~SubjectFormat() = default;

    // The primary signature, a whole ContentInfo with maybe padding after it; empty when the file
    // carries none.
    virtual ByteSpan Signature() const = 0;
    // A catalog signs its own trust list; every other format signs SPC_INDIRECT_DATA naming the
    // digest of its content.
    virtual bool SignsTrustList() const { return false; }
    // The digest of the signed content; nothing when the file's layout does not allow one (the
    // content cannot be told apart from the signature, or the signature is not where it must be).
    virtual std::optional<ByteBuffer> ContentDigest(DigestAlgorithm algorithm) const = 0;
    // Catalogs list PE images and cabinets by their content digest and every other file by the
    // digest of its bytes.
    virtual bool ListedByContentDigest() const { return false; }
};

// The reader for the file's format, told by its bytes and, for scripts, by its name's extension;
// null when the file is none of the signed formats.
std::unique_ptr<SubjectFormat> ReadSubjectFormat(ByteSpan bytes, const PeImage* image, std::string_view fileName);

}  // namespace Platform::Detail
