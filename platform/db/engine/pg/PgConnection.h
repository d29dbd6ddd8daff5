// The PostgreSQL back end's connection (see PgConnection.cpp for what it takes and gives).
#pragma once

#include "platform/db/engine/Backend.h"

#include <sys/socket.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct pg_conn;
struct pg_cancel;
struct pg_result;

namespace db::pg {

class Cursor;

// Where a cancel request goes and what it says: the postmaster's address, the session's process number and key.
struct CancelTarget {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::uint32_t pid = 0, key = 0;
    bool valid = false;
};

// The genetic planner's threshold of every session (the server's default, whatever a role or the connection
// string says): the number of tables a join must order before the planner stops searching every order.
constexpr int kSessionGeqoThreshold = 12;

class Connection final : public backend::Connection {
public:
    ~Connection() override;

    SqlTarget Target() const override { return SqlTarget::Postgres; }
    std::unique_ptr<backend::Cursor> Query(const std::string& sql, const std::vector<rtl::Variant>& values) override;
    std::unique_ptr<backend::Cursor> QueryFastStart(const std::string& sql,
                                                    const std::vector<rtl::Variant>& values) override;
    long long Execute(const std::string& sql, const std::vector<rtl::Variant>& values) override;
    void Savepoint(const std::string& name) override;
    void RollbackTo(const std::string& name) override;
    void Release(const std::string& name) override;
    void Cancel() override;
    bool HasRoutine(const std::string& name) override { return routines_.count(name) > 0; }
    // Refuses a statement naming more tables than the server plans in bounded time and memory; readies the
    // genetic planner's threshold for one that names many (see Send).
    void Plan(const Translation& tr) override;
    // Reads the names of the ERP's routines: those of the database granted to a role rather than to every login
    // (the dialect's own functions, the server's and its extensions' are none of them).
    void LoadRoutines();

    void Exec(const std::string& sql);
    // Sends what libpq still holds of the statement and waits until the server's next result is in, running the
    // wait handler now and then. A server whose process is found stopped after sending nothing for the silence
    // limit is taken as gone: the connection is closed, and PQgetResult then reports it lost.
    void Await();
    // The next result of the statement, after Await.
    pg_result* Next();
    // The system's message for a lost connection: the server named, what the user may do, in the session's language.
    std::string LostMessage() const;
    // The server's message, or LostMessage when the connection is gone.
    std::string Message(const std::string& serverMessage) const;
    // Raises the message of a lost connection when the connection is gone.
    void ThrowIfLost() const;

    pg_conn* conn_ = nullptr;
    std::string server_; // database and host, for messages (never the connection string: it may hold a password)
    std::string database_, host_;

private:
    friend class Cursor;
    friend void PrepareSession(Connection& c);
    friend std::shared_ptr<backend::Connection> backend::OpenPostgres(const std::string&, const rtl::TStringList&);
    void Free();
    // Gives the session back the planner's settings a fast-start query changed, once its rows have ended.
    void RestorePlanner();
    void Send(const std::string& sql, const std::vector<rtl::Variant>& values);
    // Before a statement: a connection found gone is opened again (see Reopen), or the statement is refused.
    void CheckConnection();
    void Reopen();
    void Adopt(pg_conn* c);
    bool ServerStopped() const;
    // Before the statement is sent: whether a cancel request given up on may still reach the session while it runs
    // (see LateCancel).
    void NoteCancelsOnTheirWay();
    // Whether the failure `r` of the statement just sent is a cancel request given up on before the statement
    // started, passed on late by the postmaster, and the statement may simply run again: it ran in a transaction
    // of its own, gave no row, and nobody cancelled it since. The request is then forgotten.
    bool LateCancel(const pg_result* r);
    void ForgetCancelsOnTheirWay(); // (under cancelMutex_)

    Cursor* active_ = nullptr; // the query whose rows are still coming
    bool clockSent_ = false;   // the session's SYSDATE follows the process's clock (torva.sysdate)
    std::string restorePlanner_; // what gives the session its planner back after a fast-start query, or ""
    std::vector<std::string> ownTransaction_;
    std::set<std::string> routines_; // schema.name
    std::mutex cancelMutex_;
    pg_cancel* cancel_ = nullptr;
    CancelTarget target_;        // the cancel request sent without libpq, bounded in time
    // Under cancelMutex_: the connections to the postmaster of the cancel requests given up on that it has not
    // passed on yet (it closes one when it has), and the number of cancels asked for so far.
    std::vector<int> cancelsOnTheirWay_;
    unsigned cancels_ = 0;
    unsigned cancelsAtSend_ = 0;      // cancels_ when the last statement was sent
    bool lateCancelPossible_ = false; // a cancel given up on was on its way when the last statement was sent
    std::string conninfo_;       // to open the session again (never shown: it may hold a password)
    bool silent_ = false;        // the connection was closed because the server sent nothing for the wait limit
    bool callerTransaction_ = false; // a transaction of the caller's was open at the last statement
    bool reopening_ = false;
    int geqoWanted_ = 0; // the genetic planner's threshold the next statements want (0: the session's own)
    int geqoSet_ = 0;    // the threshold the session has (0: not known)
};



// Readies a new session for the dialect: ISO dates, UTF-8, the dialect's functions (installed or brought up to
// date when the connection may, else expected in place) on the search path, and USER.
void PrepareSession(Connection& c);

// The server's refusal of two types in one COALESCE, NULLIF, CASE or comparison as Oracle's ORA-00932, in the
// file's words; "" for any other error (message: the error's primary text).
std::string InconsistentTypes(const pg_result* r, const std::string& message);

} // namespace db::pg
