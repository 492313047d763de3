#include "cx/util/DynMemPool.h"

#include <cstring>

#include "platform/Heap.h"

namespace CX::Util {
namespace {

Status MaxSizeExceeded()
{
    return Status::FromText(StatusCode::LimitExceeded, "Dynamic mem pool max size will be exceeded");
}

}  // namespace

DynMemPool::DynMemPool(std::uint32_t) {}

DynMemPool::~DynMemPool()
{
    if (block_) Platform::HeapFree(Platform::GetProcessHeap(), 0, block_);
}

Status DynMemPool::Resize(std::uint32_t newSize)
{
    if (newSize > capacity_) {
        if (newSize > maxSize_) return MaxSizeExceeded();
        // Doubling in 64 bits: near 4 GiB a 32-bit capacity would wrap to a small number.
        std::uint64_t newCapacity = capacity_ ? capacity_ : kInitialCapacity;
        while (newCapacity < newSize) newCapacity *= 2;
        if (newCapacity > maxSize_) newCapacity = maxSize_;
        Platform::HANDLE heap = Platform::GetProcessHeap();
        void* grown =
            block_ ? Platform::HeapReAlloc(heap, 0, block_, newCapacity) : Platform::HeapAlloc(heap, 0, newCapacity);
        if (!grown) return Status::FromText(StatusCode::OutOfMemory, "Failed to allocate memory");
        block_ = grown;
        capacity_ = static_cast<std::uint32_t>(newCapacity);
    }
    size_ = newSize;
    return Status::Ok();
}

Status DynMemPool::Grow(std::uint32_t extra)
{
    // The sum must not wrap around to a smaller size.
    if (extra > kNoLimit - size_) return MaxSizeExceeded();
    return Resize(size_ + extra);
}

Status DynMemPool::Append(const void* bytes, std::uint32_t length)
{
    if (length == 0) return Status::Ok();
    if (bytes == nullptr) return Status::FromText(StatusCode::InvalidArgument, "No bytes to append");
    std::uint32_t oldSize = size_;
    Status status = Grow(length);
    if (status.IsError()) return status;
    std::memcpy(static_cast<char*>(block_) + oldSize, bytes, length);
    return Status::Ok();
}

Status DynMemPool::Detach()
{
    block_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    return Status::Ok();
}

Status DynMemPool::FreeDetached(void* block)
{
    Platform::HeapFree(Platform::GetProcessHeap(), 0, block);
    return Status::Ok();
}

Status DynMemPool::SetMaxSize(std::uint32_t maxSize)
{
    if (maxSize < capacity_) {
        return Status::FromText(StatusCode::InvalidArgument, "Maximum size below the current capacity");
    }
    maxSize_ = maxSize;
    return Status::Ok();
}

}  // namespace CX::Util
