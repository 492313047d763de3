#include "cx/util/Timer.h"

#include "platform/Errors.h"
#include "platform/Time.h"

namespace CX::Util {

Timer::Timer()
{
    Platform::LARGE_INTEGER value;
    if (Platform::QueryPerformanceFrequency(&value)) frequency_ = value.QuadPart;
    if (Platform::QueryPerformanceCounter(&value)) start_ = value.QuadPart;
}

Timer::~Timer() = default;

Status Timer::Restart()
{
    Platform::LARGE_INTEGER now;
    if (!Platform::QueryPerformanceCounter(&now)) {
        return Status::FromFormat(StatusCode::SystemCallFailed, "QueryPerformanceCounter failed with code {1}",
                                  Platform::GetLastError());
    }
    start_ = now.QuadPart;
    return Status::Ok();
}

double Timer::ElapsedSeconds() const
{
    Platform::LARGE_INTEGER now;
    // Without a frequency there is no meaningful duration (and no division by zero).
    if (frequency_ <= 0 || !Platform::QueryPerformanceCounter(&now)) return 0.0;
    return static_cast<double>(now.QuadPart - start_) / static_cast<double>(frequency_);
}

}  // namespace CX::Util
