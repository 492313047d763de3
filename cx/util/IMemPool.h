#pragma once
// A growable block of bytes.
#include <cstdint>

#include "cx/Status.h"

namespace CX::Util {

class IMemPool {
public:
    virtual ~IMemPool() = default;

    virtual void* GetData() = 0;
    virtual const void* GetData() const = 0;
    virtual std::uint32_t GetSize() const = 0;
    virtual std::uint32_t GetCapacity() const = 0;
    virtual std::uint32_t GetMaxSize() const = 0;

    // Sets the size, growing the block when needed; contents up to the old size are kept.
    virtual Status Resize(std::uint32_t newSize) = 0;
    // Appends length bytes at the end.
    virtual Status Append(const void* bytes, std::uint32_t length) = 0;
    // Resize to the size plus extra.
    virtual Status Grow(std::uint32_t extra) = 0;
    // Forgets the block without freeing it: take GetData() first and release it with FreeDetached.
    virtual Status Detach() = 0;
    // Returns a detached block to the process heap.
    virtual Status FreeDetached(void* block) = 0;
};

}  // namespace CX::Util
