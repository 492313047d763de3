#pragma once
// Result codes of the support library. The engine defines further codes in the same numeric space.
#include <cstdint>

namespace CX::StatusCode {

inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t NotFound = 3;
inline constexpr std::uint32_t BufferTooSmall = 6;
inline constexpr std::uint32_t LimitExceeded = 7;
inline constexpr std::uint32_t FormatOverflow = 10;
inline constexpr std::uint32_t WriteFailed = 11;
inline constexpr std::uint32_t InvalidArgument = 16;
inline constexpr std::uint32_t VersionTooNew = 17;
inline constexpr std::uint32_t NotInitialized = 18;
inline constexpr std::uint32_t ConversionFailed = 21;
inline constexpr std::uint32_t OutOfMemory = 22;
inline constexpr std::uint32_t SystemCallFailed = 23;
inline constexpr std::uint32_t LevelNotAllowed = 30;

}  // namespace CX::StatusCode
