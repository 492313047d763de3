#pragma once
// Closes a platform handle on every path out of its scope.
#include "platform/Handles.h"
#include "platform/Types.h"

class HandleGuard {
public:
    // An invalid handle is held as none, so that one test covers both ways of failing.
    explicit HandleGuard(Platform::HANDLE handle = nullptr)
        : handle_(handle == Platform::INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    ~HandleGuard() { Reset(); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    Platform::HANDLE Get() const { return handle_; }
    void Reset()
    {
        if (handle_ != nullptr) Platform::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    Platform::HANDLE handle_;
};
