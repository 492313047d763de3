#pragma once
// Conversion between UTF-8 and UTF-16. Only the UTF-8 code page exists here; other code pages fail
// with ERROR_INVALID_PARAMETER and any flags with ERROR_INVALID_FLAGS. Nothing is lost on a round
// trip: a byte that is not UTF-8 becomes the lone surrogate U+DC00 + byte and turns back into it;
// U+DC5C, a backslash inside a file name, turns into "\"; other lone surrogates become U+FFFD.
//
// A source length of -1 means NUL-terminated, and the lengths then count the NUL; a zero-length
// source fails with ERROR_INVALID_PARAMETER. An output size of 0 asks for the size needed; an output
// buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER. Both return 0 on failure.
#include "platform/Types.h"

namespace Platform {

constexpr unsigned CP_UTF8 = 65001;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* source, int sourceBytes, char16_t* target,
                        int targetChars);

// defaultChar and usedDefault must be null for UTF-8.
int WideCharToMultiByte(unsigned codePage, DWORD flags, const char16_t* source, int sourceChars, char* target,
                        int targetBytes, const char* defaultChar, BOOL* usedDefault);

}  // namespace Platform
