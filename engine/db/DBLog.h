#pragma once
// Logging of the database module on channel "DBModule".
#include "cx/log/Logger.h"
#include "engine/support/EngineLog.h"

namespace TQ::DBLog {

inline constexpr const char* kChannel = "DBModule";

inline bool Allows(std::uint32_t level) { return level <= CX::Log::Logger::Instance().GetLevel(); }

template <class... Args>
void Write(std::uint32_t level, const char* format, const Args&... args)
{
    EngineLog::Write(level, kChannel, format, args...);
}

}  // namespace TQ::DBLog
