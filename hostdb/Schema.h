// Internal: the schema written for either back end, in two steps so the demo loader can fill the tables before it
// builds the indexes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace hostdb::detail {

enum class Dialect { Sqlite, Postgres };

// "torva_ven.pedido" as the back end names it: torva_ven__pedido on SQLite, unchanged on PostgreSQL.
std::string ObjectName(std::string_view qualified, Dialect d);
// Text with every {schema.object} replaced by ObjectName.
std::string WithNames(std::string_view sql, Dialect d);

std::string TablesSql(Dialect d);  // tables and views (on SQLite also the session table)
std::string IndexesSql(Dialect d); // indexes
std::vector<std::string> TableNames();

void CreateTables(sqlite3* db);
void CreateIndexes(sqlite3* db);

} // namespace hostdb::detail
