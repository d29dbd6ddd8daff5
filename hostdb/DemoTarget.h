// Internal: where the demo generator writes its rows. The SQLite target inserts through prepared statements, the
// PostgreSQL target streams each table with COPY; the generator is the same, so a size and seed give the same plant.
#pragma once

#include "hostdb/HostDb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace hostdb::detail {

// One table's rows: the columns are bound by position (1 to n), Run ends the row and clears nothing.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual RowWriter& Bind(int i, std::int64_t v) = 0;
    virtual RowWriter& Bind(int i, double v) = 0;
    virtual RowWriter& Bind(int i, std::string_view v) = 0;
    virtual RowWriter& BindBlob(int i, const void* p, int n) = 0;
    virtual RowWriter& BindNull(int i) = 0;
    virtual void Run() = 0;

    RowWriter& Bind(int i, int v) { return Bind(i, static_cast<std::int64_t>(v)); }
    RowWriter& Bind(int i, const char* v) { return v ? Bind(i, std::string_view(v)) : BindNull(i); }
    RowWriter& Bind(int i, const std::string& v) { return Bind(i, std::string_view(v)); }
};

class DemoTarget {
public:
    virtual ~DemoTarget() = default;
    // rows of the table "schema.object" with that many columns
    virtual std::unique_ptr<RowWriter> Table(const char* name, int columns) = 0;
    // runs SQL in which {schema.object} stands for a table
    virtual void Exec(const std::string& sql) = 0;
};

// Checks the options (HostDbError naming the option and its value) and returns the last day's number.
int CheckDemoOptions(const DemoOptions& opt);
// Writes the whole plant into an empty schema.
DemoSummary GenerateInto(DemoTarget& out, const DemoOptions& opt);

} // namespace hostdb::detail
