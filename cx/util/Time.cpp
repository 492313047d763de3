#include "cx/util/Time.h"

#include "platform/Time.h"

namespace CX::Util {

Time::Time() { Refresh(); }
Time::~Time() = default;

void Time::Refresh()
{
    Platform::SYSTEMTIME now{};
    Platform::GetLocalTime(&now);
    year = now.wYear;
    month = now.wMonth;
    dayOfWeek = now.wDayOfWeek;
    day = now.wDay;
    hour = now.wHour;
    minute = now.wMinute;
    second = now.wSecond;
    millisecond = now.wMilliseconds;
}

}  // namespace CX::Util
