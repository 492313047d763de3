#pragma once
// Message levels: a smaller number is more severe. A message passes when its level is at most the
// logger's level; level 0 lets nothing pass.
#include <cstdint>

namespace CX::Log {

inline constexpr std::uint32_t LevelNone = 0;
inline constexpr std::uint32_t LevelError = 1;
inline constexpr std::uint32_t LevelWarning = 2;
inline constexpr std::uint32_t LevelInfo = 3;
inline constexpr std::uint32_t LevelVerbose = 4;
inline constexpr std::uint32_t LevelDebug = 5;

}  // namespace CX::Log
