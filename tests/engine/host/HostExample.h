#pragma once
#include <cstdint>

#include "cx/Status.h"

// Runs the host of the README's example in directory, with the catalogs of the given folder.
CX::Status RunHost(const char* directory, const char16_t* catalogs, std::int64_t& level, std::uint32_t& objects);
