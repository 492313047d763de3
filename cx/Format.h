#pragma once
// Text formatting with numbered placeholders: "{1}", "{}", "{1:X}", "{1:<' '12}", "{1:.5}".
//
// Grammar of a placeholder: "{" [index] [":" ["x"|"X" (":"|"}")] ["<"|">"|"|"] ["'" fill "'"] [width]
// ["." precision]] "}". "{{" is a literal "{"; "}" is always literal. A placeholder without an index
// takes the next automatic index (1, 2, ...); an index outside the arguments prints "{?n?}".
//
// Every form returns a CX::StatusCode value: 0, InvalidArgument (malformed placeholder or an
// argument that cannot be converted), FormatOverflow (fixed buffer) or WriteFailed (stream).
//
// Argument types: 16-bit unsigned (4 hex digits), 32-bit signed and unsigned (8 hex digits), 64-bit
// signed and unsigned (16 hex digits), bool (0 or 1), enums (as their underlying type), float and
// double, narrow text (char pointers, arrays, string objects and views: up to the first NUL) and
// UTF-16 text (char16_t pointers, arrays, string objects and views: converted to UTF-8).
// Plain char is refused at compile time: it is ambiguous between a number and a character.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "cx/StatusCode.h"
#include "cx/String.h"

namespace CX {

inline constexpr std::uint32_t kMaxFormatArgs = 16;

// The content of an argument slot that the caller did not fill.
struct _EmptyType {};

// One typed argument of a formatting call.
struct FormatArg {
    enum class Kind : std::uint8_t { Empty, U16, U32, I32, U64, I64, Double, Text, WideText };

    // Length of text whose end is its NUL.
    static constexpr std::size_t kNulTerminated = static_cast<std::size_t>(-1);

    Kind kind = Kind::Empty;
    union {
        std::uint64_t unsignedValue;
        std::int64_t signedValue;
        double doubleValue;
        const char* text;
        const char16_t* wideText;
    };
    std::size_t length = 0;  // text arguments only

    constexpr FormatArg(_EmptyType = {}) : unsignedValue(0) {}
};

namespace Detail {

template <class T>
inline constexpr bool kUnsupportedFormatType = false;

template <class T>
struct IsNarrowString : std::false_type {};
template <class Traits, class Alloc>
struct IsNarrowString<std::basic_string<char, Traits, Alloc>> : std::true_type {};
template <class Traits>
struct IsNarrowString<std::basic_string_view<char, Traits>> : std::true_type {};

template <class T>
struct IsWideString : std::false_type {};
template <class Traits, class Alloc>
struct IsWideString<std::basic_string<char16_t, Traits, Alloc>> : std::true_type {};
template <class Traits>
struct IsWideString<std::basic_string_view<char16_t, Traits>> : std::true_type {};

template <class Char>
constexpr std::size_t LengthToNul(const Char* text, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && text[n] != Char(0)) ++n;
    return n;
}

inline FormatArg MakeArg(FormatArg::Kind kind, std::uint64_t bits)
{
    FormatArg arg;
    arg.kind = kind;
    arg.unsignedValue = bits;
    return arg;
}

inline FormatArg MakeTextArg(const char* text, std::size_t length)
{
    FormatArg arg;
    arg.kind = FormatArg::Kind::Text;
    arg.text = text;
    arg.length = length;
    return arg;
}

inline FormatArg MakeWideArg(const char16_t* text, std::size_t length)
{
    FormatArg arg;
    arg.kind = FormatArg::Kind::WideText;
    arg.wideText = text;
    arg.length = length;
    return arg;
}

}  // namespace Detail

template <class T>
FormatArg ToFormatArg(const T& value)
{
    using U = std::remove_cv_t<T>;
    using Kind = FormatArg::Kind;
    if constexpr (std::is_same_v<U, FormatArg>) {
        return value;
    } else if constexpr (std::is_same_v<U, _EmptyType>) {
        return FormatArg();
    } else if constexpr (std::is_same_v<U, bool>) {
        return Detail::MakeArg(Kind::U32, value ? 1 : 0);
    } else if constexpr (std::is_same_v<U, char>) {
        static_assert(Detail::kUnsupportedFormatType<T>, "pass a char as text or as a number explicitly");
    } else if constexpr (std::is_enum_v<U>) {
        return ToFormatArg(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (std::is_integral_v<U>) {
        if constexpr (std::is_unsigned_v<U> && sizeof(U) == 2) {
            return Detail::MakeArg(Kind::U16, value);
        } else if constexpr (sizeof(U) <= 4) {
            if constexpr (std::is_signed_v<U>) {
                FormatArg arg = Detail::MakeArg(Kind::I32, 0);
                arg.signedValue = value;
                return arg;
            } else {
                return Detail::MakeArg(Kind::U32, value);
            }
        } else if constexpr (std::is_signed_v<U>) {
            FormatArg arg = Detail::MakeArg(Kind::I64, 0);
            arg.signedValue = value;
            return arg;
        } else {
            return Detail::MakeArg(Kind::U64, value);
        }
    } else if constexpr (std::is_floating_point_v<U>) {
        FormatArg arg = Detail::MakeArg(Kind::Double, 0);
        arg.doubleValue = static_cast<double>(value);
        return arg;
    } else if constexpr (std::is_array_v<U>) {
        using Element = std::remove_cv_t<std::remove_extent_t<U>>;
        // A character array may be a buffer without a NUL: never read past its end.
        if constexpr (std::is_same_v<Element, char>) {
            return Detail::MakeTextArg(value, Detail::LengthToNul(value, std::extent_v<U>));
        } else if constexpr (std::is_same_v<Element, char16_t>) {
            return Detail::MakeWideArg(value, Detail::LengthToNul(value, std::extent_v<U>));
        } else {
            static_assert(Detail::kUnsupportedFormatType<T>, "unsupported array type for formatting");
        }
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        return Detail::MakeTextArg(value, FormatArg::kNulTerminated);
    } else if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*>) {
        return Detail::MakeWideArg(value, FormatArg::kNulTerminated);
    } else if constexpr (Detail::IsNarrowString<U>::value) {
        return Detail::MakeTextArg(value.data(), Detail::LengthToNul(value.data(), value.size()));
    } else if constexpr (Detail::IsWideString<U>::value) {
        return Detail::MakeWideArg(value.data(), Detail::LengthToNul(value.data(), value.size()));
    } else {
        static_assert(Detail::kUnsupportedFormatType<T>, "unsupported argument type for formatting");
    }
}

namespace Detail {

// Receives each full staging block and the final partial one; returns 0 or the code that ends the call.
struct FormatSink {
    std::uint32_t (*deliver)(void* context, const char* bytes, std::size_t length);
    void* context;
};

// The one engine behind every form. args holds count typed arguments (count <= kMaxFormatArgs).
std::uint32_t FormatCore(const FormatSink& sink, const char* format, const FormatArg* args, std::uint32_t count);

std::uint32_t PrintArgs(std::FILE* stream, const char* format, const FormatArg* args, std::uint32_t count);
std::uint32_t FormatToBufferArgs(char* buffer, std::size_t capacity, const char* format, const FormatArg* args,
                                 std::uint32_t count);

template <class Str>
std::uint32_t AppendBlock(void* context, const char* bytes, std::size_t length)
{
    try {
        static_cast<Str*>(context)->append(bytes, length);
    } catch (const std::bad_alloc&) {
        return StatusCode::OutOfMemory;
    } catch (const std::length_error&) {
        return StatusCode::OutOfMemory;
    }
    return StatusCode::Success;
}

}  // namespace Detail

// Writes to the stream with one fwrite per 4096-byte block and one for the rest.
// Returns 0, InvalidArgument or WriteFailed; bytes written before a failure stay written.
template <class... Args>
std::uint32_t Print(std::FILE* stream, const char* format, const Args&... args)
{
    static_assert(sizeof...(Args) <= kMaxFormatArgs, "at most 16 formatting arguments");
    const FormatArg list[] = {ToFormatArg(args)..., FormatArg()};
    return Detail::PrintArgs(stream, format, list, sizeof...(Args));
}

// The buffer holds capacity bytes of text plus a NUL. Returns 0, InvalidArgument or FormatOverflow;
// the buffer is NUL-terminated on every outcome (after a failure it holds a prefix of the text).
template <class... Args>
std::uint32_t FormatToBuffer(char* buffer, std::size_t capacity, const char* format, const Args&... args)
{
    static_assert(sizeof...(Args) <= kMaxFormatArgs, "at most 16 formatting arguments");
    const FormatArg list[] = {ToFormatArg(args)..., FormatArg()};
    return Detail::FormatToBufferArgs(buffer, capacity, format, list, sizeof...(Args));
}

// Appends to the string. Returns 0, InvalidArgument or OutOfMemory; text appended before a failure stays.
template <class Traits, class Alloc, class... Args>
std::uint32_t FormatToString(std::basic_string<char, Traits, Alloc>& output, const char* format, const Args&... args)
{
    static_assert(sizeof...(Args) <= kMaxFormatArgs, "at most 16 formatting arguments");
    using Str = std::basic_string<char, Traits, Alloc>;
    const FormatArg list[] = {ToFormatArg(args)..., FormatArg()};
    return Detail::FormatCore({&Detail::AppendBlock<Str>, &output}, format, list, sizeof...(Args));
}

}  // namespace CX
