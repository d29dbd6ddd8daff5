// Small helpers over libpq, used inside hostdb only.
#pragma once

#include "hostdb/HostDb.h"
#include "platform/db/engine/Backend.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace hostdb::detail {

struct PgFinish {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using PgConn = std::unique_ptr<PGconn, PgFinish>;

struct PgClear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgClear>;

// The server's message without the "ERROR:  " prefix and the final line end.
inline std::string PgMessage(PGconn* c) {
    std::string m = c ? PQerrorMessage(c) : "no connection";
    if (m.starts_with("ERROR:  ")) m.erase(0, 8);
    while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
        m.pop_back();
    return m;
}

// Opens a connection as the engine does (its time limit, no notice on standard error); the error names the server
// (never its password).
inline PgConn PgConnect(const std::string& conninfo) {
    PgConn c(db::backend::ConnectServer(conninfo));
    if (!c || PQstatus(c.get()) != CONNECTION_OK)
        throw HostDbError("database server " + ServerName(conninfo) + ": " + PgMessage(c.get()));
    return c;
}

// Runs SQL (several statements are allowed without parameters); returns the last result.
inline PgResult PgExec(PGconn* c, const std::string& sql, const std::vector<const char*>& params = {}) {
    PgResult r(params.empty() ? PQexec(c, sql.c_str())
                              : PQexecParams(c, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                             params.data(), nullptr, nullptr, 0));
    auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw HostDbError(PgMessage(c));
    return r;
}

// The first value of the first row, or "" when there is none or it is NULL.
inline std::string PgValue(PGconn* c, const std::string& sql, const std::vector<const char*>& params = {}) {
    auto r = PgExec(c, sql, params);
    return PQntuples(r.get()) && !PQgetisnull(r.get(), 0, 0) ? PQgetvalue(r.get(), 0, 0) : "";
}

} // namespace hostdb::detail
