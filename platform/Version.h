#pragma once
// Version resources of PE files (the RT_VERSION resource, a VS_VERSIONINFO tree).
#include "platform/Types.h"

namespace Platform {

using UINT = unsigned int;
using LANGID = WORD;

constexpr DWORD FILE_VER_GET_LOCALISED = 0x01;
constexpr DWORD FILE_VER_GET_NEUTRAL = 0x02;
constexpr DWORD FILE_VER_GET_PREFETCHED = 0x04;

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Size in bytes of the version data of a file, or 0 with the last error:
//   ERROR_RESOURCE_TYPE_NOT_FOUND (1813)  the file has no version resource (also any file that is
//                                         not a PE image)
//   ERROR_RESOURCE_DATA_NOT_FOUND (1812)  the resource is there but unusable (outside the file,
//                                         shorter than its header)
//   file errors                           ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...
// handle receives 0 when given.
DWORD GetFileVersionInfoSizeExW(DWORD flags, LPCWSTR fileName, DWORD* handle);

// Copies the version data into data (at most len bytes) for VerQueryValueW.
BOOL GetFileVersionInfoExW(DWORD flags, LPCWSTR fileName, DWORD handle, DWORD len, void* data);

// Looks up a value in data from GetFileVersionInfoExW:
//   "\"                            VS_FIXEDFILEINFO; len in bytes
//   "\VarFileInfo\Translation"     array of DWORD language (low word) / code page (high word)
//                                  pairs; len in bytes
//   "\StringFileInfo\llllcccc\Key" the string value; len in characters (also when a crafted
//                                  file stores it as binary, so that len never leads a reader
//                                  past it)
// Keys compare without regard to case. Not found: FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** buffer, UINT* len);

// en-US: the language this system's texts are in.
LANGID GetUserDefaultUILanguage();
// The code page of the platform's narrow text.
UINT GetACP();

}  // namespace Platform
