#pragma once
// C streams opened by a UTF-16 path. Text mode ("t") reads a carriage return and line feed as a
// line feed and ends at Ctrl-Z, as the platform's C runtime does. Only regular files open (others
// fail with ERROR_ACCESS_DENIED, without waiting for a pipe's writer), and a stream ends at the size
// the file had when it was opened.
#include <cstdio>

#include "platform/Types.h"

namespace Platform {

// mode: "r", "rb" or "rt" (reading only). Null with the last error set when the file cannot be opened.
std::FILE* _wfopen(LPCWSTR path, LPCWSTR mode);

}  // namespace Platform
