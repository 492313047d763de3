#pragma once
// Logging for the engine. A line that cannot be written changes no outcome, so its Status is
// dropped here, once, instead of at every call.
#include <cstdint>

#include "cx/log/Logger.h"

namespace EngineLog {

template <class... Args>
void Write(std::uint32_t level, const char* channel, const char* format, const Args&... args)
{
    CX::Log::Logger& logger = CX::Log::Logger::Instance();
    if (!logger.IsEnabled(level)) return;
    (void)logger.Log(level, channel, format, args...);
}

}  // namespace EngineLog
