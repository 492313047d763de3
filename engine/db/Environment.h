#pragma once
// The host's callback table. The database module leaves case folding and
// case-insensitive comparison to the host so that SQL matching agrees with
// the host's own idea of letter case.
#include <cstddef>
#include <cstdint>

struct TQ_Environment;

using TQ_EnvironmentEntry = void (*)();
using TQ_CompareNoCaseFn = int (*)(const TQ_Environment* env, const char16_t* first, std::uint32_t firstLength,
                                   const char16_t* second, std::uint32_t secondLength);
using TQ_ToLowerFn = char16_t (*)(const TQ_Environment* env, char16_t c);

struct TQ_Environment {
    static constexpr std::size_t kEntryCount = 32;
    static constexpr std::size_t kCompareNoCase = 19;
    static constexpr std::size_t kToLower = 21;

    TQ_EnvironmentEntry entries[kEntryCount] = {};
};

namespace TQ::Env {

// A missing table or entry falls back to ASCII folding, which is consistent
// for comparison and lower-casing alike.
inline char16_t ToLower(const TQ_Environment* env, char16_t c)
{
    auto fn = env ? reinterpret_cast<TQ_ToLowerFn>(env->entries[TQ_Environment::kToLower]) : nullptr;
    if (fn) return fn(env, c);
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

inline int CompareNoCase(const TQ_Environment* env, const char16_t* first, std::uint32_t firstLength,
                         const char16_t* second, std::uint32_t secondLength)
{
    auto fn = env ? reinterpret_cast<TQ_CompareNoCaseFn>(env->entries[TQ_Environment::kCompareNoCase]) : nullptr;
    if (fn) return fn(env, first, firstLength, second, secondLength);
    std::uint32_t n = firstLength < secondLength ? firstLength : secondLength;
    for (std::uint32_t i = 0; i < n; ++i) {
        char16_t a = ToLower(env, first[i]);
        char16_t b = ToLower(env, second[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return firstLength == secondLength ? 0 : (firstLength < secondLength ? -1 : 1);
}

}  // namespace TQ::Env
