// Internal: the schema in two steps, so the demo generator can load before it builds the indexes.
#pragma once

struct sqlite3;

namespace hostdb::detail {
void CreateTables(sqlite3* db);
void CreateIndexes(sqlite3* db); // also refreshes the planner's statistics
} // namespace hostdb::detail
