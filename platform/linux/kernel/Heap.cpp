#include "platform/Heap.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Errors.h"

namespace Platform {
namespace {

// Each block carries its requested size in a header, so that HeapReAlloc can zero exactly the bytes
// beyond the old size and HeapSize can answer. The header keeps the 16-byte alignment.
struct alignas(16) BlockHeader {
    std::size_t size;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::size_t kMaxRequest = std::numeric_limits<std::size_t>::max() / 2;

char g_processHeapTag;

bool IsProcessHeap(HANDLE heap)
{
    if (heap == &g_processHeapTag) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

BlockHeader* HeaderOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
}

}  // namespace

HANDLE GetProcessHeap() { return &g_processHeapTag; }

void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes)
{
    if (!IsProcessHeap(heap)) return nullptr;
    if (bytes > kMaxRequest) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                           : std::malloc(sizeof(BlockHeader) + bytes);
    if (raw == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = bytes;
    return header + 1;
}

void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, std::size_t bytes)
{
    if (!IsProcessHeap(heap)) return nullptr;
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes > kMaxRequest) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BlockHeader* old = HeaderOf(block);
    std::size_t oldSize = old->size;
    void* raw = std::realloc(old, sizeof(BlockHeader) + bytes);
    if (raw == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = bytes;
    if ((flags & HEAP_ZERO_MEMORY) && bytes > oldSize) {
        std::memset(reinterpret_cast<char*>(header + 1) + oldSize, 0, bytes - oldSize);
    }
    return header + 1;
}

BOOL HeapFree(HANDLE heap, DWORD, void* block)
{
    if (!IsProcessHeap(heap)) return 0;
    if (block != nullptr) std::free(HeaderOf(block));
    return 1;
}

std::size_t HeapSize(HANDLE heap, DWORD, const void* block)
{
    if (!IsProcessHeap(heap)) return static_cast<std::size_t>(-1);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<std::size_t>(-1);
    }
    return HeaderOf(block)->size;
}

}  // namespace Platform
