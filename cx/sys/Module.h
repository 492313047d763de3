#pragma once
// Path and directory of the running executable.
#include <string_view>

#include "cx/Status.h"
#include "cx/String.h"

namespace CX::Sys {

// Full path of the executable in UTF-16.
Status GetModulePath(WString& path);

// The same path converted to UTF-8.
Status GetModulePath(String& path);

// UTF-8 directory of the executable, without a trailing separator.
Status GetModuleDirectory(String& directory);

// Everything before the last "\" or "/" of path; empty when it has neither. directory is emptied first.
void GetParentDirectory(std::string_view path, String& directory);

}  // namespace CX::Sys
