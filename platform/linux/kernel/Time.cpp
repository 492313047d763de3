#include "platform/Time.h"

#include <time.h>

#include "platform/Errors.h"
#include "platform/linux/ErrnoMap.h"

namespace Platform {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    timespec now;
    if (count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        Detail::SetLastErrorFromErrno();
        return 0;
    }
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return 1;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (frequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    frequency->QuadPart = 1000000000LL;
    return 1;
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (time == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap second field
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

}  // namespace Platform
