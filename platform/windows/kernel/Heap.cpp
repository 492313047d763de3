#include "platform/Heap.h"
#include "platform/Errors.h"
#include "platform/windows/SystemHeaders.h"

namespace Platform {
namespace {

// Only the process heap is handed out, so any other handle is a caller's mistake, refused here
// rather than given to the system, which would fault on it.
bool IsProcessHeap(HANDLE heap)
{
    if (heap == ::GetProcessHeap()) return true;
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

// The system leaves the last error alone when an allocation fails.
void* Allocated(void* block)
{
    if (!block) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

}  // namespace

HANDLE GetProcessHeap() { return ::GetProcessHeap(); }

void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes)
{
    if (!IsProcessHeap(heap)) return nullptr;
    return Allocated(::HeapAlloc(heap, flags, bytes));
}

void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, std::size_t bytes)
{
    if (!IsProcessHeap(heap)) return nullptr;
    if (!block) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Allocated(::HeapReAlloc(heap, flags, block, bytes));
}

BOOL HeapFree(HANDLE heap, DWORD flags, void* block)
{
    if (!IsProcessHeap(heap)) return FALSE;
    return block == nullptr || ::HeapFree(heap, flags, block);
}

std::size_t HeapSize(HANDLE heap, DWORD flags, const void* block)
{
    if (!IsProcessHeap(heap)) return static_cast<std::size_t>(-1);
    return ::HeapSize(heap, flags, block);
}

}  // namespace Platform
