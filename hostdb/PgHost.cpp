// The ERP's database on a PostgreSQL server: roles, schemas, the routines in PL/pgSQL and the demo plant loaded
// with COPY.
#include "hostdb/DemoTarget.h"
#include "platform/db/engine/Backend.h"
#include "hostdb/HostDb.h"
#include "hostdb/PgUtil.h"
#include "hostdb/Schema.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace hostdb {

using detail::PgConn;
using detail::PgExec;
using detail::PgMessage;
using detail::PgValue;

namespace {

// The demo plant's users, as the ERP spells them.
constexpr const char* kDemoUsers[] = {kUserErp, kUserRegiao, kUserEquipe, kUserSemFuncionario};

std::string QuoteLiteral(PGconn* c, const std::string& s) {
    char* q = PQescapeLiteral(c, s.data(), s.size());
    if (!q) throw HostDbError(PgMessage(c));
    std::string out(q);
    PQfreemem(q);
    return out;
}

std::string QuoteIdent(PGconn* c, const std::string& s) {
    char* q = PQescapeIdentifier(c, s.data(), s.size());
    if (!q) throw HostDbError(PgMessage(c));
    std::string out(q);
    PQfreemem(q);
    return out;
}

std::set<std::string> ErpSchemas() {
    std::set<std::string> s{"torva"};
    for (const auto& t : detail::TableNames())
        s.insert(t.substr(0, t.find('.')));
    return s;
}

// The session's state lives in its settings: torva.empresa (current company) and torva.nls; the engine resets them
// when it opens a session, and the dialect has no statement that changes a setting.
// A NUMBER argument comes as double precision (every numeric type converts to it) or as text (converted the way
// Oracle converts it: blanks trimmed, a comma as decimal separator).
constexpr const char* kRoutines = R"SQL(
CREATE OR REPLACE FUNCTION torva.numero(valor text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    t text := replace(btrim(valor, E' \t'), ',', '.');
BEGIN
    IF t !~ '^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$' THEN
        RAISE EXCEPTION 'ORA-06502: PL/SQL: numeric or value error';
    END IF;
    RETURN t::double precision;
END $$;

CREATE OR REPLACE FUNCTION torva.pkg_torva__get_empresa() RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT NULLIF(current_setting('torva.empresa', true), '')::numeric
$$;

CREATE OR REPLACE FUNCTION torva.pkg_torva__set_empresa(codigo double precision) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    IF codigo IS NOT NULL AND (codigo <> trunc(codigo) OR abs(codigo) > 9e15) THEN
        RAISE EXCEPTION 'ORA-06502: PL/SQL: numeric or value error';
    END IF;
    PERFORM set_config('torva.empresa', COALESCE(codigo::bigint::text, ''), false);
END $$;
CREATE OR REPLACE FUNCTION torva.pkg_torva__set_empresa(codigo text) RETURNS void LANGUAGE sql AS $$
    SELECT torva.pkg_torva__set_empresa(torva.numero(codigo))
$$;

CREATE OR REPLACE FUNCTION torva.set_nls_parameters() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    -- texts DD/MM/YYYY read as dates
    PERFORM set_config('DateStyle', 'ISO, DMY', false);
    PERFORM set_config('torva.nls', '1', false);
END $$;

CREATE OR REPLACE FUNCTION torva.permissao_empresa(codigo double precision) RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM torva.usuario_empresa
                              WHERE username = session_user AND codigo_empresa = codigo) THEN 1 ELSE 0 END
$$;
CREATE OR REPLACE FUNCTION torva.permissao_empresa(codigo text) RETURNS numeric LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN torva.permissao_empresa(torva.numero(codigo));
EXCEPTION WHEN raise_exception THEN
    RETURN 0;
END $$;

-- The lowest sequencia whose pattern fits; patterns are LIKE patterns without an escape character.
CREATE OR REPLACE FUNCTION torva.pkg_erro__mensagem_erro(texto text) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT mensagem FROM torva.erro_mensagem WHERE texto LIKE padrao ESCAPE '' ORDER BY sequencia LIMIT 1
$$;

-- The standard code SSSSDDMMYYXXXX prints as SSSS DDMMYY XXXX; any other text comes back trimmed.
CREATE OR REPLACE FUNCTION torva_pcp.pkg_parametros__reformata_cod_rastreabilidade(empresa double precision,
                                                                                   codigo text)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT NULLIF(CASE WHEN c ~ '^[0-9]{10}.{4}$' THEN substr(c, 1, 4) || ' ' || substr(c, 5, 6) || ' ' || substr(c, 11)
                       ELSE c END, '')
      FROM btrim(codigo, ' ') AS c
$$;

-- The inconsistency list is rebuilt from the pending errors of the current company (every company when none is).
CREATE OR REPLACE FUNCTION torva_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    emp numeric := torva.pkg_torva__get_empresa();
BEGIN
    DELETE FROM torva_fis.inconsistencia_contabilizacao WHERE emp IS NULL OR codigo_empresa = emp;
    INSERT INTO torva_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM torva_fis.contabilizacao_erro
     WHERE pendente = 1 AND (emp IS NULL OR codigo_empresa = emp)
     ORDER BY data, especie, id_erro;
END $$;

CREATE OR REPLACE FUNCTION torva_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    emp numeric := torva.pkg_torva__get_empresa();
BEGIN
    UPDATE torva_fis.contabilizacao_erro SET pendente = 0
     WHERE pendente = 1 AND (emp IS NULL OR codigo_empresa = emp);
END $$;

-- Session parameters handed from the ERP to its plug-ins. A row belongs to the server session that wrote it (its
-- process and the time that process started, which no later session shares): row security lets each session see
-- and change only its own rows, through the view or the table, and the rows of sessions that are gone are removed
-- when the next session takes the role.
CREATE TABLE IF NOT EXISTS torva.torva_session_dados (
    pid        integer NOT NULL DEFAULT pg_backend_pid(),
    inicio     timestamptz NOT NULL DEFAULT torva_acesso.inicio_sessao(),
    name       text,
    c_value    text,
    n_value    numeric
);
CREATE INDEX IF NOT EXISTS torva_session_dados_i1 ON torva.torva_session_dados (pid, name);
ALTER TABLE torva.torva_session_dados ENABLE ROW LEVEL SECURITY;
ALTER TABLE torva.torva_session_dados FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS da_sessao ON torva.torva_session_dados;
CREATE POLICY da_sessao ON torva.torva_session_dados
    USING (pid = pg_backend_pid() AND inicio = (SELECT torva_acesso.inicio_sessao()))
    WITH CHECK (pid = pg_backend_pid() AND inicio = (SELECT torva_acesso.inicio_sessao()));
DROP POLICY IF EXISTS limpeza ON torva.torva_session_dados;
CREATE POLICY limpeza ON torva.torva_session_dados FOR ALL TO torva_acesso USING (true);
CREATE OR REPLACE VIEW torva.torva_session WITH (security_invoker = true) AS
    SELECT name, c_value, n_value FROM torva.torva_session_dados;
)SQL";

// The ERP's role and its secret.
//
// What it stops: a login knows its own password, and from psql (or any client) it may run whatever SQL its role
// allows. No login is a member of torva_user, so SET ROLE, set_config('role', ...), a function of its own or an
// object it creates reach nothing of the ERP. The one way in is public.set_role(role, secret): it hands the secret
// to torva_acesso.abre, which runs with the rights of its owner torva_acesso (a role no one logs in as or belongs
// to, which may grant torva_user) and compares a salted, iterated SHA-256 of it with the one kept in
// torva_acesso.segredo, a table no login may read; no routine's source holds the secret or a digest of it. Only
// then is the login made a member of torva_user, and set_role sets the role for its session; the membership is
// taken away by a deferred trigger when that same transaction commits, so no other session, not even another of the
// same login, ever sees it: the role stays set in the session that gave the secret and in no other. A transaction
// that rolls back takes the role and the membership with it.
constexpr const char* kGate = R"SQL(
CREATE SCHEMA IF NOT EXISTS torva_acesso AUTHORIZATION torva_acesso;
GRANT USAGE ON SCHEMA torva_acesso TO PUBLIC;
SET LOCAL ROLE torva_acesso;

-- when this session's server process started (a process's start shows only to its own login, and the session has
-- another role by then: torva_acesso may read every process's)
CREATE OR REPLACE FUNCTION torva_acesso.inicio_sessao() RETURNS timestamptz LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog AS $$
    SELECT backend_start FROM pg_stat_activity WHERE pid = pg_backend_pid()
$$;

CREATE OR REPLACE FUNCTION torva_acesso.resumo(sal text, senha text) RETURNS text LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog AS $$
DECLARE
    h bytea := sha256(convert_to(sal || upper(senha), 'UTF8'));
BEGIN
    FOR i IN 1 .. 4096 LOOP
        h := sha256(h || convert_to(sal, 'UTF8'));
    END LOOP;
    RETURN encode(h, 'hex');
END $$;

CREATE TABLE IF NOT EXISTS torva_acesso.segredo (papel text PRIMARY KEY, sal text NOT NULL, resumo text NOT NULL);
CREATE TABLE IF NOT EXISTS torva_acesso.abertura (login oid NOT NULL);

CREATE OR REPLACE FUNCTION torva_acesso.fecha() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE oid = NEW.login) THEN
        EXECUTE format('REVOKE torva_user FROM %I', (SELECT rolname FROM pg_roles WHERE oid = NEW.login));
    END IF;
    DELETE FROM torva_acesso.abertura WHERE login = NEW.login;
    RETURN NULL;
END $$;
REVOKE ALL ON FUNCTION torva_acesso.fecha() FROM PUBLIC;
DROP TRIGGER IF EXISTS fecha ON torva_acesso.abertura;
CREATE CONSTRAINT TRIGGER fecha AFTER INSERT ON torva_acesso.abertura DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION torva_acesso.fecha();

CREATE OR REPLACE FUNCTION torva_acesso.abre(papel text, senha text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
    s record;
    login oid := (SELECT oid FROM pg_roles WHERE rolname = session_user);
BEGIN
    IF upper(papel) IS DISTINCT FROM 'TORVA_USER' THEN
        RAISE EXCEPTION 'ORA-01924: role ''%'' not granted or does not exist', upper(papel);
    END IF;
    SELECT * INTO s FROM torva_acesso.segredo WHERE segredo.papel = 'TORVA_USER';
    IF senha IS NULL OR s IS NULL OR torva_acesso.resumo(s.sal, senha) <> s.resumo THEN
        RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''TORVA_USER''';
    END IF;
    -- the rows of sessions that have ended, and of an earlier session of this process
    DELETE FROM torva.torva_session_dados d
     WHERE NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = d.pid)
        OR (d.pid = pg_backend_pid() AND d.inicio <> torva_acesso.inicio_sessao());
    -- one session of a login at a time from here to its commit
    PERFORM pg_advisory_xact_lock(7461727, login::int);
    IF NOT pg_has_role(session_user, 'torva_user', 'MEMBER') THEN
        EXECUTE format('GRANT torva_user TO %I', session_user);
        INSERT INTO torva_acesso.abertura VALUES (login);
    END IF;
END $$;
RESET ROLE;

-- SET ROLE TORVA_USER IDENTIFIED BY secret: the only routine a login reaches before it has the role, so it stands
-- in the schema every login may use. The secret is never echoed.
CREATE OR REPLACE FUNCTION public.set_role(papel text, senha text) RETURNS void LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
    PERFORM torva_acesso.abre(papel, senha);
    PERFORM set_config('role', 'torva_user', false);
END $$;
)SQL";

// Privileges: the login roles reach nothing of the ERP but set_role; the role torva_user reaches every table and
// routine of the ERP.
std::string GrantsSql() {
    std::string sql;
    for (const auto& s : ErpSchemas()) {
        sql += "GRANT USAGE ON SCHEMA " + s + " TO torva_user;\n";
        sql += "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + s + " TO torva_user;\n";
        sql += "REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA " + s + " FROM PUBLIC;\n";
        sql += "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA " + s + " TO torva_user;\n";
    }
    sql += "GRANT USAGE ON SCHEMA torva TO torva_acesso;\n"
           "GRANT SELECT, DELETE ON torva.torva_session_dados TO torva_acesso;\n"
           "REVOKE EXECUTE ON FUNCTION public.set_role(text, text) FROM PUBLIC;\n"
           "GRANT EXECUTE ON FUNCTION public.set_role(text, text) TO PUBLIC;\n";
    return sql;
}

class Transaction {
public:
    explicit Transaction(PGconn* c) : c_(c) { PgExec(c_, "BEGIN"); }
    ~Transaction() {
        if (c_) PQclear(PQexec(c_, "ROLLBACK"));
    }
    void Commit() {
        PgExec(c_, "COMMIT");
        c_ = nullptr;
    }

private:
    PGconn* c_;
};

// --- COPY target of the demo generator ---

void AppendCopyText(std::string& out, std::string_view v) {
    for (char ch : v) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
}

class PgTarget;

// A table's rows as COPY text. Small tables wait in memory and go over the main connection at the end; a table
// that grows past a few megabytes gets a connection of its own and streams from then on.
class PgRows final : public detail::RowWriter {
public:
    PgRows(PgTarget& target, std::string table, int columns)
        : target_(target), table_(std::move(table)), values_(columns), isNull_(columns, true) {}
    RowWriter& Bind(int i, std::int64_t v) override {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return Set(i, std::string_view(buf, r.ptr - buf));
    }
    RowWriter& Bind(int i, double v) override {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v); // shortest text that reads back as the same double
        return Set(i, std::string_view(buf, r.ptr - buf));
    }
    RowWriter& Bind(int i, std::string_view v) override {
        std::string& s = Slot(i);
        s.clear();
        AppendCopyText(s, v);
        return *this;
    }
    RowWriter& BindBlob(int i, const void* p, int n) override {
        static const char* hex = "0123456789abcdef";
        std::string& s = Slot(i);
        s = "\\\\x";
        for (int k = 0; k < n; ++k) {
            unsigned char b = static_cast<const unsigned char*>(p)[k];
            s += hex[b >> 4];
            s += hex[b & 15];
        }
        return *this;
    }
    RowWriter& BindNull(int i) override {
        isNull_.at(i - 1) = true;
        return *this;
    }
    void Run() override;

    void Finish(); // ends the stream of a table with a connection of its own
    void Commit();
    bool Streaming() const { return conn_ != nullptr; }
    const std::string& Table() const { return table_; }
    std::string& Buffer() { return buffer_; }

private:
    RowWriter& Set(int i, std::string_view v) {
        Slot(i).assign(v);
        return *this;
    }
    std::string& Slot(int i) {
        isNull_.at(i - 1) = false;
        return values_[i - 1];
    }
    void Flush();

    PgTarget& target_;
    std::string table_;
    std::vector<std::string> values_;
    std::vector<bool> isNull_;
    std::string buffer_;
    PgConn conn_;
};

class PgTarget final : public detail::DemoTarget {
public:
    PgTarget(PGconn* main, std::string conninfo) : main_(main), conninfo_(std::move(conninfo)) {}
    std::unique_ptr<detail::RowWriter> Table(const char* name, int columns) override {
        auto rows = std::make_unique<PgRows>(*this, name, columns);
        // the generator hands rows of one table to one writer at a time; the target keeps what it has not sent
        return std::make_unique<Handle>(Keep(std::move(rows)));
    }
    void Exec(const std::string& sql) override { PgExec(main_, detail::WithNames(sql, detail::Dialect::Postgres)); }

    // Sends what waits and commits every stream; the main connection's transaction is the caller's.
    void Finish() {
        for (auto& r : rows_)
            if (r->Streaming()) r->Finish();
        for (auto& r : rows_)
            if (!r->Streaming() && !r->Buffer().empty()) CopyOnMain(*r);
        for (auto& r : rows_)
            if (r->Streaming()) r->Commit();
    }
    const std::string& Conninfo() const { return conninfo_; }

private:
    // What the generator holds: forwards to the rows the target keeps until Finish.
    class Handle final : public detail::RowWriter {
    public:
        explicit Handle(PgRows& rows) : rows_(rows) {}
        RowWriter& Bind(int i, std::int64_t v) override { return rows_.Bind(i, v), *this; }
        RowWriter& Bind(int i, double v) override { return rows_.Bind(i, v), *this; }
        RowWriter& Bind(int i, std::string_view v) override { return rows_.Bind(i, v), *this; }
        RowWriter& BindBlob(int i, const void* p, int n) override { return rows_.BindBlob(i, p, n), *this; }
        RowWriter& BindNull(int i) override { return rows_.BindNull(i), *this; }
        void Run() override { rows_.Run(); }

    private:
        PgRows& rows_;
    };

    PgRows& Keep(std::unique_ptr<PgRows> rows) {
        rows_.push_back(std::move(rows));
        return *rows_.back();
    }
    void CopyOnMain(PgRows& r) {
        PgResult res(PQexec(main_, ("COPY " + r.Table() + " FROM STDIN").c_str()));
        if (PQresultStatus(res.get()) != PGRES_COPY_IN) throw HostDbError(r.Table() + ": " + PgMessage(main_));
        if (PQputCopyData(main_, r.Buffer().data(), static_cast<int>(r.Buffer().size())) != 1 ||
            PQputCopyEnd(main_, nullptr) != 1)
            throw HostDbError(r.Table() + ": " + PgMessage(main_));
        res.reset(PQgetResult(main_));
        if (PQresultStatus(res.get()) != PGRES_COMMAND_OK) throw HostDbError(r.Table() + ": " + PgMessage(main_));
        while (PGresult* more = PQgetResult(main_))
            PQclear(more);
        r.Buffer().clear();
    }
    using PgResult = detail::PgResult;

    PGconn* main_;
    std::string conninfo_;
    std::vector<std::unique_ptr<PgRows>> rows_;
};

constexpr size_t kStreamAbove = 4 << 20;

void PgRows::Run() {
    for (size_t i = 0; i < values_.size(); ++i) {
        if (i) buffer_ += '\t';
        if (isNull_[i])
            buffer_ += "\\N";
        else
            buffer_ += values_[i];
    }
    buffer_ += '\n';
    if (buffer_.size() >= kStreamAbove) Flush();
}

void PgRows::Flush() {
    if (!conn_) {
        conn_ = detail::PgConnect(target_.Conninfo());
        PgExec(conn_.get(), "SET synchronous_commit = off; BEGIN");
        detail::PgResult r(PQexec(conn_.get(), ("COPY " + table_ + " FROM STDIN").c_str()));
        if (PQresultStatus(r.get()) != PGRES_COPY_IN) throw HostDbError(table_ + ": " + PgMessage(conn_.get()));
    }
    if (PQputCopyData(conn_.get(), buffer_.data(), static_cast<int>(buffer_.size())) != 1)
        throw HostDbError(table_ + ": " + PgMessage(conn_.get()));
    buffer_.clear();
}

void PgRows::Finish() {
    if (!buffer_.empty()) Flush();
    if (PQputCopyEnd(conn_.get(), nullptr) != 1) throw HostDbError(table_ + ": " + PgMessage(conn_.get()));
    detail::PgResult r(PQgetResult(conn_.get()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw HostDbError(table_ + ": " + PgMessage(conn_.get()));
    while (PGresult* more = PQgetResult(conn_.get()))
        PQclear(more);
}

void PgRows::Commit() {
    PgExec(conn_.get(), "COMMIT");
    conn_.reset();
}

void DropErpSchemas(PGconn* c) {
    std::string sql;
    for (const auto& s : ErpSchemas())
        sql += "DROP SCHEMA IF EXISTS " + s + " CASCADE;";
    sql += "DROP SCHEMA IF EXISTS torva_acesso CASCADE;";
    PQclear(PQexec(c, "ROLLBACK"));
    PQclear(PQexec(c, sql.c_str()));
}

} // namespace

bool IsServerAddress(const std::string& db) {
    return db::backend::NamesServer(db);
}

std::string ServerName(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        if (err) PQfreemem(err);
        return "(connection string not understood)";
    }
    std::string out;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val || std::string_view(o->keyword) == "password") continue;
        if (std::string_view(o->dispchar) == "*") continue; // anything the library itself treats as secret
        if (!out.empty()) out += ' ';
        out += o->keyword;
        out += '=';
        out += o->val;
    }
    PQconninfoFree(opts);
    return out;
}

std::string ConninfoAs(const std::string& conninfo, const std::string& user) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        std::string why = err ? err : "not understood";
        if (err) PQfreemem(err);
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        throw HostDbError("connection string " + ServerName(conninfo) + ": " + why);
    }
    std::string out;
    auto add = [&out](std::string_view key, std::string_view value) {
        if (!out.empty()) out += ' ';
        out += key;
        out += "='";
        for (char ch : value) {
            if (ch == '\'' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '\'';
    };
    // a password in the string is for the user it names (PGUSER or the system's user where it names none): another
    // user logs in with its own, from PGPASSWORD or the password file
    std::string named;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (std::string_view(o->keyword) == "user" && o->val) named = o->val;
    if (named.empty())
        if (const char* e = std::getenv("PGUSER")) named = e;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        const std::string_view key = o->keyword;
        if (!o->val || !*o->val || key == "user" || (key == "password" && named != user)) continue;
        add(o->keyword, o->val);
    }
    add("user", user);
    PQconninfoFree(opts);
    return out;
}

std::string DemoPassword(const std::string& user) {
    std::string p = user;
    for (auto& ch : p)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return p;
}

void CreateServerRoles(PGconn* c) {
    if (!c) throw HostDbError("CreateServerRoles: no connection");
    // Roles belong to the whole server: creating them is serialised among the server's databases.
    Transaction tx(c);
    PgExec(c, "LOCK TABLE pg_catalog.pg_authid IN EXCLUSIVE MODE");
    // torva_user holds the ERP's privileges and no login belongs to it; torva_acesso, which no one logs in as,
    // grants it for the one transaction that gave its secret (see kGate). The creator joins torva_acesso to make
    // its objects (a superuser needs not).
    std::string sql = "DO $$ BEGIN\n"
                      "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'torva_user') THEN\n"
                      "    CREATE ROLE torva_user NOLOGIN;\n"
                      "END IF;\n"
                      "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'torva_acesso') THEN\n"
                      "    CREATE ROLE torva_acesso NOLOGIN;\n"
                      "END IF;\n"
                      "IF NOT EXISTS (SELECT 1 FROM pg_auth_members WHERE roleid = 'torva_user'::regrole\n"
                      "               AND member = 'torva_acesso'::regrole AND admin_option) THEN\n"
                      "    GRANT torva_user TO torva_acesso WITH ADMIN OPTION;\n"
                      "END IF;\n"
                      "IF NOT pg_has_role('torva_acesso', 'pg_read_all_stats', 'MEMBER') THEN\n"
                      "    GRANT pg_read_all_stats TO torva_acesso;\n"
                      "END IF;\n"
                      "IF NOT pg_has_role(current_user, 'torva_acesso', 'MEMBER') THEN\n"
                      "    EXECUTE format('GRANT torva_acesso TO %I', current_user);\n"
                      "END IF;\n";
    for (const char* user : kDemoUsers) {
        sql += "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = " + QuoteLiteral(c, user) + ") THEN\n" +
               "    CREATE ROLE " + QuoteIdent(c, user) + " LOGIN NOINHERIT PASSWORD " +
               QuoteLiteral(c, DemoPassword(user)) + ";\n" + "END IF;\n";
        // a login made a member by an earlier version of this program is one no longer
        sql += "IF EXISTS (SELECT 1 FROM pg_auth_members WHERE roleid = 'torva_user'::regrole AND member = " +
               QuoteLiteral(c, QuoteIdent(c, user)) + "::regrole) THEN\n    REVOKE torva_user FROM " +
               QuoteIdent(c, user) + ";\nEND IF;\n";
    }
    sql += "END $$;";
    PgExec(c, sql);
    tx.Commit();
}

void CreateServerSchema(PGconn* c) {
    if (!c) throw HostDbError("CreateServerSchema: no connection");
    Transaction tx(c);
    std::string sql = "SET LOCAL client_min_messages = warning;\nCREATE EXTENSION IF NOT EXISTS orafce;\n";
    for (const auto& s : ErpSchemas())
        sql += "CREATE SCHEMA IF NOT EXISTS " + s + ";\n";
    PgExec(c, sql);
    PgExec(c, kGate);
    // the secret is kept as a salted digest only; it reaches the server as a parameter, never in the text
    PgExec(c,
           "INSERT INTO torva_acesso.segredo (papel, sal, resumo) SELECT 'TORVA_USER', s, torva_acesso.resumo(s, $1) "
           "FROM (SELECT gen_random_uuid()::text AS s) x ON CONFLICT (papel) DO UPDATE SET sal = EXCLUDED.sal, "
           "resumo = EXCLUDED.resumo",
           {kRoleSecret});
    PgExec(c, detail::TablesSql(detail::Dialect::Postgres));
    PgExec(c, kRoutines);
    PgExec(c, detail::IndexesSql(detail::Dialect::Postgres));
    PgExec(c, GrantsSql());
    tx.Commit();
}

DemoSummary SummarizeServer(const std::string& conninfo) {
    PgConn c = detail::PgConnect(conninfo);
    DemoSummary sum;
    if (PgValue(c.get(), "SELECT to_regclass('torva_fis.empresa') IS NOT NULL") != "t") {
        sum.companies = -1;
        return sum;
    }
    auto count = [&](const char* table) {
        return std::stoll(PgValue(c.get(), std::string("SELECT COUNT(*) FROM ") + table));
    };
    sum.companies = count("torva_fis.empresa");
    sum.customers = count("torva_fin.cliente");
    sum.manifests = count("torva_ven.romaneio");
    sum.orders = count("torva_ven.pedido");
    sum.boxes = count("torva_ven.item_pedido_lote");
    sum.slaughterLots = count("torva_pec.lote_abate");
    return sum;
}

DemoSummary CreateDemoOnServer(const std::string& conninfo, const DemoOptions& opt) {
    detail::CheckDemoOptions(opt);
    PgConn c = detail::PgConnect(conninfo);
    if (PgValue(c.get(), "SELECT to_regnamespace('torva_fis') IS NOT NULL") == "t")
        throw HostDbError("database server " + ServerName(conninfo) + ": the database already holds the ERP's schema");
    CreateServerRoles(c.get());
    try {
        {
            // tables first, committed, so that the streams of other connections can fill them
            Transaction tx(c.get());
            std::string sql = "SET LOCAL client_min_messages = warning;\nCREATE EXTENSION IF NOT EXISTS orafce;\n";
            for (const auto& s : ErpSchemas())
                sql += "CREATE SCHEMA " + s + ";\n";
            PgExec(c.get(), sql);
            PgExec(c.get(), detail::TablesSql(detail::Dialect::Postgres));
            tx.Commit();
        }
        PgExec(c.get(), "SET synchronous_commit = off; SET maintenance_work_mem = '256MB'");
        Transaction tx(c.get());
        PgTarget target(c.get(), conninfo);
        DemoSummary sum = detail::GenerateInto(target, opt);
        target.Finish();
        tx.Commit();
        CreateServerSchema(c.get()); // routines, indexes and privileges over the loaded tables
        PgExec(c.get(), "ANALYZE");
        // the engine's dialect functions, made now by a login that may: the ERP's logins may not create them
        db::backend::OpenPostgres(conninfo, rtl::TStringList{});
        return sum;
    } catch (const HostDbError& e) {
        DropErpSchemas(c.get());
        throw HostDbError("database server " + ServerName(conninfo) + ": " + e.what());
    } catch (...) {
        DropErpSchemas(c.get());
        throw;
    }
}

} // namespace hostdb
