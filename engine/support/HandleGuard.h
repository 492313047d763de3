#pragma once
// Closes platform handles on every path out of their scope.
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Types.h"

// A handle closed by Close. An invalid handle is held as none, so that one test covers both ways
// of failing.
template <Platform::BOOL (*Close)(Platform::HANDLE)>
class ScopedHandle {
public:
    explicit ScopedHandle(Platform::HANDLE handle = nullptr)
        : handle_(handle == Platform::INVALID_HANDLE_VALUE ? nullptr : handle)
    {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    bool Valid() const { return handle_ != nullptr; }
    Platform::HANDLE Get() const { return handle_; }
    void Reset()
    {
        if (handle_ != nullptr) Close(handle_);
        handle_ = nullptr;
    }

private:
    Platform::HANDLE handle_;
};

using HandleGuard = ScopedHandle<Platform::CloseHandle>;
// A directory search; invalid when the search could not start.
using FindGuard = ScopedHandle<Platform::FindClose>;
