#pragma once
// A key of an encoded X.509 name that names comparing equal under OpenSSL's canonical form always
// share: how often each ASCII letter (either case) and digit occurs in its attribute values.
// The canonical form folds ASCII case, collapses spaces, re-encodes strings as UTF-8 and re-sorts
// the values of one relative name, and none of that moves a letter or digit in or out. Most names
// that differ differ in this key, so a lookup compares names in full only where keys match.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/linux/Bytes.h"

namespace Platform::Detail {

using NameKey = std::array<std::uint8_t, 36>;  // '0'..'9', then 'a'..'z'; counts stop at 255

// Nothing when der is not a name (a SEQUENCE of SETs of type-and-value SEQUENCEs).
std::optional<NameKey> NameKeyOf(ByteSpan der);

}  // namespace Platform::Detail
