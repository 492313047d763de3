#pragma once
// Linux times as FILETIME holds them: 100-nanosecond intervals since 1601-01-01. Times outside
// that range (any can be set on a file) are clamped to its ends.
#include <sys/stat.h>

#include <cstdint>

#include "platform/Types.h"

namespace Platform::Detail {

ULONGLONG FileTimeOf(const struct timespec& time);
FILETIME ToFileTime(ULONGLONG ticks);
// seconds since 1970
FILETIME FileTimeFromUnix(std::int64_t seconds);

}  // namespace Platform::Detail
