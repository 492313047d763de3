#pragma once
// Lays out one log line and hands it to an output.
#include <cstdint>

#include "cx/Status.h"
#include "cx/log/IOutput.h"

namespace CX::Log {

class IFormatter {
public:
    virtual ~IFormatter() = default;
    // Returns the output's status.
    virtual Status Format(IOutput& output, std::uint32_t level, const char* channel, const char* text,
                          std::uint32_t length) = 0;
};

}  // namespace CX::Log
