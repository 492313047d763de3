#pragma once
// Splitting of a command line into arguments, by the platform's documented rules.
#include "platform/Types.h"

namespace Platform {

using HLOCAL = void*;

// Splits a command line. The first argument is a program name: up to the next double quote when
// it starts with one, else up to the first character from U+0001 to U+0020. The others are
// separated by spaces and tabs outside double quotes; 2n backslashes before a double quote give n
// backslashes and the quote toggles quoting, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; inside quotes a doubled quote gives a literal quote and ends the quoting.
// An empty line gives one argument, the path of the running executable.
// Returns one allocation (the pointer array followed by the strings) for a single LocalFree, and
// the count in *numArgs; null with ERROR_INVALID_PARAMETER when either pointer is null.
LPWSTR* CommandLineToArgvW(LPCWSTR cmdLine, int* numArgs);

// The arguments the program was started with, each exactly as the system handed it over, in the
// same single allocation as CommandLineToArgvW. Where the system passes bytes (argc and argv of
// main), they are taken as file names: a backslash stays part of a name and bytes that are not
// UTF-8 survive (see Text.h). Null with ERROR_NOT_ENOUGH_MEMORY when memory runs out.
LPWSTR* GetProgramArgumentsW(int argc, char** argv, int* numArgs);

// Frees memory from CommandLineToArgvW and GetProgramArgumentsW. Returns null on success.
HLOCAL LocalFree(HLOCAL memory);

}  // namespace Platform
