#pragma once
// The system's own headers. Include this after every contract header: their macros (MAX_PATH,
// ERROR_SUCCESS, INVALID_HANDLE_VALUE, ...) would rewrite the contract's constants of the same names.
// After it, a file names the system's values through those macros; they equal the contract's.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
