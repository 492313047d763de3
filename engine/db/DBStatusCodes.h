#pragma once
// Status codes of the database module, in the support library's code space.
#include <cstdint>

namespace TQ::DBStatusCode {

inline constexpr std::uint32_t TlsAllocFailed = 9;
inline constexpr std::uint32_t TlsSetFailed = 11;
inline constexpr std::uint32_t OpenFailed = 13;
inline constexpr std::uint32_t CatalogsDisabled = 29;
inline constexpr std::uint32_t ConfigurationKeyMissing = 31;
// Not a failure: the catalog is stored unchanged and need not be read.
inline constexpr std::uint32_t CatalogUnchanged = 33;

}  // namespace TQ::DBStatusCode
