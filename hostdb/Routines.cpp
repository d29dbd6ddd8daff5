// Server routines of the ERP, registered as SQLite functions on each connection.
#include "hostdb/HostDb.h"
#include "hostdb/SqlUtil.h"
#include "platform/rtl/CNumbers.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace hostdb {
namespace {

// Gives SQLite the ERP's server routines as SQL functions, backed by a session kept per
// connection. InstallRoutines finds or creates the session, registers every entry of kRoutines
// with its own shared pointer to it, and notes it in gSessions; a routine reaches it through S
// from the function's user data. A company stored by SetEmpresa steers the accounting routines,
// and the user name given at install steers the permission check. C++ callers read the same state
// by connection through SessionUser and RoleEnabled. Install must come before any SQL that names a
// routine.
struct Session {
    std::string user;
    bool hasCompany = false;
    std::int64_t company = 0;
    std::int64_t sessionId = 0;
    bool roleEnabled = false;
    bool nlsSet = false;
};

using SessionPtr = std::shared_ptr<Session>;

// Connection -> its session, so a second install keeps the session and tests can look at it.
std::mutex gSessionsMutex;
// The pointers are weak because the registered functions own the session: when the connection
// closes they are destroyed and the session goes with them, so a later connection at the same
// address cannot inherit it.
std::map<sqlite3*, std::weak_ptr<Session>> gSessions;

SessionPtr FindSession(sqlite3* db) {
    std::lock_guard lock(gSessionsMutex);
    auto it = gSessions.find(db);
    if (it == gSessions.end()) return nullptr;
    auto s = it->second.lock();
    if (!s) gSessions.erase(it);
    return s;
}

std::int64_t NewSessionId() {
    static std::mutex m;
    static std::mt19937_64 gen{[] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }()};
    std::lock_guard lock(m);
    std::int64_t id;
    // The shift leaves 62 bits; a draw of 0 to 3 becomes 0 and is drawn again.
    do {
        id = static_cast<std::int64_t>(gen() >> 2); // positive, fits every 64-bit reader
    } while (id == 0);
    return id;
}

Session& S(sqlite3_context* ctx) {
    return **static_cast<SessionPtr*>(sqlite3_user_data(ctx));
}

std::string Upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The text is fetched before its length because sqlite3_value_text may convert the value, and the
// length must be that of the UTF-8 form. NULL becomes an empty string, so callers that care test
// for NULL first.
std::string ArgText(sqlite3_value* v) {
    auto p = sqlite3_value_text(v);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_value_bytes(v)) : std::string();
}

// Oracle's implicit conversion of a NUMBER argument; false when the value is no whole number.
bool ArgInteger(sqlite3_value* v, std::int64_t& out) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        out = sqlite3_value_int64(v);
        return true;
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        // Whole numbers up to 9e15 lie below 2^53, where a double holds them exactly: 12.0 passes
        // as 12, 12.5 fails.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15) return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    case SQLITE_TEXT: {
        std::string t = ArgText(v);
        // Oracle trims blanks; the session's decimal separator may be a comma
        auto b = t.find_first_not_of(" \t");
        auto e = t.find_last_not_of(" \t");
        if (b == std::string::npos) return false;
        t = t.substr(b, e - b + 1);
        // With the comma turned into a point, " 12,0 " is read as 12.0 and yields 12.
        std::replace(t.begin(), t.end(), ',', '.');
        char* end = nullptr;
        double d = rtl::CStrToFloat(t.c_str(), &end);
        if (end != t.c_str() + t.size() || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15) return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    default:
        return false;
    }
}

// UTF-8 text as code points (invalid bytes are taken one by one).
std::vector<std::u32string::value_type> CodePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: C3 A7 has lead bits 110, so n is 2, and
        // 03 shifted by 6 and joined with 27 gives E7 (all hexadecimal).
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text falls back to one byte, which also keeps the
        // inner loop within the string.
        if (i + n > s.size()) n = 1;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// LIKE with % and _, case-sensitive, on code points.
bool LikeMatch(const std::vector<char32_t>& text, size_t ti, const std::vector<char32_t>& pat, size_t pi) {
    while (pi < pat.size()) {
        if (pat[pi] == U'%') {
            while (pi < pat.size() && pat[pi] == U'%')
                ++pi;
            if (pi == pat.size()) return true;
            // Tries each length the % can cover, from nothing to all that is left: with text "abc"
            // and pattern "%c", k = 0 and 1 fail and k = 2 matches.
            for (size_t k = ti; k <= text.size(); ++k)
                if (LikeMatch(text, k, pat, pi)) return true;
            return false;
        }
        if (ti == text.size()) return false;
        if (pat[pi] != U'_' && pat[pi] != text[ti]) return false;
        ++pi;
        ++ti;
    }
    return ti == text.size();
}

void Error(sqlite3_context* ctx, const std::string& msg) {
    sqlite3_result_error(ctx, msg.c_str(), -1);
}

// --- the routines ---

void GetEmpresa(sqlite3_context* ctx, int, sqlite3_value**) {
    auto& s = S(ctx);
    if (s.hasCompany)
        sqlite3_result_int64(ctx, s.company);
    else
        sqlite3_result_null(ctx);
}

void SetEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto& s = S(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        s.hasCompany = false;
        sqlite3_result_null(ctx);
        return;
    }
    // Converted into a local first: a bad argument raises the error and leaves the former company
    // in force.
    std::int64_t code;
    if (!ArgInteger(argv[0], code)) return Error(ctx, "ORA-06502: PL/SQL: numeric or value error");
    s.hasCompany = true;
    s.company = code;
    sqlite3_result_null(ctx);
}

void SetNlsParameters(sqlite3_context* ctx, int, sqlite3_value**) {
    S(ctx).nlsSet = true;
    sqlite3_result_null(ctx);
}

void SessionId(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int64(ctx, S(ctx).sessionId);
}

// Answers 0 instead of an error for NULL or an argument that is no whole number. The session's
// user is in upper case, so the table's username must be too for a match.
void PermissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
    std::int64_t code;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || !ArgInteger(argv[0], code)) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // Exceptions are turned into SQL errors here, as they must not unwind through SQLite's C code.
    try {
        detail::Stmt st(sqlite3_context_db_handle(ctx),
                        "SELECT 1 FROM torva__usuario_empresa WHERE username = ?1 AND codigo_empresa = ?2");
        st.Bind(1, S(ctx).user).Bind(2, code);
        sqlite3_result_int(ctx, st.Step() ? 1 : 0);
    } catch (const std::exception& e) {
        Error(ctx, e.what());
    }
}

void MensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        auto text = CodePoints(ArgText(argv[0]));
        detail::Stmt st(sqlite3_context_db_handle(ctx),
                        "SELECT padrao, mensagem FROM torva__erro_mensagem ORDER BY sequencia");
        while (st.Step()) {
            if (LikeMatch(text, 0, CodePoints(st.Text(0)), 0)) {
                std::string msg = st.Text(1);
                sqlite3_result_text(ctx, msg.c_str(), static_cast<int>(msg.size()), SQLITE_TRANSIENT);
                return;
            }
        }
        sqlite3_result_null(ctx);
    } catch (const std::exception& e) {
        Error(ctx, e.what());
    }
}

// Only the second argument is read; NULL gives NULL, while blanks give an empty text.
void Reformata(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string r = ReformataCodRastreabilidade(ArgText(argv[1]));
    sqlite3_result_text(ctx, r.c_str(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

// Runs DML on the caller's connection: procedures of the accounting package.
bool RunWithCompany(sqlite3_context* ctx, const char* sql) {
    auto& s = S(ctx);
    try {
        detail::Stmt st(sqlite3_context_db_handle(ctx), sql);
        // An unset company is bound as NULL, which the statements' "?1 IS NULL OR" test turns into
        // all companies.
        if (s.hasCompany)
            st.Bind(1, s.company);
        else
            st.BindNull(1);
        st.Step();
        sqlite3_result_null(ctx);
        return true;
    } catch (const std::exception& e) {
        Error(ctx, e.what());
        return false;
    }
}

// Clears the list for the company, then copies the errors still pending; a failed delete has
// already set the error, so the copy is skipped.
void GravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    // The list is rebuilt each time, so recording twice does not repeat rows.
    if (!RunWithCompany(ctx, "DELETE FROM torva_fis__inconsistencia_contabilizacao"
                             " WHERE ?1 IS NULL OR codigo_empresa = ?1"))
        return;
    RunWithCompany(ctx, "INSERT INTO torva_fis__inconsistencia_contabilizacao"
                        " (codigo_empresa, data, chave, especie, documento, descricao_erro)"
                        " SELECT codigo_empresa, data, chave, especie, documento, descricao_erro"
                        "   FROM torva_fis__contabilizacao_erro"
                        "  WHERE pendente = 1 AND (?1 IS NULL OR codigo_empresa = ?1)"
                        "  ORDER BY data, especie, id_erro");
}

// Marks the errors as handled without deleting them or touching the list already copied. Run
// before GravaInconsistencia, it would leave nothing to list.
void ZeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
    RunWithCompany(ctx, "UPDATE torva_fis__contabilizacao_erro SET pendente = 0"
                        " WHERE pendente = 1 AND (?1 IS NULL OR codigo_empresa = ?1)");
}

void SetRole(sqlite3_context* ctx, int, sqlite3_value** argv) {
    std::string role = Upper(ArgText(argv[0]));
    if (role != kRoleName) return Error(ctx, "ORA-01924: role '" + role + "' not granted or does not exist");
    // An unquoted password reaches the server in upper case.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || Upper(ArgText(argv[1])) != kRoleSecret)
        return Error(ctx, std::string("ORA-01979: missing or invalid password for role '") + kRoleName + "'");
    S(ctx).roleEnabled = true;
    sqlite3_result_null(ctx);
}

void DestroyState(void* p) {
    delete static_cast<SessionPtr*>(p);
}

struct Routine {
    const char* name;
    int nArg;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    int flags;
};

// Only the reformatting is marked deterministic, as its result depends on nothing but its
// arguments. torva__session_id is innocuous because the session view and triggers call it from
// within the schema, which SQLite can forbid for other functions.
constexpr Routine kRoutines[] = {
    {"torva__pkg_torva__get_empresa", 0, GetEmpresa, 0},
    {"torva__pkg_torva__set_empresa", 1, SetEmpresa, 0},
    {"torva__set_nls_parameters", 0, SetNlsParameters, 0},
    {"torva__permissao_empresa", 1, PermissaoEmpresa, 0},
    {"torva__pkg_erro__mensagem_erro", 1, MensagemErro, 0},
    {"torva_pcp__pkg_parametros__reformata_cod_rastreabilidade", 2, Reformata, SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS},
    {"torva_fis__pkg_inconsistencia_contabil__grava_inconsistencia", 0, GravaInconsistencia, 0},
    {"torva_fis__pkg_inconsistencia_contabil__zera_inconsistencia", 0, ZeraInconsistencia, 0},
    {"set_role", 2, SetRole, 0},
    {"torva__session_id", 0, SessionId, SQLITE_INNOCUOUS},
};

} // namespace

// Trims blanks, then groups a standard code: "12341505241A2B" becomes "1234 150524 1A2B". Blank
// input gives an empty string, and anything not of that form comes back trimmed only.
std::string ReformataCodRastreabilidade(const std::string& raw) {
    auto b = raw.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    std::string code = raw.substr(b, raw.find_last_not_of(' ') - b + 1);
    // Standard code: inspection number (4 digits), slaughter date DDMMYY, then 4 lot characters.
    auto cps = CodePoints(code);
    if (cps.size() != 14) return code;
    for (int i = 0; i < 10; ++i)
        if (cps[i] < U'0' || cps[i] > U'9') return code;
    // the 4 lot characters start after the 10 ASCII digits, so byte 10 begins them
    return code.substr(0, 4) + " " + code.substr(4, 6) + " " + code.substr(10);
}

// May be called again on a connection: the user is replaced, while the company, role and session
// id are kept.
void InstallRoutines(sqlite3* db, const std::string& userName) {
    if (!db) throw HostDbError("InstallRoutines: no connection");
    SessionPtr session = FindSession(db);
    if (!session) {
        session = std::make_shared<Session>();
        session->sessionId = NewSessionId();
    }
    session->user = Upper(userName);
    for (const auto& r : kRoutines) {
        // Each function owns its own holder, which SQLite frees through DestroyState when the
        // function is replaced or the connection closes. On a second install the local pointer
        // keeps the session alive in between.
        auto* holder = new SessionPtr(session);
        int rc = sqlite3_create_function_v2(db, r.name, r.nArg, SQLITE_UTF8 | r.flags, holder, r.fn, nullptr, nullptr,
                                            DestroyState);
        if (rc != SQLITE_OK) // SQLite has already called DestroyState on failure
            detail::Fail(db, std::string("register ") + r.name);
    }
    // Taken only now because FindSession locks the same mutex, which is not recursive.
    std::lock_guard lock(gSessionsMutex);
    std::erase_if(gSessions, [](const auto& kv) { return kv.second.expired(); });
    gSessions[db] = session;
}

std::string SessionUser(sqlite3* db) {
    auto s = FindSession(db);
    return s ? s->user : std::string();
}

// A connection without a session counts as not having the role.
bool RoleEnabled(sqlite3* db) {
    auto s = FindSession(db);
    return s && s->roleEnabled;
}

} // namespace hostdb
