#pragma once
// The separator that this platform puts between the parts of a path it joins.
// Paths given to the platform may use either "\" or "/".
namespace Platform {

#if defined(_WIN32)
constexpr char16_t kPathSeparator = u'\\';
constexpr char kPathSeparatorNarrow = '\\';
#else
constexpr char16_t kPathSeparator = u'/';
constexpr char kPathSeparatorNarrow = '/';
#endif

}  // namespace Platform
