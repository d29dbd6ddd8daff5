// The PostgreSQL back end: the plant's server, through libpq.
// Takes text from the translator's PostgreSQL printer ($N parameters, the dialect's functions from the schema
// torva_ora that PgDialect.cpp installs) and the engine's values, sent as text (numbers as numeric, dates as
// timestamp, texts left for the server to type from their use). Gives rows one at a time in libpq's single-row
// mode, so the first row is read before the server has finished and memory stays flat however many rows follow;
// the server's types decide the fields' types. One statement runs at a time on a connection: a query still
// being read when another statement starts has its remaining rows read into memory first (a failure met on the
// way is that query's, raised after those rows). A block of the
// dialect runs in a transaction of its own when none is open, else under a savepoint. Cancel goes to the server
// from any thread, as libpq's PQcancel sends it but waiting at most a few seconds for a postmaster that does not
// take it. A request given up on may still be passed on late, while a later statement runs: that statement, failed
// as cancelled before its first row and outside any transaction, runs again (see LateCancel). Messages are the
// server's own; a connection string's password never appears in one.
//
// A lost server: a statement that finds the connection gone fails with the system's message in the session's
// language, naming the server; so does one whose server is gone at the TCP level (keepalives and a user
// timeout, see ConnectServer in PgConnect.cpp) or, on a local socket, whose server process has sent nothing for
// the silence limit and is stopped; its connection is then closed. A server that is only busy is waited for
// however long it stays silent. The next statement opens the session again, with the same connection string, and
// sets it up as the first time (PrepareSession, then the opening database's own set-up), unless a transaction of
// the caller's was open when it was lost: what it had done is gone, and the statement says that the program must
// be started again. The server's notices never reach the process's standard error.
#include "platform/db/engine/pg/PgConnection.h"
#include "platform/db/engine/pg/LibPq.h"
#include "platform/db/dialect/OracleInternal.h"
#include "platform/rtl/CNumbers.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <atomic>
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

// The server's text of a number (integer, numeric, float: digits, a point, an exponent, NaN, Infinity) as the C
// library reads it in the C locale, to the same nearest double, at a fraction of the cost. Most are a sign and
// at most 15 digits with a point among them, as an amount or a weight: their digits as a whole number, exact in
// a double, over the power of ten of their decimals, exact too, give the nearest double in one division. Any
// other text from_chars reads, when it takes it whole; else (a magnitude past a double's) the C library.
double ReadNumber(const char* t, std::size_t len) {
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = t;
    const char* const end = t + len;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    int count = 0, decimals = -1; // -1: no point yet
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
        if (d <= 9) {
            digits = digits * 10 + d;
            ++count;
            if (decimals >= 0) ++decimals;
        } else if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (p == end && count > 0 && count <= 15 && decimals <= 22) {
        const double v = static_cast<double>(digits) / kTens[decimals < 0 ? 0 : decimals];
        return negative ? -v : v;
    }
    double d = 0;
    const auto [stop, ec] = std::from_chars(t, t + len, d);
    if (ec == std::errc() && stop == t + len) return d;
    return rtl::CStrToFloat(t);
}

std::string Primary(const PGresult* r, PGconn* c) {
    const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string s = m ? m : (r ? PQresultErrorMessage(r) : PQerrorMessage(c));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    if (m) {
        if (std::string oracle = db::pg::InconsistentTypes(r, s); !oracle.empty()) return oracle;
    }
    return s;
}

// What the server's planner is given to order. A statement names at most kMaxTables tables (views count as one;
// the system's own statements name up to 25): ordered by the genetic planner, 30 take it about half a second and a
// few megabytes, 40 up to ten seconds. The exhaustive search the planner uses below its genetic threshold grows
// threefold with each table a statement can join to every other (8 tables 11 MB, 10 93 MB, 11 265 MB and 1.6 s):
// a statement naming kManyTables tables or more is planned genetically from that many on. Every system statement
// that names so many joins them in groups of fewer than 8 or of 12 and more, which the session's own threshold
// (12, see PrepareSession) plans alike, so its plan stays the same; a statement naming fewer (a view holds ten)
// keeps the session's threshold.
constexpr int kMaxTables = 30;
constexpr int kManyTables = 8;

std::atomic<int> g_silenceLimit{0};

int SilenceLimitMs() {
    const int ms = g_silenceLimit.load();
    return ms > 0 ? ms : backend::kServerSilenceMs;
}

const char* Say(int language, const char* pt, const char* es, const char* en) {
    return language == 2 ? es : language == 3 ? en : pt;
}

// How long a cancel waits for the server to take it: libpq's own (PQcancel) waits with no limit for a server
// whose postmaster is stopped.
constexpr int kCancelWaitMs = 5000;

// The start of libpq's cancel object as its versions 15 to 17 lay it out: the postmaster's address, then the
// session's process number and cancel key (libpq-int.h, struct pg_cancel).
struct LibpqCancel {
    struct {
        sockaddr_storage addr;
        socklen_t length;
    } address; // (its size rounded up to the address's alignment)
    int pid;
    int key;
};

// What a cancel request needs, read from libpq's cancel object where it is laid out as expected (its process
// number the connection's, its address a socket's); else not valid, and libpq's PQcancel sends it.
pg::CancelTarget ReadCancel(const PGcancel* cancel, int pid) {
    pg::CancelTarget t;
    const int version = PQlibVersion();
    if (!cancel || pid <= 0 || version < 150000 || version >= 180000) return t;
    LibpqCancel c;
    std::memcpy(&c, cancel, sizeof c);
    const int family = c.address.addr.ss_family;
    if (c.pid != pid || (family != AF_UNIX && family != AF_INET && family != AF_INET6) || c.address.length <= 0 ||
        c.address.length > static_cast<socklen_t>(sizeof c.address.addr))
        return t;
    std::memcpy(&t.address, &c.address.addr, sizeof c.address.addr);
    t.length = c.address.length;
    t.pid = static_cast<std::uint32_t>(c.pid);
    t.key = static_cast<std::uint32_t>(c.key);
    t.valid = true;
    return t;
}

// Sends a cancel request as libpq does (a connection of its own to the postmaster, 16 bytes), and waits for the
// postmaster to close that connection, which it does once it has passed the request on, or for waitMs. A request
// sent but not yet passed on when the wait is over still sits in the postmaster's queue, to be passed on whenever it
// runs again: its connection is given back, open (else -1), to tell when that has happened.
int SendCancel(const pg::CancelTarget& t, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto left = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, ms.count()));
    };
    const int fd = ::socket(t.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // a local socket whose queue is full refuses at once: tried again until the wait is over
    int r;
    while ((r = ::connect(fd, reinterpret_cast<const sockaddr*>(&t.address), t.length)) != 0 && errno == EAGAIN &&
           left() > 0)
        ::poll(nullptr, 0, std::min(20, left()));
    bool connected = r == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected =
            ::poll(&p, 1, left()) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (connected) {
        const std::uint32_t packet[4] = {htonl(16), htonl((1234u << 16) | 5678u), htonl(t.pid), htonl(t.key)};
        if (::send(fd, packet, sizeof packet, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof packet)) {
            pollfd p{fd, POLLIN, 0};
            char c;
            int n;
            while ((n = ::poll(&p, 1, left())) == 1 && ::recv(fd, &c, 1, 0) > 0) {
            }
            if (n == 0) return fd; // still on its way
        }
    }
    ::close(fd);
    return -1;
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
    Cursor(Connection& c, PGresult* first) : conn_(c), pq_(LibpqValueReaders()) { Take(first); }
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
            PGresult* r = conn_.Next();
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
            PGresult* r = conn_.Next();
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
            r = conn_.Next();
        }
        streaming_ = false;
        if (conn_.active_ == this) conn_.active_ = nullptr;
        conn_.RestorePlanner();
        if (!error.empty()) {
            conn_.ThrowIfLost();
            throw EDatabaseError(error);
        }
    }

    // `row` holds the row before (or nothing): every value is set again, into the storage of the one before, so a
    // row allocates nothing once its texts are as long as the ones read before.
    void Decode(PGresult* r, std::vector<rtl::Variant>& row, const std::vector<std::unique_ptr<TField>>& fields) {
        const int n = static_cast<int>(fields.size());
        row.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            rtl::Variant& v = row[static_cast<std::size_t>(i)];
            // Values come as text, ended by a NUL and holding none: their length is the C string's. A NULL reads
            // as "", of length 0, as does '', which is NULL too.
            const char* t = pq_.value(r, 0, i);
            const std::size_t len = std::strlen(t);
            if (len == 0) {
                v.SetNull();
                continue;
            }
            TField* f = fields[static_cast<std::size_t>(i)].get();
            const Oid type = types_[static_cast<std::size_t>(i)];
            if (type == kBool) {
                v.SetFloat(t[0] == 't' ? 1.0 : 0.0);
                continue;
            }
            if (type == kBytea) {
                std::size_t out = 0;
                unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(t), &out);
                if (b && out)
                    v.SetString(std::string_view(reinterpret_cast<char*>(b), out));
                else
                    v.SetNull();
                PQfreemem(b);
                continue;
            }
            const TFieldType ft = TypeOfOid(type);
            if (ft == ftDateTime) {
                ora::DateParts p;
                std::size_t used = len >= 19 ? 19 : len; // dates to the second: a fraction or a zone is dropped
                if (ora::ParseIso(t, used, p)) {
                    if (f->DataType() == ftString)
                        v.SetString(ora::FormatDate(p, ora::kNlsDateFormat));
                    else
                        v.SetDateTime(ora::ToDays(p));
                    continue;
                }
            }
            if (ft == ftFloat) {
                const double d = ora::CheckNumberRange(ReadNumber(t, len));
                if (f->DataType() != ftString)
                    v.SetFloat(d);
                else
                    v.SetString(ora::NumberText(d));
                continue;
            }
            v.SetString(std::string_view(t, len));
        }
    }

    Connection& conn_;
    const ValueReaders pq_; // read straight, once a value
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
        ForgetCancelsOnTheirWay();
    }
    if (conn_) PQfinish(conn_);
}

std::string Connection::LostMessage() const {
    const int l = language;
    std::string m = std::string(Say(l, "Conexão perdida com o servidor de banco de dados '",
                                    "Se perdió la conexión con el servidor de base de datos '",
                                    "Lost connection to the database server '")) +
                    database_ + Say(l, "' em '", "' en '", "' on '") + host_ + "'";
    if (silent_)
        m += Say(l, ": o servidor não respondeu por ", ": el servidor no respondió durante ",
                 ": the server did not answer for ") +
             std::to_string(SilenceLimitMs() / 1000) + Say(l, " segundos", " segundos", " seconds");
    if (callerTransaction_)
        m += Say(l, ". O que a transação em andamento fez se perdeu: inicie o programa de novo.",
                 ". Lo que hizo la transacción en curso se perdió: inicie el programa de nuevo.",
                 ". What the open transaction did is lost: start the program again.");
    else if (!onReopen)
        m += Say(l, ". Inicie o programa de novo.", ". Inicie el programa de nuevo.", ". Start the program again.");
    else
        m += Say(l, ". A próxima ação conecta de novo.", ". La próxima acción se conecta de nuevo.",
                 ". The next action connects again.");
    return m;
}

std::string Connection::Message(const std::string& serverMessage) const {
    return PQstatus(conn_) == CONNECTION_BAD ? LostMessage() : serverMessage;
}

void Connection::ThrowIfLost() const {
    if (PQstatus(conn_) == CONNECTION_BAD) throw EConnectionLost(LostMessage());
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
            // the shortest text that reads back as the same double: 17.903 arrives as 17.903, equal to the
            // decimal the column holds
            double d = ora::CheckNumberRange(v.AsFloat());
            char buf[40];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
            p.types[i] = kNumeric;
            p.texts[i].assign(buf, ec == std::errc() ? end : buf);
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

void Connection::Plan(const Translation& tr) {
    if (tr.tables > kMaxTables) {
        const int l = language;
        throw EDatabaseError(std::string(Say(l, "O comando nomeia ", "La sentencia nombra ", "The statement names ")) +
                             std::to_string(tr.tables) +
                             Say(l, " tabelas; o servidor de banco de dados '",
                                 " tablas; el servidor de base de datos '", " tables; the database server '") +
                             database_ + Say(l, "' em '", "' en '", "' on '") + host_ +
                             Say(l, "' aceita no máximo ", "' acepta como máximo ", "' takes at most ") +
                             std::to_string(kMaxTables) +
                             Say(l, " por comando", " por sentencia", " in one statement"));
    }
    geqoWanted_ = tr.tables >= kManyTables ? kManyTables : kSessionGeqoThreshold;
}

void Connection::Send(const std::string& sql, const std::vector<rtl::Variant>& values) {
    Free();
    CheckConnection();
    if (ownTransaction_.empty()) callerTransaction_ = PQtransactionStatus(conn_) != PQTRANS_IDLE;
    if (geqoWanted_ && geqoWanted_ != geqoSet_ && !reopening_) {
        // (sent through here as well: the threshold is taken as set while it goes)
        const int wanted = geqoSet_ = geqoWanted_;
        try {
            Exec("SELECT set_config('geqo_threshold', '" + std::to_string(wanted) + "', false)");
        } catch (...) {
            geqoSet_ = 0;
            throw;
        }
    }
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
    NoteCancelsOnTheirWay();
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), p.types.data(), p.values.data(),
                           nullptr, nullptr, 0)) {
        ThrowIfLost();
        throw EDatabaseError(Primary(nullptr, conn_));
    }
}

std::unique_ptr<backend::Cursor> Connection::Query(const std::string& sql, const std::vector<rtl::Variant>& values) {
    for (bool again = false;; again = true) {
        Send(sql, values);
        PQsetSingleRowMode(conn_);
        PGresult* r = Next();
        auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) return std::make_unique<Cursor>(*this, r);
        // (a failure before the first row: a late cancel's statement runs again)
        std::string msg = Primary(r, conn_);
        const bool late = !again && LateCancel(r);
        for (; r; r = Next())
            PQclear(r);
        if (late) continue;
        ThrowIfLost();
        throw EDatabaseError(msg);
    }
}

// The planner's settings of a fast start: nested loops over index lookups only, so rows that an index gives in the
// statement's order come from the first one on, instead of after every row has been joined by hash and sorted. The
// session's own values are read in the same statement and given back when the query's rows end (Cursor::Finish).
std::unique_ptr<backend::Cursor> Connection::QueryFastStart(const std::string& sql,
                                                            const std::vector<rtl::Variant>& values) {
    std::string own[2] = {"on", "on"}, error;
    for (bool again = false, late = true; late; again = true) {
        Send("SELECT current_setting('enable_hashjoin'), current_setting('enable_mergejoin'), "
             "set_config('enable_hashjoin', 'off', false), set_config('enable_mergejoin', 'off', false)",
             {});
        late = false;
        for (PGresult* r = Next(); r; r = Next()) {
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
                for (int i = 0; i < 2; ++i)
                    own[i] = std::string(PQgetvalue(r, 0, i)) == "off" ? "off" : "on";
            } else if (error.empty() && !late) {
                late = !again && LateCancel(r);
                if (!late) error = Primary(r, conn_);
            }
            PQclear(r);
        }
    }
    if (!error.empty()) {
        ThrowIfLost();
        throw EDatabaseError(error);
    }
    restorePlanner_ = "SELECT set_config('enable_hashjoin', '" + own[0] + "', false), set_config('enable_mergejoin', '" +
                      own[1] + "', false)";
    try {
        return Query(sql, values);
    } catch (...) {
        RestorePlanner();
        throw;
    }
}

void Connection::RestorePlanner() {
    if (restorePlanner_.empty()) return;
    const std::string sql = std::move(restorePlanner_);
    restorePlanner_.clear();
    // a session that is gone took its settings with it: the one opened again for the next statement has its own,
    // and the query's failure says the connection was lost
    if (PQstatus(conn_) == CONNECTION_BAD) return;
    try {
        Exec(sql);
    } catch (const std::exception&) {
        // a connection that is gone says so on its next statement
    }
}

long long Connection::Execute(const std::string& sql, const std::vector<rtl::Variant>& values) {
    long long changed = 0;
    std::string error;
    for (bool again = false, late = true; late; again = true) {
        Send(sql, values);
        late = false;
        for (PGresult* r = Next(); r; r = Next()) {
            auto st = PQresultStatus(r);
            if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
                changed = std::atoll(PQcmdTuples(r));
            } else if (error.empty() && !late) {
                // a late cancel's statement runs again
                late = !again && LateCancel(r);
                if (!late) error = Primary(r, conn_);
            }
            PQclear(r);
        }
    }
    if (!error.empty()) {
        ThrowIfLost();
        throw EDatabaseError(error);
    }
    return changed;
}

void Connection::Exec(const std::string& sql) {
    Execute(sql, {});
}

void Connection::Savepoint(const std::string& name) {
    Free();
    CheckConnection();
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) {
        Exec("BEGIN");
        ownTransaction_.push_back(name);
    } else {
        Exec("SAVEPOINT " + name);
    }
}

void Connection::RollbackTo(const std::string& name) {
    const bool own = !ownTransaction_.empty() && ownTransaction_.back() == name;
    if (own) ownTransaction_.pop_back();
    // a session that is gone took its transaction with it; the next statement opens it again
    if (PQstatus(conn_) == CONNECTION_BAD) return;
    try {
        if (own) {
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
    const bool own = !ownTransaction_.empty() && ownTransaction_.back() == name;
    if (own) ownTransaction_.pop_back();
    ThrowIfLost();
    Exec(own ? "COMMIT" : "RELEASE " + name);
}

void Connection::LoadRoutines() {
    Free();
    routines_.clear();
    ResultGuard g{PQexec(conn_, "SELECT DISTINCT n.nspname || '.' || p.proname FROM pg_catalog.pg_proc p "
                                "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                                "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'torva_ora') "
                                "AND EXISTS (SELECT 1 FROM pg_catalog.aclexplode(p.proacl) a "
                                "WHERE a.privilege_type = 'EXECUTE' AND a.grantee NOT IN (0, p.proowner)) "
                                "AND NOT EXISTS (SELECT 1 FROM pg_catalog.aclexplode(p.proacl) a "
                                "WHERE a.privilege_type = 'EXECUTE' AND a.grantee = 0)")};
    if (PQresultStatus(g.r) != PGRES_TUPLES_OK) throw EDatabaseError(Message(Primary(g.r, conn_)));
    for (int i = 0; i < PQntuples(g.r); ++i)
        routines_.insert(PQgetvalue(g.r, i, 0));
}

void Connection::Await() {
    constexpr auto kInterval = std::chrono::milliseconds(40);
    constexpr auto kRecheck = std::chrono::milliseconds(500);
    const auto limit = std::chrono::milliseconds(SilenceLimitMs());
    auto heard = std::chrono::steady_clock::now(); // the server's last sign of life
    auto waited = heard;
    for (;;) {
        const int unsent = PQflush(conn_); // 1: part of the statement still to send
        if (unsent < 0 || (unsent == 0 && !PQisBusy(conn_))) return;
        pollfd p{PQsocket(conn_), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
        if (p.fd < 0) return;
        auto now = std::chrono::steady_clock::now();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - (now - heard));
        if (left.count() <= 0) left = kRecheck; // past the limit: whether the server's process is stopped, now and then
        if (onWait) left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(kInterval));
        const int n = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n < 0 && errno != EINTR) return;
        now = std::chrono::steady_clock::now();
        if (n > 0) {
            heard = now;
            if ((p.revents & ~POLLOUT) && !PQconsumeInput(conn_)) return; // PQgetResult tells what went wrong
        } else if (now - heard >= limit && ServerStopped()) {
            // nothing from the server for the whole limit, and its process stopped: it is taken as gone, and libpq
            // finds its socket closed (a server that is only busy is waited for as long as it takes)
            silent_ = true;
            ::shutdown(p.fd, SHUT_RDWR);
            PQconsumeInput(conn_);
            return;
        }
        if (onWait && now - waited >= kInterval) {
            Waiting();
            waited = std::chrono::steady_clock::now();
        }
    }
}

PGresult* Connection::Next() {
    Await();
    return PQgetResult(conn_);
}

void Connection::CheckConnection() {
    if (PQstatus(conn_) != CONNECTION_BAD) return;
    if (reopening_ || callerTransaction_ || !onReopen) ThrowIfLost();
    Reopen();
}

void Connection::Adopt(PGconn* c) {
    PQsetnonblocking(c, 1);
    std::lock_guard<std::mutex> lock(cancelMutex_);
    // a request on its way to another session's process finds it gone
    ForgetCancelsOnTheirWay();
    if (cancel_) PQfreeCancel(cancel_);
    conn_ = c;
    cancel_ = PQgetCancel(c);
    target_ = ReadCancel(cancel_, PQbackendPID(c));
}

void Connection::Reopen() {
    PGconn* fresh = backend::ConnectServer(conninfo_);
    if (PQstatus(fresh) != CONNECTION_OK) {
        PQfinish(fresh);
        const int l = language;
        throw EConnectionLost(std::string(Say(l, "Não foi possível conectar de novo ao servidor de banco de dados '",
                                              "No se pudo conectar de nuevo al servidor de base de datos '",
                                              "Could not connect again to the database server '")) +
                              database_ + Say(l, "' em '", "' en '", "' on '") + host_ +
                              Say(l, "'. Tente de novo quando ele voltar.", "'. Inténtelo de nuevo cuando vuelva.",
                                  "'. Try again once it is back."));
    }
    PGconn* lost = conn_;
    const bool wasSilent = silent_;
    Adopt(fresh);
    silent_ = false;
    clockSent_ = false;
    ownTransaction_.clear();
    reopening_ = true;
    try {
        PrepareSession(*this);
        onReopen();
    } catch (...) {
        reopening_ = false;
        // the session could not be set up as before: it stays lost, and the next statement tries again
        Adopt(lost);
        silent_ = wasSilent;
        PQfinish(fresh);
        throw;
    }
    reopening_ = false;
    PQfinish(lost);
}

void Connection::Cancel() {
    CancelTarget target;
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        if (!cancel_) return;
        ++cancels_;
        if (!target_.valid) {
            char err[256];
            PQcancel(cancel_, err, sizeof err);
            return;
        }
        target = target_;
    }
    const int onItsWay = SendCancel(target, std::min(kCancelWaitMs, SilenceLimitMs()));
    if (onItsWay < 0) return;
    std::lock_guard<std::mutex> lock(cancelMutex_);
    if (target_.valid && target_.pid == target.pid && target_.key == target.key)
        cancelsOnTheirWay_.push_back(onItsWay);
    else
        ::close(onItsWay); // the session was opened again meanwhile
}

// A cancel request given up on still reaches the session's process once the postmaster passes it on. One that comes
// while the session is idle is ignored by the server; one that comes while a statement runs fails that statement
// as cancelled, though nobody cancelled it. The statement is sent knowing whether one was still on its way.
void Connection::NoteCancelsOnTheirWay() {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    cancelsAtSend_ = cancels_;
    for (auto i = cancelsOnTheirWay_.begin(); i != cancelsOnTheirWay_.end();) {
        pollfd p{*i, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) {
            ++i;
            continue;
        }
        // closed by the postmaster: passed on while the session was idle
        ::close(*i);
        i = cancelsOnTheirWay_.erase(i);
    }
    lateCancelPossible_ =
        !cancelsOnTheirWay_.empty() && ownTransaction_.empty() && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

bool Connection::LateCancel(const PGresult* r) {
    if (!lateCancelPossible_) return false;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!state || std::strcmp(state, "57014") != 0 || PQstatus(conn_) == CONNECTION_BAD) return false;
    std::lock_guard<std::mutex> lock(cancelMutex_);
    lateCancelPossible_ = false;
    if (cancels_ != cancelsAtSend_) return false; // cancelled while it ran: by the driver or the user
    ForgetCancelsOnTheirWay();
    return true;
}

void Connection::ForgetCancelsOnTheirWay() {
    for (int fd : cancelsOnTheirWay_)
        ::close(fd);
    cancelsOnTheirWay_.clear();
}

// Whether the server's process of this session is stopped (SIGSTOP, a debugger): known only for a server reached
// through a local socket, whose processes this machine runs. Elsewhere, a machine or a network that is gone is
// noticed by the connection's TCP keepalives and user timeout, and a process stopped on a machine that answers
// is as a statement still running.
bool Connection::ServerStopped() const {
    const char* host = PQhost(conn_);
    const int pid = PQbackendPID(conn_);
    if (!host || (host[0] != '/' && host[0] != '@') || pid <= 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    char buf[256] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // "PID (postgres) S ...": a server's process, in the state after its name
    const std::string_view stat(buf, n);
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size() || stat.find("(postgres)") == std::string::npos)
        return false;
    return stat[close + 2] == 'T' || stat[close + 2] == 't';
}

} // namespace pg

namespace backend {

void SetServerSilenceLimit(int ms) {
    g_silenceLimit = ms;
}

std::shared_ptr<Connection> OpenPostgres(const std::string& conninfo, const rtl::TStringList& params) {
    auto conn = std::make_shared<pg::Connection>();
    conn->conn_ = ConnectServer(conninfo);
    const char* host = PQhost(conn->conn_);
    const char* dbname = PQdb(conn->conn_);
    conn->database_ = dbname ? dbname : "";
    conn->host_ = host ? host : "";
    conn->server_ = "'" + conn->database_ + "' on '" + conn->host_ + "'";
    if (PQstatus(conn->conn_) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn->conn_);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
            msg.pop_back();
        throw EDatabaseError("Unable to connect to the database server " + conn->server_ + ": " + msg);
    }
    conn->Adopt(conn->conn_);
    conn->conninfo_ = conninfo;
    conn->user = rtl::UpperCase(params.Values("USER NAME"));
    conn->params = params;
    pg::PrepareSession(*conn);
    return conn;
}

} // namespace backend
} // namespace db
