#pragma once
// The process heap. Blocks are aligned for any object type (std::max_align_t); 32-bit Windows's
// heap gives no more than that.
#include "platform/Types.h"

namespace Platform {

constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

HANDLE GetProcessHeap();

// A zero-byte request gives a unique, freeable block. Failure returns null with
// ERROR_NOT_ENOUGH_MEMORY; an unknown heap handle fails with ERROR_INVALID_HANDLE.
void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes);

// With HEAP_ZERO_MEMORY the bytes beyond the old size are zeroed. On failure the old block is
// untouched and still owned by the caller.
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, std::size_t bytes);

// Freeing null succeeds.
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

// The size last requested for the block, or (size_t)-1 on failure.
std::size_t HeapSize(HANDLE heap, DWORD flags, const void* block);

}  // namespace Platform
