#pragma once
// Column values of the current row as views into SQLite's memory, valid until the next step.
#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace TQ {

inline std::u16string_view ColumnText16(sqlite3_stmt* row, int column)
{
    const void* text = sqlite3_column_text16(row, column);
    if (!text) return {};
    return {static_cast<const char16_t*>(text), static_cast<std::size_t>(sqlite3_column_bytes16(row, column)) / 2};
}

// The bytes of a blob column when it is exactly length bytes long, else null.
inline const std::uint8_t* ColumnBlobOfSize(sqlite3_stmt* row, int column, int length)
{
    const void* bytes = sqlite3_column_blob(row, column);
    return bytes && sqlite3_column_bytes(row, column) == length ? static_cast<const std::uint8_t*>(bytes) : nullptr;
}

}  // namespace TQ
