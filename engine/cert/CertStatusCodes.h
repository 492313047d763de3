#pragma once
// Status codes of the signature engine, in the support library's code space.
#include <cstdint>

namespace CertStatusCode {

inline constexpr std::uint32_t OpenFailed = 13;
inline constexpr std::uint32_t FileSizeUnreadable = 27;

}  // namespace CertStatusCode
