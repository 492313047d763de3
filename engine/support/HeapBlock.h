#pragma once
// A block from the process heap that is freed on every path out of its scope.
#include <cstddef>

#include "platform/Heap.h"

namespace TQ {

class HeapBlock {
public:
    explicit HeapBlock(std::size_t bytes) : data_(Platform::HeapAlloc(Platform::GetProcessHeap(), 0, bytes)) {}
    ~HeapBlock() { Platform::HeapFree(Platform::GetProcessHeap(), 0, data_); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    bool Ok() const { return data_ != nullptr; }
    unsigned char* Bytes() const { return static_cast<unsigned char*>(data_); }

private:
    void* data_;
};

}  // namespace TQ
