#include "engine/db/PatternMatch.h"

namespace TQ {
namespace {

constexpr char16_t kSeparator = u'\\';
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

char16_t FoldPathUnit(char16_t c, const TQ_Environment* env)
{
    if (c >= u'a' && c <= u'z') return c;
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    return Env::ToLower(env, c);
}

}  // namespace

bool PathMatch(const char16_t* string, std::size_t stringLength, const char16_t* pattern, std::size_t patternLength,
               bool ignoreCase, const TQ_Environment* env)
{
    auto fold = [&](char16_t c) { return ignoreCase ? FoldPathUnit(c, env) : c; };
    std::size_t s = 0;
    std::size_t p = 0;
    std::size_t starP = kNone;
    std::size_t starS = kNone;
    bool single = true;
    bool sawSeparator = false;

    for (;;) {
        if (s == stringLength) {
            if (p == patternLength) return true;
            if (pattern[p] == u'*') {
                ++p;
                single = true;
                if (p < patternLength && pattern[p] == u'*') {
                    ++p;
                    single = false;
                }
                continue;
            }
            if (starS == kNone || starS == stringLength) return false;
            s = starS;
            p = starP;
            ++starS;
            continue;
        }

        char16_t sc = fold(string[s]);
        bool patternLeft = p < patternLength;
        char16_t pc = patternLeft ? fold(pattern[p]) : 0;

        // An exhausted pattern never matches a unit, not even a NUL inside the string.
        if (patternLeft && (sc == pc || pc == u'?')) {
            if (sc == kSeparator) sawSeparator = true;
            ++s;
            ++p;
            continue;
        }

        if (patternLeft && pc == u'*') {
            sawSeparator = false;
            single = true;
            ++p;
            if (p < patternLength && pattern[p] == u'*') {
                ++p;
                single = false;
            }
            starP = p;
            starS = s;
            if (p == patternLength) {
                if (!single) return true;
                for (std::size_t i = s; i < stringLength; ++i)
                    if (string[i] == kSeparator) return false;
                return true;
            }
            continue;
        }

        if (starP == kNone) return false;
        if (p != starP) {
            if (sawSeparator && single) return false;
            p = starP;
            if (sc == fold(pattern[starP])) ++p;
        }
        if (sc == kSeparator && single) return false;
        ++s;
    }
}

int GlobMatch(const char16_t* string, std::size_t stringLength, const char16_t* pattern, std::size_t patternLength,
              const TQ_Environment* env)
{
    std::size_t s = 0;
    std::size_t p = 0;
    while (s < stringLength) {
        if (p == patternLength) return GlobNoMatch;
        char16_t c = string[s];
        char16_t pc = pattern[p];
        switch (pc) {
        case u'?':
            ++s;
            ++p;
            break;
        case u'*': {
            while (p < patternLength && pattern[p] == u'*') ++p;
            if (p == patternLength) return GlobMatched;
            for (std::size_t from = s; from < stringLength; ++from) {
                int result = GlobMatch(string + from, stringLength - from, pattern + p, patternLength - p, env);
                if (result != GlobNoMatch) return result;
            }
            return GlobAbort;
        }
        case u'[': {
            ++p;
            if (p == patternLength) return GlobNoMatch;
            bool negated = false;
            if (pattern[p] == u'^') {
                negated = true;
                ++p;
                if (p == patternLength) return GlobNoMatch;
            }
            bool matched = false;
            bool closed = false;
            char16_t lowerC = Env::ToLower(env, c);
            while (p < patternLength) {
                if (pattern[p] == u']') {
                    ++p;
                    closed = true;
                    break;
                }
                if (p + 1 >= patternLength) return GlobNoMatch;
                if (pattern[p + 1] == u'-') {
                    if (p + 2 >= patternLength) return GlobNoMatch;
                    char16_t low = pattern[p];
                    char16_t high = pattern[p + 2];
                    if (!matched && low <= high && low <= c && c <= high) matched = true;
                    p += 3;
                } else {
                    if (!matched && Env::ToLower(env, pattern[p]) == lowerC) matched = true;
                    ++p;
                }
            }
            if (!closed) return GlobNoMatch;
            if (matched != !negated) return GlobNoMatch;
            ++s;
            break;
        }
        case u'\\': {
            ++p;
            if (p < patternLength &&
                (pattern[p] == u'\\' || pattern[p] == u'?' || pattern[p] == u'*' || pattern[p] == u'[')) {
                if (pattern[p] != c) return GlobNoMatch;
                ++p;
                ++s;
            } else {
                if (c != u'\\') return GlobNoMatch;
                ++s;
            }
            break;
        }
        default:
            if (Env::ToLower(env, pc) != Env::ToLower(env, c)) return GlobNoMatch;
            ++s;
            ++p;
            break;
        }
    }
    while (p < patternLength && pattern[p] == u'*') ++p;
    return p == patternLength ? GlobMatched : GlobNoMatch;
}

}  // namespace TQ
