#include <new>

#include "platform/Threads.h"
#include "platform/windows/Seam.h"

namespace Platform {
namespace {

struct StartBlock {
    LPTHREAD_START_ROUTINE start;
    void* parameter;
};

// The system calls a start routine with its own calling convention, the contract's routine has the
// compiler's default one (they differ on 32-bit x86): a routine of the system's kind calls it.
::DWORD WINAPI ThreadMain(void* argument)
{
    const StartBlock block = *static_cast<StartBlock*>(argument);
    delete static_cast<StartBlock*>(argument);
    return block.start(block.parameter);
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId)
{
    if (start == nullptr || creationFlags != 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* block = new (std::nothrow) StartBlock{start, parameter};
    if (block == nullptr) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ::DWORD id = 0;
    HANDLE thread = ::CreateThread(Detail::System(attributes), stackSize, ThreadMain, block, 0, &id);
    if (thread == nullptr) {
        const ::DWORD error = ::GetLastError();
        delete block;
        ::SetLastError(error);
        return nullptr;
    }
    if (threadId) *threadId = id;
    return thread;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    ::DWORD code = 0;
    BOOL known = ::GetExitCodeThread(thread, &code);
    if (known && exitCode) *exitCode = code;
    return known;
}

DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }

DWORD GetCurrentProcessId() { return ::GetCurrentProcessId(); }

void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

}  // namespace Platform
