#include "engine/db/DatabaseFault.h"

#include <sqlite3.h>

#include "engine/db/SQLiteDB.h"

namespace TQ {

CX::Status DescribeDatabaseFault(const SQLiteDB& db, const char* what, int rc, const CX::Status& original)
{
    const char* format = nullptr;
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        format = "{1} {2} is in use by another run; wait for that run to end and start again ({3})";
        break;
    case SQLITE_READONLY:
        format =
            "{1} {2} is read-only; make the file and its folder writable, or run the tool from a writable "
            "folder ({3})";
        break;
    case SQLITE_FULL:
        format = "no space left on the device holding {1} {2}; free some space and start again ({3})";
        break;
    default: return original;
    }
    CX::Status described = CX::Status::FromFormat(original.code, format, what, db.Path(), original.message);
    // A message too long for the status keeps the original's.
    return described.message[0] != 0 ? described : original;
}

}  // namespace TQ
