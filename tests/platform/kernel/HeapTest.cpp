#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Heap.h"

namespace {

bool AllZero(const void* block, std::size_t from, std::size_t to)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = from; i < to; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST(Heap, ZeroMemoryOnAllocAndOnGrowth)
{
    Platform::HANDLE heap = Platform::GetProcessHeap();
    auto* block = static_cast<unsigned char*>(Platform::HeapAlloc(heap, Platform::HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllZero(block, 0, 100));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    std::memset(block, 0xAB, 100);

    // Only the bytes beyond the old size are zeroed; the old contents move along.
    block = static_cast<unsigned char*>(Platform::HeapReAlloc(heap, Platform::HEAP_ZERO_MEMORY, block, 10));
    ASSERT_NE(block, nullptr);
    block = static_cast<unsigned char*>(Platform::HeapReAlloc(heap, Platform::HEAP_ZERO_MEMORY, block, 5000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[9], 0xAB);
    EXPECT_TRUE(AllZero(block, 10, 5000));
    EXPECT_EQ(Platform::HeapSize(heap, 0, block), 5000u);
    EXPECT_TRUE(Platform::HeapFree(heap, 0, block));
}

TEST(Heap, EdgeRequests)
{
    Platform::HANDLE heap = Platform::GetProcessHeap();
    void* first = Platform::HeapAlloc(heap, 0, 0);
    void* second = Platform::HeapAlloc(heap, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Platform::HeapFree(heap, 0, first));
    EXPECT_TRUE(Platform::HeapFree(heap, 0, second));
    EXPECT_TRUE(Platform::HeapFree(heap, 0, nullptr));

    EXPECT_EQ(Platform::HeapAlloc(heap, 0, static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_NOT_ENOUGH_MEMORY);

    // A failed reallocation leaves the old block intact and owned by the caller.
    auto* block = static_cast<char*>(Platform::HeapAlloc(heap, 0, 4));
    std::memcpy(block, "abc", 4);
    EXPECT_EQ(Platform::HeapReAlloc(heap, 0, block, static_cast<std::size_t>(-1)), nullptr);
    EXPECT_STREQ(block, "abc");
    EXPECT_TRUE(Platform::HeapFree(heap, 0, block));

    int notAHeap = 0;
    EXPECT_EQ(Platform::HeapAlloc(&notAHeap, 0, 8), nullptr);
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_HANDLE);
}

}  // namespace
