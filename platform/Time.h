#pragma once
// High-resolution counter and local wall-clock time.
#include "platform/Types.h"

namespace Platform {

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// A monotonic counter; QueryPerformanceFrequency gives its ticks per second.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

void GetLocalTime(SYSTEMTIME* time);

}  // namespace Platform
