#pragma once
// Schema texts of the two databases. They run as a whole on every open, so
// every CREATE carries IF NOT EXISTS; the stored schema keeps them verbatim.

namespace TQ::Schema {

extern const char* const kMainSchema;
extern const char* const kCatalogSchema;

// Clears version-resource columns recorded in the old 8-byte-less layout.
extern const char* const kUpgradeV0V1;
// Rebuilds [persistent_cache] so that [path] compares under NOCASEX. Runs in a
// transaction with foreign keys off: SQLite ignores that pragma inside one, and
// a cache row whose object is gone would otherwise fail the copy.
extern const char* const kUpgradeV1V2;

constexpr unsigned kCurrentVersion = 2;

}  // namespace TQ::Schema
