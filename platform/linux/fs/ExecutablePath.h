#pragma once
#include <optional>
#include <string>

namespace Platform::Detail {

// Absolute path of the running executable, or nothing with errno set.
std::optional<std::string> ExecutablePath();

}  // namespace Platform::Detail
