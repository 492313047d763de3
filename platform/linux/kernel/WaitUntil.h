#pragma once
// Condition-variable wait with the platform's time-out convention (INFINITE or milliseconds).
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Sync.h"

namespace Platform::Detail {

template <class Predicate>
bool WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
               Predicate ready)
{
    if (milliseconds == INFINITE) {
        condition.wait(lock, ready);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

}  // namespace Platform::Detail
