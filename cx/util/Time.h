#pragma once
// A local wall-clock timestamp.
#include <cstdint>

namespace CX::Util {

class Time {
public:
    // Reads the current local time.
    Time();
    virtual ~Time();

    // Reads the current local time again.
    void Refresh();

    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;  // 0 = Sunday
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
};

}  // namespace CX::Util
