#pragma once
// Strings and containers whose memory comes from the process heap.
#include <cstddef>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "platform/Heap.h"

namespace CX {

template <class T>
class STLAlloc {
public:
    using value_type = T;

    STLAlloc() noexcept = default;
    template <class U>
    STLAlloc(const STLAlloc<U>&) noexcept
    {}

    T* allocate(std::size_t count)
    {
        static_assert(alignof(T) <= 16, "the process heap aligns blocks to 16 bytes");
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        void* block = Platform::HeapAlloc(Platform::GetProcessHeap(), 0, count * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t) noexcept { Platform::HeapFree(Platform::GetProcessHeap(), 0, block); }

    template <class U>
    bool operator==(const STLAlloc<U>&) const noexcept
    {
        return true;
    }
};

using String = std::basic_string<char, std::char_traits<char>, STLAlloc<char>>;
using WString = std::basic_string<char16_t, std::char_traits<char16_t>, STLAlloc<char16_t>>;

inline String ToString(std::string_view text) { return String(text.data(), text.size()); }
inline WString ToWString(std::u16string_view text) { return WString(text.data(), text.size()); }

// Transparent hashes, so that unordered containers of String or WString can be searched with views.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
struct WStringHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const noexcept { return std::hash<std::u16string_view>{}(text); }
};

}  // namespace CX
