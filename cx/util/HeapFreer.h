#pragma once
// Frees a block of the process heap, for std::unique_ptr.
#include "platform/Heap.h"

namespace CX::Util {

struct HeapFreer {
    void operator()(void* block) const { Platform::HeapFree(Platform::GetProcessHeap(), 0, block); }
};

}  // namespace CX::Util
