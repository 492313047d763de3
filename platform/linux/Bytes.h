#pragma once
// Bytes as the Linux layer passes them: a view of bytes owned elsewhere, or bytes owned.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform::Detail {

using ByteSpan = std::span<const std::uint8_t>;
using ByteBuffer = std::vector<std::uint8_t>;

// Leaves new elements default-initialised (for bytes: not at all), for a buffer that is about to
// be overwritten whole: zeroing a file's worth of bytes first is a pass over memory for nothing.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    UninitializedAllocator() noexcept = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A file's bytes as read into memory.
using ReadBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// Little-endian fields of the file formats; the caller has checked that the bytes are there.
inline std::uint16_t ReadLe16(ByteSpan bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
inline std::uint32_t ReadLe32(ByteSpan bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace Platform::Detail
