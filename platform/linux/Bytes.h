#pragma once
// Bytes as the Linux layer passes them: a view of bytes owned elsewhere, or bytes owned.
#include <cstdint>
#include <span>
#include <vector>

namespace Platform::Detail {

using ByteSpan = std::span<const std::uint8_t>;
using ByteBuffer = std::vector<std::uint8_t>;

}  // namespace Platform::Detail
