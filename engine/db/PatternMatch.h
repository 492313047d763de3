#pragma once
// Wildcard matchers behind the SQL functions wildmat, cmdlinemat and propsmat.
// Both work on UTF-16 code-unit ranges that need not be NUL-terminated.
#include <cstddef>

#include "engine/db/Environment.h"

namespace TQ {

// Path wildcards with "\" as separator: "?" any one unit, "*" a run without a
// separator, "**" any run. Iterative and allocation-free: it runs once per
// candidate row of a rule query.
bool PathMatch(const char16_t* string, std::size_t stringLength, const char16_t* pattern, std::size_t patternLength,
               bool ignoreCase, const TQ_Environment* env);

enum GlobResult : int { GlobNoMatch = 0, GlobMatched = 1, GlobAbort = 2 };

// Case-insensitive glob with "?", "*", bracket expressions and "\" escapes.
// Recurses once per "*" group; GlobAbort stops outer stars from retrying.
int GlobMatch(const char16_t* string, std::size_t stringLength, const char16_t* pattern, std::size_t patternLength,
              const TQ_Environment* env);

}  // namespace TQ
