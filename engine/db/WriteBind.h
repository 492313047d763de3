#pragma once
// Binding helpers of the write thread. Texts and blobs are bound without
// copying: the record that owns them lives until its statements are reset.
#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "cx/String.h"

namespace TQ::WriteBind {

inline int Text(sqlite3_stmt* statement, int index, const CX::WString& text)
{
    return sqlite3_bind_text16(statement, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)),
                               SQLITE_STATIC);
}

inline int Blob(sqlite3_stmt* statement, int index, const void* bytes, std::size_t length)
{
    static const std::uint8_t kEmpty = 0;
    return sqlite3_bind_blob(statement, index, length ? bytes : &kEmpty, static_cast<int>(length), SQLITE_STATIC);
}

inline int Blob(sqlite3_stmt* statement, int index, const std::vector<std::uint8_t>& bytes)
{
    return Blob(statement, index, bytes.data(), bytes.size());
}

inline int Int(sqlite3_stmt* statement, int index, std::int64_t value)
{
    return sqlite3_bind_int64(statement, index, value);
}

// Steps once and resets; the result is SQLITE_OK or the first failure.
inline int StepOnce(sqlite3_stmt* statement)
{
    int rc = sqlite3_step(statement);
    int resetRc = sqlite3_reset(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return rc;
    return resetRc;
}

}  // namespace TQ::WriteBind
