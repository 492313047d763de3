#pragma once
// Facts about a locale. Only the default ANSI code page is known here: the code page a
// language's narrow texts (and the string tables of version resources) are written in.
#include "platform/Types.h"

namespace Platform {

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;

// A language id with the default sort order is its locale id.
constexpr LCID MAKELCID(WORD language, WORD sort) { return (DWORD{sort} << 16) | language; }
constexpr WORD SORT_DEFAULT = 0;

// LOCALE_IDEFAULTANSICODEPAGE as decimal text with its NUL, or with LOCALE_RETURN_NUMBER as a
// DWORD stored in data (size counts characters: 2). Returns the characters written, or with size 0
// the characters needed. 0 for a language that has only Unicode texts. Fails (returns 0) with
// ERROR_INVALID_PARAMETER for an unknown locale, ERROR_INVALID_FLAGS for any other type,
// ERROR_INSUFFICIENT_BUFFER when size is too small.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);

}  // namespace Platform
