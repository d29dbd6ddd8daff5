#pragma once
// The shipping report's statement on a demo plant on a PostgreSQL server, run by hand through libpq: the baseline
// the report benchmarks measure the driver against on the server. The plant of a size is made once in a database
// of its own and kept; the statement is the report's, as the driver translates it for the server, run in the ERP
// user's session as the host opens it.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/ExpedicaoTraduzida.h"
#include "hostdb/HostDb.h"
#include "platform/db/engine/Backend.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/CNumbers.h"
#include "reports/ExpedicaoSQL.h"

namespace bench_common {

struct PgConn {
    PGconn* c;
    explicit PgConn(const std::string& conninfo) : c(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
    }
    ~PgConn() { PQfinish(c); }
    // `sql` with its $1, $2... bound to `valores` as texts
    void Exec(const std::string& sql, const std::vector<std::string>& valores = {}) {
        std::vector<const char*> v;
        for (const auto& x : valores)
            v.push_back(x.c_str());
        PGresult* r = v.empty() ? PQexec(c, sql.c_str())
                                : PQexecParams(c, sql.c_str(), static_cast<int>(v.size()), nullptr, v.data(), nullptr,
                                               nullptr, 0);
        const std::string err = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK
                                    ? std::string()
                                    : PQresultErrorMessage(r);
        PQclear(r);
        if (!err.empty()) throw std::runtime_error(sql.substr(0, 200) + ": " + err);
    }
};

// The plant of a size on the server, in a database of its own; its administrator's connection string.
inline std::string BancoNoServidor(const std::string& admin, long boxes) {
    const std::string nome = "bench_reports_" + std::to_string(boxes);
    PgConn c(admin);
    PGresult* r = PQexec(c.c, ("SELECT 1 FROM pg_database WHERE datname = '" + nome + "'").c_str());
    const bool existe = PQntuples(r) == 1;
    PQclear(r);
    const std::string conninfo = admin + " dbname=" + nome;
    if (!existe) {
        c.Exec("CREATE DATABASE " + nome);
        hostdb::DemoOptions opt;
        opt.boxes = boxes;
        hostdb::CreateDemoOnServer(conninfo, opt);
    } else {
        // the dialect's functions brought up to date by the administrator: the ERP's logins may not
        db::backend::OpenPostgres(conninfo, rtl::TStringList{});
    }
    return conninfo;
}

// The report's statement of every invoiced box as the driver runs it on the server: its text and its values in
// the order of the translation's binds, as text (NULL for an empty text).
struct ComandoNoServidor {
    std::string sql;
    std::vector<std::string> valores;
    std::vector<bool> nulos;
    std::vector<Oid> tipos; // as the driver sends them: numbers as numeric, dates as timestamp, texts untyped
};

inline ComandoNoServidor Traduz(int tipo, const char* inicio, const char* fim) {
    const ExpedicaoTraduzida e = TraduzExpedicao(tipo, inicio, fim, db::SqlTarget::Postgres);
    const expedicao::Comando& c = e.comando;
    const db::Translation& t = e.traducao;
    ComandoNoServidor out;
    out.sql = t.sql;
    for (const std::string& nome : t.paramNames) {
        const expedicao::Parametro* p = c.Busca(nome);
        if (!p) throw std::runtime_error("no value for :" + nome);
        std::string v;
        if (p->tipo == expedicao::TipoParametro::Float) {
            v = rtl::CFloatToStr(p->valor.AsFloat());
            out.tipos.push_back(1700);
        } else if (p->tipo == expedicao::TipoParametro::String) {
            v = p->valor.AsString();
            out.tipos.push_back(0);
        } else {
            v = rtl::DateTimeToIso(p->valor.AsDateTime());
            out.tipos.push_back(1114);
        }
        out.nulos.push_back(v.empty());
        out.valores.push_back(v);
    }
    return out;
}

// The ERP user's session as the host opens it through the driver: the session's settings of the dialect (dates,
// USER, its functions on the search path), the ERP's role, then the company.
inline void SessaoDoErp(PgConn& c) {
    c.Exec("SET DateStyle = 'ISO, YMD'");
    c.Exec(std::string("SELECT set_config('torva.user', '") + hostdb::kUserErp + "', false)");
    c.Exec("SELECT set_config('search_path', current_setting('search_path') || ', torva_ora', false)");
    // the planner's and the JIT's settings the driver gives its sessions (platform/db/engine/pg/PgDialect.cpp), so the statement runs
    // on the same plan (the genetic planner's threshold as the driver sets it for a statement naming so many tables,
    // pg/PgConnection.cpp)
    c.Exec("SELECT set_config('join_collapse_limit', '30', false), set_config('from_collapse_limit', '30', false), "
           "set_config('geqo_threshold', '8', false)");
    c.Exec("SET jit = off");
    for (const std::string& texto : {std::string("SET ROLE ") + hostdb::kRoleName + " IDENTIFIED BY " + hostdb::kRoleSecret,
                                     std::string("BEGIN TORVA.SET_NLS_PARAMETERS; END;"),
                                     "BEGIN TORVA.PKG_TORVA.SET_EMPRESA(" + std::to_string(hostdb::kEmpresaRegiao) +
                                         "); END;"}) {
        const db::Translation t = db::TranslateOracle(texto, {}, db::SqlTarget::Postgres);
        if (t.kind == db::Translation::SetRole) { // the role and its secret are bound, as the driver binds them
            c.Exec(t.sql, {t.role, t.secret});
            continue;
        }
        if (t.statements.empty())
            c.Exec((t.sql.rfind("SELECT", 0) == 0 ? "" : "SELECT ") + t.sql);
        for (const std::string& st : t.statements)
            c.Exec((st.rfind("SELECT", 0) == 0 ? "" : "SELECT ") + st);
    }
}

// The planner's join methods of a fast start (the preview's statement, TQuery::FastStart) or the session's own.
inline void PlanoRapido(PgConn& c, bool rapido) {
    const std::string v = rapido ? "off" : "on";
    c.Exec("SELECT set_config('enable_hashjoin', '" + v + "', false), set_config('enable_mergejoin', '" + v +
           "', false)");
}

// Runs the statement in single-row mode and reads every value; returns the rows.
inline long LeNoServidor(PgConn& c, const ComandoNoServidor& cmd) {
    std::vector<const char*> valores;
    for (size_t i = 0; i < cmd.valores.size(); ++i)
        valores.push_back(cmd.nulos[i] ? nullptr : cmd.valores[i].c_str());
    if (!PQsendQueryParams(c.c, cmd.sql.c_str(), static_cast<int>(valores.size()), cmd.tipos.data(), valores.data(), nullptr,
                           nullptr, 0) ||
        !PQsetSingleRowMode(c.c))
        throw std::runtime_error(PQerrorMessage(c.c));
    long rows = 0;
    std::string err;
    while (PGresult* r = PQgetResult(c.c)) {
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            for (int i = 0; i < PQnfields(r); ++i)
                benchmark::DoNotOptimize(PQgetvalue(r, 0, i));
            ++rows;
        } else if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            err = PQresultErrorMessage(r);
        }
        PQclear(r);
    }
    if (!err.empty()) throw std::runtime_error(err);
    return rows;
}

// Runs the statement in single-row mode, on the plan of a fast start, until its first row's values are read and
// returns the seconds that took; the rest of the statement is then cancelled and its results dropped.
inline double PrimeiraNoServidor(PgConn& c, const ComandoNoServidor& cmd) {
    std::vector<const char*> valores;
    for (size_t i = 0; i < cmd.valores.size(); ++i)
        valores.push_back(cmd.nulos[i] ? nullptr : cmd.valores[i].c_str());
    PlanoRapido(c, true);
    const auto t = std::chrono::steady_clock::now();
    if (!PQsendQueryParams(c.c, cmd.sql.c_str(), static_cast<int>(valores.size()), cmd.tipos.data(), valores.data(),
                           nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(c.c))
        throw std::runtime_error(PQerrorMessage(c.c));
    PGresult* r = PQgetResult(c.c);
    const bool linha = r && PQresultStatus(r) == PGRES_SINGLE_TUPLE;
    std::string err = r && !linha && PQresultStatus(r) != PGRES_TUPLES_OK ? PQresultErrorMessage(r) : "";
    if (linha)
        for (int i = 0; i < PQnfields(r); ++i)
            benchmark::DoNotOptimize(PQgetvalue(r, 0, i));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    PQclear(r);
    if (linha) {
        if (PGcancel* cancel = PQgetCancel(c.c)) {
            char buf[256];
            PQcancel(cancel, buf, sizeof buf);
            PQfreeCancel(cancel);
        }
    }
    while ((r = PQgetResult(c.c)))
        PQclear(r);
    PlanoRapido(c, false);
    if (!err.empty()) throw std::runtime_error(err);
    if (!linha) throw std::runtime_error("the statement gave no row");
    return s;
}

} // namespace bench_common
