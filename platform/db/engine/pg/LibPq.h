// libpq's own functions, for the few calls whose forwarding (engine/pg/LibPq.cpp) costs as much as the call.
#pragma once

struct pg_result;

namespace db::pg {

// The readers of a result's values: a row's every value is read through them.
struct ValueReaders {
    int (*length)(const pg_result*, int row, int column);
    char* (*value)(const pg_result*, int row, int column);
};

// libpq's PQgetlength and PQgetvalue; loads libpq as any call into it does.
ValueReaders LibpqValueReaders();

} // namespace db::pg
