#pragma once
// An exclusive, non-recursive lock.
#include "cx/Scope.h"
#include "platform/Sync.h"

namespace CX::Sys {

class Lock {
public:
    Lock();
    virtual ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Enter();
    void Leave();

private:
    Platform::SRWLOCK lock_;
};

using LockGuard = CX::Scope<Lock, &Lock::Enter, &Lock::Leave>;

}  // namespace CX::Sys
