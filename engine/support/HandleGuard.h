#pragma once
// Closes platform handles on every path out of their scope.
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Types.h"

class HandleGuard {
public:
    // An invalid handle is held as none, so that one test covers both ways of failing.
    explicit HandleGuard(Platform::HANDLE handle = nullptr)
        : handle_(handle == Platform::INVALID_HANDLE_VALUE ? nullptr : handle)
    {}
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

// A directory search; invalid when the search could not start.
class FindGuard {
public:
    explicit FindGuard(Platform::HANDLE handle) : handle_(handle) {}
    ~FindGuard()
    {
        if (Valid()) Platform::FindClose(handle_);
    }
    FindGuard(const FindGuard&) = delete;
    FindGuard& operator=(const FindGuard&) = delete;
    bool Valid() const { return handle_ != nullptr && handle_ != Platform::INVALID_HANDLE_VALUE; }
    Platform::HANDLE Get() const { return handle_; }

private:
    Platform::HANDLE handle_;
};
