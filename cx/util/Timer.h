#pragma once
// Elapsed time on the platform's high-resolution counter.
#include <cstdint>

#include "cx/Status.h"

namespace CX::Util {

class Timer {
public:
    // Reads the counter frequency and starts.
    Timer();
    virtual ~Timer();

    Status Restart();

    // Seconds since construction or the last Restart; 0.0 when the counter cannot be read.
    double ElapsedSeconds() const;

private:
    std::int64_t frequency_ = 0;
    std::int64_t start_ = 0;
};

}  // namespace CX::Util
