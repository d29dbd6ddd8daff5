// The PostgreSQL back end's connection (see PgConnection.cpp for what it takes and gives).
#pragma once

#include "platform/db/Backend.h"

#include <mutex>
#include <string>
#include <vector>

struct pg_conn;
struct pg_cancel;

namespace db::pg {

class Cursor;

class Connection final : public backend::Connection {
public:
    ~Connection() override;

    SqlTarget Target() const override { return SqlTarget::Postgres; }
    std::unique_ptr<backend::Cursor> Query(const std::string& sql, const std::vector<rtl::Variant>& values) override;
    long long Execute(const std::string& sql, const std::vector<rtl::Variant>& values) override;
    void Savepoint(const std::string& name) override;
    void RollbackTo(const std::string& name) override;
    void Release(const std::string& name) override;
    void Cancel() override;

    void Exec(const std::string& sql);
    // Waits until the server's next result is in, running the wait handler now and then; without a handler
    // PQgetResult waits by itself.
    void Await();
    // The server's message, naming the server when the connection is gone.
    std::string Message(const std::string& serverMessage) const;

    pg_conn* conn_ = nullptr;
    std::string server_; // database and host, for messages (never the connection string: it may hold a password)

private:
    friend class Cursor;
    friend std::shared_ptr<backend::Connection> backend::OpenPostgres(const std::string&, const rtl::TStringList&);
    void Free();
    void Send(const std::string& sql, const std::vector<rtl::Variant>& values);

    Cursor* active_ = nullptr; // the query whose rows are still coming
    bool clockSent_ = false;   // the session's SYSDATE follows the process's clock (torva.sysdate)
    std::vector<std::string> ownTransaction_;
    std::mutex cancelMutex_;
    pg_cancel* cancel_ = nullptr;
};

// Readies a new session for the dialect: ISO dates, UTF-8, the dialect's functions (installed or brought up to
// date when the connection may, else expected in place) on the search path, and USER.
void PrepareSession(Connection& c);

} // namespace db::pg
