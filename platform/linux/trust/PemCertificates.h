#pragma once
// The certificates of a PEM text (a bundle of anchors): each "CERTIFICATE", "X509 CERTIFICATE" or
// "TRUSTED CERTIFICATE" block decoded to its DER bytes, in the order of the text. Text around
// the blocks and blocks of other kinds are passed over; a block that does not decode is left out.
#include <string_view>
#include <vector>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {

struct PemCertificate {
    ByteBuffer der;
    bool trusted = false;  // a "TRUSTED CERTIFICATE" block: trust settings follow the certificate
};

std::vector<PemCertificate> ReadPemCertificates(std::string_view text);

}  // namespace Platform::Detail
