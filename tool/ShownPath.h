#pragma once
// How list mode shows a path between double quotes, so that no name can be mistaken for another
// or break out of its quotes: a double quote is shown as \", a backslash that is part of a file
// name as \\, a control character or a byte that is not UTF-8 as \xHH (the byte's value), and any
// other lone surrogate as \uHHHH. Everything else is shown as UTF-8, unchanged.
#include <string_view>

#include "cx/String.h"

CX::String ShownPath(std::u16string_view path);
