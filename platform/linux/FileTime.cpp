#include "platform/linux/FileTime.h"

namespace Platform::Detail {

ULONGLONG FileTimeOf(const struct timespec& time)
{
    constexpr long long kEpochSeconds = 11644473600LL;  // 1601 to 1970
    constexpr long long kMaxSeconds = 0x7FFFFFFFFFFFFFFFLL / 10000000LL - kEpochSeconds - 1;
    // Keep the arithmetic inside 64 bits.
    long long seconds = static_cast<long long>(time.tv_sec);
    if (seconds < -kEpochSeconds) return 0;
    if (seconds > kMaxSeconds) return 0x7FFFFFFFFFFFFFFFULL;
    return static_cast<ULONGLONG>((seconds + kEpochSeconds) * 10000000LL + time.tv_nsec / 100);
}

FILETIME ToFileTime(ULONGLONG ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

FILETIME FileTimeFromUnix(std::int64_t seconds)
{
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(seconds);
    return ToFileTime(FileTimeOf(time));
}

}  // namespace Platform::Detail
