#pragma once
// A process-heap block that grows geometrically from 4096 bytes and never shrinks.
#include <cstdint>

#include "cx/util/IMemPool.h"

namespace CX::Util {

class DynMemPool : public IMemPool {
public:
    static constexpr std::uint32_t kInitialCapacity = 4096;
    static constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;

    explicit DynMemPool(std::uint32_t unused = 0);
    ~DynMemPool() override;
    DynMemPool(const DynMemPool&) = delete;
    DynMemPool& operator=(const DynMemPool&) = delete;

    void* GetData() override { return block_; }
    const void* GetData() const override { return block_; }
    std::uint32_t GetSize() const override { return size_; }
    std::uint32_t GetCapacity() const override { return capacity_; }
    std::uint32_t GetMaxSize() const override { return maxSize_; }

    Status Resize(std::uint32_t newSize) override;
    Status Append(const void* bytes, std::uint32_t length) override;
    Status Grow(std::uint32_t extra) override;
    Status Detach() override;
    Status FreeDetached(void* block) override;

    // A limit below the current capacity is refused (InvalidArgument).
    Status SetMaxSize(std::uint32_t maxSize);

private:
    void* block_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint32_t maxSize_ = kNoLimit;
};

}  // namespace CX::Util
