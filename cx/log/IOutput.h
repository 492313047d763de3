#pragma once
// Receives finished log lines. Called under the logger's lock, one thread at a time; an output must
// not log through the same logger.
#include <cstdint>

#include "cx/Status.h"

namespace CX::Log {

class IOutput {
public:
    virtual ~IOutput() = default;
    virtual Status Write(std::uint32_t level, const char* channel, const char* line, std::uint32_t length) = 0;
};

}  // namespace CX::Log
