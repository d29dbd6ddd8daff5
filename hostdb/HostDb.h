// The ERP's database as it stands in here: schema, server routines and demo data, on an SQLite file or on a
// PostgreSQL server.
//
// Naming on SQLite: an object S.O of the ERP is the SQLite object "s__o" (TORVA_VEN.PEDIDO is torva_ven__pedido);
// a routine A.B.C or A.B is the SQLite function "a__b__c" / "a__b". Procedures are functions as well
// (called as SELECT f(...)); they return NULL. SET ROLE r IDENTIFIED BY s is set_role(r, s).
//
// Naming on PostgreSQL: each ERP schema is a schema (TORVA_VEN.PEDIDO is torva_ven.pedido); a routine A.B.C is
// the function a.b__c (the package a prefix of the name), A.B is a.b; procedures are functions returning void.
// SET ROLE r IDENTIFIED BY s is public.set_role(r, s) (the one routine a login reaches before it has the role), which
// has the secret checked by the role torva_acesso and sets the role torva_user for that session only.
// The ERP users are login roles, members of no role, that see no ERP table until that role is set.
// Per-session state (company) lives in the server session's settings torva.*; the session rows are keyed by the
// server process and its start.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
typedef struct pg_conn PGconn;

namespace hostdb {

// Raised by CreateSchema, GenerateDemoData and CreateDemoDatabase with SQLite's message.
class HostDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Database users of the demo data (Oracle spells them in upper case).
inline constexpr const char* kUserErp = "TORVA";               // sees every company, region and team
inline constexpr const char* kUserRegiao = "VENDAS_SUL";       // region user: only regions 1 and 2
inline constexpr const char* kUserEquipe = "EQUIPE_A";         // team user: only team 1
inline constexpr const char* kUserSemFuncionario = "CONSULTA"; // no employee row: sees no order

// Companies of the demo data.
inline constexpr int kEmpresaRegiao = 1; // order-entry filter "R": sales regions
inline constexpr int kEmpresaEquipe = 2; // order-entry filter "E": sales teams

// The ERP's database role that a connection of the plug-in's own enables, and its secret (which the ERP knows as
// well; never written into a message or a log).
inline constexpr const char* kRoleName = "TORVA_USER";
inline constexpr const char* kRoleSecret = "QWZ304928175K3MRE9057BY836402";

// Creates every table, view and index of the ERP that the plug-in reads (idempotent: IF NOT EXISTS).
void CreateSchema(sqlite3* db);

// Registers the server routines on one connection. Per-connection state (current company, session user,
// session id, role, NLS flag) is owned by the connection and freed with it. The current company starts
// NULL until TORVA.PKG_TORVA.SET_EMPRESA is called. userName is the session user (upper-cased here).
// Routines:
//   torva__pkg_torva__get_empresa()            current company, or NULL
//   torva__pkg_torva__set_empresa(n)           makes company n current
//   torva__set_nls_parameters()                session date format DD/MM/YYYY (flag only)
//   torva__permissao_empresa(n)                1 when the session user may see company n, else 0
//   torva__pkg_erro__mensagem_erro(text)       user's text for a technical message, or NULL
//   torva_pcp__pkg_parametros__reformata_cod_rastreabilidade(empresa, code)
//   torva_fis__pkg_inconsistencia_contabil__grava_inconsistencia()
//   torva_fis__pkg_inconsistencia_contabil__zera_inconsistencia()
//   set_role(role, secret)                     SET ROLE ... IDENTIFIED BY ...
//   torva__session_id()                        id of this connection's session (torva.torva_session)
void InstallRoutines(sqlite3* db, const std::string& userName);

// The user and the company the routines of a connection currently see (for tests and the host).
std::string SessionUser(sqlite3* db);
bool RoleEnabled(sqlite3* db);

// Traceability code as printed: "SSSS DDMMYY XXXX" for a standard code of four inspection digits, six date
// digits and four lot characters; any other text comes back trimmed and otherwise unchanged; NULL stays NULL
// (returned here as an empty string).
std::string ReformataCodRastreabilidade(const std::string& code);

struct DemoOptions {
    std::int64_t boxes = 200;           // shipped boxes (item_pedido_lote rows); from a few dozen to 1,000,000
    std::uint64_t seed = 20261211;      // same seed and options, same data
    std::string lastDay = "2026-12-11"; // newest shipping day (ISO); the data span the 180 days before it
    bool withLogo = true;               // companies carry a small bitmap logo
};

struct DemoSummary {
    std::int64_t companies = 0;
    std::int64_t customers = 0;
    std::int64_t manifests = 0;
    std::int64_t orders = 0;
    std::int64_t boxes = 0;
    std::int64_t slaughterLots = 0;
};

// Fills an empty schema with the data of a meat plant in one transaction. Raises HostDbError when the
// schema already holds demo data or when the options are out of range (nothing is written then).
DemoSummary GenerateDemoData(sqlite3* db, const DemoOptions& options);

// Creates a new database file at path with schema and demo data. Refuses an existing non-empty file.
DemoSummary CreateDemoDatabase(const std::string& path, const DemoOptions& options);

// --- The plant's database on a PostgreSQL server ---

// The role that TORVA_USER stands for on the server: it holds every privilege on the ERP's tables.
inline constexpr const char* kPgRoleName = "torva_user";

// True when --db names a server rather than a file: the engine's rule (libpq reads it as a URI or as a connection
// string of keyword=value pairs).
bool IsServerAddress(const std::string& db);

// The server as messages may show it: the connection string without its password.
std::string ServerName(const std::string& conninfo);

// The connection string (or URI) as keyword=value pairs that log in as user, whatever user it named. Its password
// goes along only when it was that user's: another user's password comes from PGPASSWORD or the password file.
std::string ConninfoAs(const std::string& conninfo, const std::string& user);

// Password of a demo user's login role: the user's name in lower case (a demo plant only).
std::string DemoPassword(const std::string& user);

// Creates the role torva_user and the demo users' login roles when missing (roles belong to the whole server).
void CreateServerRoles(PGconn* conn);

// Creates the ERP's schemas, tables, views, routines and privileges in the connection's database (idempotent).
// Needs a connection that may create them (and the orafce extension).
void CreateServerSchema(PGconn* conn);

// Creates roles, schema and the demo plant on a server database that holds no ERP schema yet, streaming the rows
// with COPY; the same options give the same plant as on SQLite. On failure the ERP schemas are dropped again.
DemoSummary CreateDemoOnServer(const std::string& conninfo, const DemoOptions& options);

// Counts of a plant on a server; companies is -1 when the database holds no ERP schema.
DemoSummary SummarizeServer(const std::string& conninfo);

} // namespace hostdb
