// The test server for the PostgreSQL pass (scripts/test starts one and names it in TORVA_TEST_PG): each test
// process gets a database of its own there, created on first use and dropped when the process ends.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace dbtest {

// The administrator's connection string of the test server, "" when none is given.
inline std::string PgAdmin() {
    const char* s = std::getenv("TORVA_TEST_PG");
    return s ? s : "";
}

// Runs SQL as the administrator on the process's database (or on the server's own with onServer); throws with
// the server's message.
inline void PgExec(const std::string& conninfo, const std::string& sql) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    std::string err;
    if (PQstatus(c) != CONNECTION_OK) {
        err = PQerrorMessage(c);
    } else {
        PQclear(PQexec(c, "SET client_min_messages = warning"));
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            err = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    if (!err.empty()) throw std::runtime_error(err);
}

class PgDatabase {
public:
    // The connection string of this process's database on the test server ("" without a server).
    static const std::string& ConnInfo() {
        static PgDatabase db;
        return db.conninfo_;
    }

private:
    PgDatabase() {
        admin_ = PgAdmin();
        if (admin_.empty()) return;
        name_ = "torva_test_" + std::to_string(getpid());
        PgExec(admin_, "DROP DATABASE IF EXISTS " + name_);
        PgExec(admin_, "CREATE DATABASE " + name_);
        conninfo_ = admin_ + " dbname=" + name_;
    }
    ~PgDatabase() {
        if (name_.empty()) return;
        try {
            PgExec(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    std::string admin_, name_, conninfo_;
};

} // namespace dbtest
