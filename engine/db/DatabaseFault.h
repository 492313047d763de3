#pragma once
// Failures of a database file that the person running the program can mend, said in words.
#include "cx/Status.h"

namespace TQ {

class SQLiteDB;

// For a SQLite result code that means another process holds the file, the file cannot be written or
// its device is full: a status with the original's code whose message names the file (what, e.g.
// "the catalog store", then its path), what happened and what to do, the original message last.
// Any other result code gives the original unchanged.
CX::Status DescribeDatabaseFault(const SQLiteDB& db, const char* what, int rc, const CX::Status& original);

}  // namespace TQ
