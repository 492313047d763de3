#pragma once
// The platform's command-line splitting rules (see platform/Shell.h), without the allocation
// format of CommandLineToArgvW. An empty line is left to the caller: it yields no fields here.
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Detail {

std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

}  // namespace Platform::Detail
