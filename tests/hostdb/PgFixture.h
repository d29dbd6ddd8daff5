// A database of its own on the test server (TORVA_TEST_PG, started by scripts/test or scripts/pg-server), dropped
// at the end. Tests skip when no server is named.
#pragma once

#include "hostdb/HostDb.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostdb::test {

struct PgFinish {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgFinish>;

inline const char* TestServer() {
    const char* s = std::getenv("TORVA_TEST_PG");
    return s && *s ? s : nullptr;
}

// Result of a one-value query: the value (nullopt for NULL) or the server's message.
struct PgCell {
    bool ok = true;
    std::optional<std::string> value;
    std::string error;
};

inline PgCell PgQuery1(PGconn* c, const std::string& sql, const std::vector<const char*>& params = {}) {
    PgCell cell;
    PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(), nullptr,
                               nullptr, 0);
    auto st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        cell.ok = false;
        cell.error = PQresultErrorMessage(r);
    } else if (PQntuples(r) > 0 && PQnfields(r) > 0 && !PQgetisnull(r, 0, 0)) {
        cell.value = PQgetvalue(r, 0, 0);
    }
    PQclear(r);
    return cell;
}

inline std::string PgValue(PGconn* c, const std::string& sql) {
    PgCell cell = PgQuery1(c, sql);
    EXPECT_TRUE(cell.ok) << sql << ": " << cell.error;
    return cell.value.value_or("<null>");
}

class PgDatabase {
public:
    // Creates an empty database (with orafce, from template1) named after the test.
    PgDatabase() {
        static std::atomic<int> n{0};
        name_ = "hostdb_" + std::to_string(getpid()) + "_" + std::to_string(n++);
        admin_.reset(PQconnectdb(TestServer()));
        if (PQstatus(admin_.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(admin_.get()));
        Exec(admin_.get(), "CREATE DATABASE " + name_);
    }
    ~PgDatabase() {
        // sessions a test left open are ended first
        PQclear(PQexec(admin_.get(), ("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                      name_ + "' AND pid <> pg_backend_pid()")
                                         .c_str()));
        PQclear(PQexec(admin_.get(), ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str()));
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    // Connection string of this database as the administrator, or as a login role with its password.
    std::string Admin() const { return std::string(TestServer()) + " dbname=" + name_; }
    std::string As(const std::string& user, const std::string& password) const {
        return Admin() + " user=" + user + " password=" + password;
    }
    PgConnPtr Connect(const std::string& conninfo) const {
        PgConnPtr c(PQconnectdb(conninfo.c_str()));
        EXPECT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
        return c;
    }
    const std::string& Name() const { return name_; }

    static void Exec(PGconn* c, const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        auto st = PQresultStatus(r);
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + err);
    }

private:
    std::string name_;
    PgConnPtr admin_;
};

#define SKIP_WITHOUT_SERVER()                                                                                          \
    if (!::hostdb::test::TestServer()) GTEST_SKIP() << "TORVA_TEST_PG names no server (scripts/pg-server start)"

} // namespace hostdb::test
