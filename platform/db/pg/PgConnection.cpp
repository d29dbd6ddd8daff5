// The PostgreSQL back end: the plant's server, through libpq.
// Takes text from the translator's PostgreSQL printer ($N parameters, the dialect's functions from the schema
// torva_ora that PgDialect.cpp installs) and the engine's values, sent as text (numbers as numeric, dates as
// timestamp, texts left for the server to type from their use). Gives rows one at a time in libpq's single-row
// mode, so the first row is read before the server has finished and memory stays flat however many rows follow;
// the server's types decide the fields' types. One statement runs at a time on a connection: a query still
// being read when another statement starts has its remaining rows read into memory first (a failure met on the
// way is that query's, raised after those rows). A block of the
// dialect runs in a transaction of its own when none is open, else under a savepoint. Cancel goes to the server
// (PQcancel) from any thread. Messages are the server's own; a connection string's password never appears in
// one.
#include "platform/db/pg/PgConnection.h"
#include "platform/db/OracleInternal.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <deque>
#include <mutex>

namespace db {

namespace {

// type OIDs of the server's built-in types
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

TFieldType TypeOfOid(Oid t) {
    switch (t) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return ftFloat;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return ftDateTime;
    case kBytea:
        return ftBlob;
    default:
        return ftString;
    }
}

std::string Primary(const PGresult* r, PGconn* c) {
    const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string s = m ? m : (r ? PQresultErrorMessage(r) : PQerrorMessage(c));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

struct ResultGuard {
    PGresult* r;
    ~ResultGuard() {
        if (r) PQclear(r);
    }
};

} // namespace

namespace pg {

class Cursor final : public backend::Cursor {
public:
    Cursor(Connection& c, PGresult* first) : conn_(c) { Take(first); }
    ~Cursor() override {
        if (streaming_) {
            // the rest of the rows are not wanted: the server stops sending them
            conn_.Cancel();
            Drain(false);
        }
        for (auto* r : buffered_)
            PQclear(r);
        if (current_) PQclear(current_);
        if (conn_.active_ == this) conn_.active_ = nullptr;
    }

    int ColumnCount() const override { return static_cast<int>(names_.size()); }
    std::string ColumnName(int i) const override { return names_[static_cast<std::size_t>(i)]; }
    TFieldType ColumnType(int i) const override { return TypeOfOid(types_[static_cast<std::size_t>(i)]); }
    bool Declared(int) const override { return true; }

    bool Fetch(std::vector<rtl::Variant>& row, const std::vector<std::unique_ptr<TField>>& fields) override {
        if (current_) {
            PQclear(current_);
            current_ = nullptr;
        }
        if (!buffered_.empty()) {
            current_ = buffered_.front();
            buffered_.pop_front();
        } else if (streaming_) {
            conn_.Await();
            PGresult* r = PQgetResult(conn_.conn_);
            if (!r || PQresultStatus(r) != PGRES_SINGLE_TUPLE) {
                Finish(r);
                return false;
            }
            current_ = r;
        } else if (!failure_.empty()) {
            // the query failed while its rows were read ahead for another statement: it fails here, in its turn
            std::string m = std::move(failure_);
            failure_.clear();
            throw EDatabaseError(m);
        } else {
            return false;
        }
        Decode(current_, row, fields);
        return true;
    }

    // Reads the rows still to come into memory, so that the connection is free for another statement. A failure
    // on the way is the query's, raised after the rows read before it, never the other statement's.
    void Drain(bool keep = true) {
        while (streaming_) {
            PGresult* r = PQgetResult(conn_.conn_);
            if (!r || PQresultStatus(r) != PGRES_SINGLE_TUPLE) {
                try {
                    Finish(r);
                } catch (const EDatabaseError& e) {
                    if (keep) failure_ = e.what();
                }
                break;
            }
            if (keep)
                buffered_.push_back(r);
            else
                PQclear(r);
        }
    }

private:
    void Take(PGresult* r) {
        int n = PQnfields(r);
        for (int i = 0; i < n; ++i) {
            names_.push_back(PQfname(r, i));
            types_.push_back(PQftype(r, i));
        }
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            buffered_.push_back(r);
            streaming_ = true;
            conn_.active_ = this;
        } else {
            // no row at all: the result that ends the query
            Finish(r);
        }
    }

    // The result after the last row, then the end of the query's results; a failure on the way is raised.
    void Finish(PGresult* r) {
        std::string error;
        while (r) {
            auto st = PQresultStatus(r);
            if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && st != PGRES_SINGLE_TUPLE && error.empty())
                error = Primary(r, conn_.conn_);
            PQclear(r);
            r = PQgetResult(conn_.conn_);
        }
        streaming_ = false;
        if (conn_.active_ == this) conn_.active_ = nullptr;
        if (!error.empty()) throw EDatabaseError(conn_.Message(error));
    }

    void Decode(PGresult* r, std::vector<rtl::Variant>& row, const std::vector<std::unique_ptr<TField>>& fields) {
        int n = static_cast<int>(fields.size());
        row.assign(static_cast<std::size_t>(n), rtl::Variant());
        for (int i = 0; i < n; ++i) {
            if (PQgetisnull(r, 0, i)) continue;
            const char* t = PQgetvalue(r, 0, i);
            std::size_t len = static_cast<std::size_t>(PQgetlength(r, 0, i));
            if (len == 0) continue; // '' is NULL
            TField* f = fields[static_cast<std::size_t>(i)].get();
            rtl::Variant& v = row[static_cast<std::size_t>(i)];
            Oid type = types_[static_cast<std::size_t>(i)];
            if (type == kBool) {
                v = rtl::Variant(t[0] == 't' ? 1.0 : 0.0);
                continue;
            }
            if (type == kBytea) {
                std::size_t out = 0;
                unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(t), &out);
                if (b && out) v = rtl::Variant(std::string(reinterpret_cast<char*>(b), out));
                PQfreemem(b);
                continue;
            }
            TFieldType ft = TypeOfOid(type);
            if (ft == ftDateTime) {
                ora::DateParts p;
                std::size_t used = len >= 19 ? 19 : len; // dates to the second: a fraction or a zone is dropped
                if (ora::ParseIso(t, used, p)) {
                    if (f->DataType() == ftString)
                        v = rtl::Variant(ora::FormatDate(p, ora::kNlsDateFormat));
                    else
                        v = rtl::Variant::FromDateTime(ora::ToDays(p));
                    continue;
                }
            }
            if (ft == ftFloat && f->DataType() != ftString) {
                v = rtl::Variant(std::strtod(t, nullptr));
                ora::CheckNumberRange(v.AsFloat());
                continue;
            }
            if (ft == ftFloat) {
                v = rtl::Variant(ora::NumberText(ora::CheckNumberRange(std::strtod(t, nullptr))));
                continue;
            }
            v = rtl::Variant(std::string(t, len));
        }
    }

    Connection& conn_;
    std::vector<std::string> names_;
    std::vector<Oid> types_;
    std::deque<PGresult*> buffered_;
    PGresult* current_ = nullptr;
    bool streaming_ = false;
    std::string failure_; // the query's failure met while its rows were read ahead
};

Connection::~Connection() {
    if (active_) active_->Drain(false);
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        if (cancel_) PQfreeCancel(cancel_);
        cancel_ = nullptr;
    }
    if (conn_) PQfinish(conn_);
}

std::string Connection::Message(const std::string& serverMessage) const {
    if (PQstatus(conn_) == CONNECTION_BAD)
        return "Lost connection to the database server " + server_ + ": " + serverMessage;
    return serverMessage;
}

void Connection::Free() {
    if (active_) active_->Drain();
}

namespace {

struct Params {
    std::vector<Oid> types;
    std::vector<std::string> texts;
    std::vector<const char*> values;
};

Params Convert(const std::vector<rtl::Variant>& values) {
    Params p;
    p.types.resize(values.size());
    p.texts.resize(values.size());
    p.values.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const rtl::Variant& v = values[i];
        switch (v.type()) {
        case rtl::Variant::Type::Null:
            continue;
        case rtl::Variant::Type::Boolean:
        case rtl::Variant::Type::Integer:
            p.types[i] = kNumeric;
            p.texts[i] = std::to_string(v.AsInt64());
            break;
        case rtl::Variant::Type::Float: {
            double d = v.AsFloat();
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.17g", d);
            p.types[i] = kNumeric;
            p.texts[i] = buf;
            break;
        }
        case rtl::Variant::Type::DateTime:
            p.types[i] = kTimestamp;
            p.texts[i] = ora::FormatIso(ora::FromDays(v.AsDateTime()));
            break;
        case rtl::Variant::Type::String:
            p.texts[i] = v.AsString();
            if (p.texts[i].empty()) continue; // '' is NULL
            break;
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].type() != rtl::Variant::Type::Null &&
            !(values[i].type() == rtl::Variant::Type::String && p.texts[i].empty()))
            p.values[i] = p.texts[i].c_str();
    return p;
}

} // namespace

void Connection::Send(const std::string& sql, const std::vector<rtl::Variant>& values) {
    Free();
    // SYSDATE is the server's clock unless the process has set a clock of its own (tests): the statement that
    // reads it then reads that clock's time
    bool clock = ServerClockSet();
    // (TO_DATE reads it for a two-digit year or a mask without the year or the month)
    if (clock ? sql.find("ora_sysdate()") != std::string::npos || sql.find("ora_to_date(") != std::string::npos
              : clockSent_) {
        clockSent_ = false;
        Exec("SELECT set_config('torva.sysdate', '" + (clock ? ora::FormatIso(ora::FromDays(ServerNow())) : "") +
             "', false)");
        clockSent_ = clock;
    }
    Params p = Convert(values);
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), p.types.data(), p.values.data(),
                           nullptr, nullptr, 0))
        throw EDatabaseError(Message(Primary(nullptr, conn_)));
}

std::unique_ptr<backend::Cursor> Connection::Query(const std::string& sql, const std::vector<rtl::Variant>& values) {
    Send(sql, values);
    PQsetSingleRowMode(conn_);
    Await();
    PGresult* r = PQgetResult(conn_);
    auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
        std::string msg = Primary(r, conn_);
        for (; r; r = PQgetResult(conn_))
            PQclear(r);
        throw EDatabaseError(Message(msg));
    }
    return std::make_unique<Cursor>(*this, r);
}

long long Connection::Execute(const std::string& sql, const std::vector<rtl::Variant>& values) {
    Send(sql, values);
    long long changed = 0;
    std::string error;
    for (PGresult* r = (Await(), PQgetResult(conn_)); r; r = (Await(), PQgetResult(conn_))) {
        auto st = PQresultStatus(r);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
            changed = std::atoll(PQcmdTuples(r));
        else if (error.empty())
            error = Primary(r, conn_);
        PQclear(r);
    }
    if (!error.empty()) throw EDatabaseError(Message(error));
    return changed;
}

void Connection::Exec(const std::string& sql) {
    Execute(sql, {});
}

void Connection::Savepoint(const std::string& name) {
    Free();
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) {
        Exec("BEGIN");
        ownTransaction_.push_back(name);
    } else {
        Exec("SAVEPOINT " + name);
    }
}

void Connection::RollbackTo(const std::string& name) {
    try {
        if (!ownTransaction_.empty() && ownTransaction_.back() == name) {
            ownTransaction_.pop_back();
            Exec("ROLLBACK");
        } else {
            Exec("ROLLBACK TO " + name);
            Exec("RELEASE " + name);
        }
    } catch (const EDatabaseError&) {
        // the failure being reported matters more; a connection that is gone says so on its next statement
    }
}

void Connection::Release(const std::string& name) {
    if (!ownTransaction_.empty() && ownTransaction_.back() == name) {
        ownTransaction_.pop_back();
        Exec("COMMIT");
    } else {
        Exec("RELEASE " + name);
    }
}

void Connection::Await() {
    if (!onWait) return;
    constexpr auto kInterval = std::chrono::milliseconds(40);
    auto last = std::chrono::steady_clock::now();
    while (PQisBusy(conn_)) {
        pollfd p{PQsocket(conn_), POLLIN, 0};
        if (p.fd < 0) return;
        const int n = poll(&p, 1, static_cast<int>(kInterval.count()));
        if (n < 0 && errno != EINTR) return;
        if (n > 0 && !PQconsumeInput(conn_)) return; // PQgetResult tells what went wrong
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= kInterval) {
            Waiting();
            last = std::chrono::steady_clock::now();
        }
    }
}

void Connection::Cancel() {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    if (!cancel_) return;
    char err[256];
    PQcancel(cancel_, err, sizeof err);
}

} // namespace pg

namespace backend {

bool NamesServer(const std::string& s) {
    if (rtl::StartsText("postgresql://", s) || rtl::StartsText("postgres://", s)) return true;
    // a keyword/value connection string: "host=... dbname=..." (a file name has no '=' before its first blank)
    auto eq = s.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    for (std::size_t i = 0; i < eq; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) return false;
    static const char* kKeys[] = {"host",     "hostaddr", "port",    "dbname",  "user",
                                  "password", "service",  "sslmode", "options", "application_name"};
    std::string key = rtl::LowerCase(s.substr(0, eq));
    for (auto* k : kKeys)
        if (key == k) return true;
    return false;
}

std::shared_ptr<Connection> OpenPostgres(const std::string& conninfo, const rtl::TStringList& params) {
    auto conn = std::make_shared<pg::Connection>();
    conn->conn_ = PQconnectdb(conninfo.c_str());
    if (!conn->conn_) throw EDatabaseError("Unable to connect to the database server: out of memory");
    const char* host = PQhost(conn->conn_);
    const char* dbname = PQdb(conn->conn_);
    conn->server_ = std::string("'") + (dbname ? dbname : "") + "' on '" + (host ? host : "") + "'";
    if (PQstatus(conn->conn_) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn->conn_);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
            msg.pop_back();
        throw EDatabaseError("Unable to connect to the database server " + conn->server_ + ": " + msg);
    }
    conn->cancel_ = PQgetCancel(conn->conn_);
    conn->user = rtl::UpperCase(params.Values("USER NAME"));
    conn->params = params;
    pg::PrepareSession(*conn);
    return conn;
}

} // namespace backend
} // namespace db
