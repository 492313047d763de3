#pragma once
// The structure of a PKCS #7 / CMS SignedData message, as views into the encoded bytes. Nothing
// is copied or verified here; the verifiers work on these views.
#include <optional>
#include <vector>

#include "platform/linux/trust/Der.h"

namespace Platform::Detail {

struct AttributeView {
    ByteSpan type;                 // OID content
    std::vector<ByteSpan> values;  // each value's whole encoding
};

struct SignerInfoView {
    ByteSpan issuer;           // whole Name encoding, with issuerAndSerialNumber
    ByteSpan serial;           // whole INTEGER encoding
    ByteSpan subjectKeyId;     // key identifier content, with the [0] choice
    ByteSpan digestAlgorithm;  // OID content
    bool hasAuthenticatedAttributes = false;
    ByteSpan authenticatedAttributes;  // whole [0] element; the signature covers it re-tagged as SET
    std::vector<AttributeView> signedAttributes;
    ByteSpan signatureAlgorithm;  // OID content
    ByteSpan signature;           // OCTET STRING content
    std::vector<AttributeView> unsignedAttributes;

    const AttributeView* FindSigned(ByteSpan type) const;
    const AttributeView* FindUnsigned(ByteSpan type) const;
};

struct SignedDataView {
    ByteSpan contentType;  // OID content
    // The element inside the content's [0] EXPLICIT wrapper: a SEQUENCE in Authenticode and
    // trust lists, an OCTET STRING in timestamp tokens. Empty when the content is detached.
    std::optional<DerElement> content;
    std::vector<ByteSpan> certificates;  // whole encodings, in message order
    std::vector<SignerInfoView> signers;
};

// Parses a ContentInfo holding SignedData. Trailing bytes after the ContentInfo (padding of a
// certificate-table entry) are ignored.
std::optional<SignedDataView> ParseSignedData(ByteSpan contentInfo);
std::optional<SignerInfoView> ParseSignerInfo(ByteSpan whole);
// A SET OF Attribute's content.
std::optional<std::vector<AttributeView>> ParseAttributes(ByteSpan setContent);

}  // namespace Platform::Detail
