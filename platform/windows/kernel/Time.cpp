/*
 * Forwards the performance counter queries and the local time to the system; the layout checks let
 * the contract's SYSTEMTIME be handed to the system in place by reinterpret_cast.
 */
#include "platform/Time.h"
#include "platform/windows/Seam.h"

PLATFORM_SAME_SIZE(SYSTEMTIME, ::SYSTEMTIME);
PLATFORM_SAME_MEMBER(SYSTEMTIME, ::SYSTEMTIME, wDayOfWeek);
PLATFORM_SAME_MEMBER(SYSTEMTIME, ::SYSTEMTIME, wMilliseconds);

namespace Platform {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) { return ::QueryPerformanceCounter(Detail::System(count)); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    return ::QueryPerformanceFrequency(Detail::System(frequency));
}

void GetLocalTime(SYSTEMTIME* time) { ::GetLocalTime(reinterpret_cast<::SYSTEMTIME*>(time)); }

}  // namespace Platform
