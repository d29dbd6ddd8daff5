// Oracle SQL to the text of either back end, SQLite or PostgreSQL: the statements (queries, DML, PL/SQL blocks of
// calls and DML, SET ROLE) read by the parser and written by the back end's printer, and the limits a statement is
// held to before and after; the tokenizer, parser, rewrites and printers have files of their own.
#include "platform/db/Oracle.h"
#include "platform/rtl/Unload.h"
#include "platform/db/dialect/OraclePrinter.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace db {

using namespace dialect;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Statements

std::string Statement(Parser& p, Printer& pr, bool inBlock) {
    std::size_t at = p.Peek().pos;
    if (p.StartsQuery() || (p.IsOp("(") && p.IsKw("SELECT", 1))) {
        if (inBlock) p.Unsupported("SELECT in a PL/SQL block", at);
        auto sel = p.ParseSelect();
        return pr.SelectText(*sel);
    }
    if (p.AcceptKw("DELETE")) {
        p.AcceptKw("FROM");
        FromItem fi = p.ParseTableRef();
        if (fi.sub) p.Unsupported("DELETE from a subquery", fi.pos);
        std::string r = "DELETE FROM " + pr.TableTarget(fi);
        pr.PushTarget(fi);
        if (p.AcceptKw("WHERE")) r += " WHERE " + pr.Expr(*p.ParseExpr());
        pr.PopTarget();
        return r;
    }
    if (p.AcceptKw("UPDATE")) {
        FromItem fi = p.ParseTableRef();
        if (fi.sub) p.Unsupported("UPDATE of a subquery", fi.pos);
        std::string r = "UPDATE " + pr.TableTarget(fi) + " SET ";
        pr.PushTarget(fi);
        p.ExpectKw("SET");
        bool first = true;
        do {
            if (p.Peek().kind != Tk::Ident && p.Peek().kind != Tk::QIdent) p.Unexpected();
            std::string col = p.Peek().kind == Tk::QIdent ? pr.Qn(p.Peek().text) : pr.Nm(p.Peek().text);
            p.Advance();
            if (p.IsOp(".")) { // alias.column
                p.Advance();
                if (p.Peek().kind != Tk::Ident && p.Peek().kind != Tk::QIdent) p.Unexpected();
                col = p.Peek().kind == Tk::QIdent ? pr.Qn(p.Peek().text) : pr.Nm(p.Peek().text);
                p.Advance();
            }
            p.ExpectOp("=");
            r += (first ? "" : ", ") + col + " = " + pr.Expr(*p.ParseExpr());
            pr.Room(r, at);
            first = false;
        } while (p.AcceptOp(","));
        if (p.AcceptKw("WHERE")) r += " WHERE " + pr.Expr(*p.ParseExpr());
        pr.PopTarget();
        return r;
    }
    if (p.AcceptKw("INSERT")) {
        p.ExpectKw("INTO");
        FromItem fi = p.ParseTableRef();
        std::string r = "INSERT INTO " + pr.TableTarget(fi);
        if (p.IsOp("(") && !p.IsKw("SELECT", 1)) {
            p.AcceptOp("(");
            r += " (";
            bool first = true;
            do {
                const Token& t = p.Peek();
                if (t.kind != Tk::Ident && t.kind != Tk::QIdent) p.Unexpected();
                r += (first ? "" : ", ") + (t.kind == Tk::QIdent ? pr.Qn(t.text) : pr.Nm(t.text));
                first = false;
                p.Advance();
            } while (p.AcceptOp(","));
            p.ExpectOp(")");
            r += ")";
        }
        if (p.AcceptKw("VALUES")) {
            p.ExpectOp("(");
            r += " VALUES (";
            bool first = true;
            do {
                r += (first ? "" : ", ") + pr.Expr(*p.ParseExpr());
                pr.Room(r, at);
                first = false;
            } while (p.AcceptOp(","));
            p.ExpectOp(")");
            r += ")";
        } else if (p.StartsQuery()) {
            auto sel = p.ParseSelect();
            r += " " + pr.SelectText(*sel);
        } else {
            p.Unexpected();
        }
        return r;
    }
    if (inBlock) {
        if (p.AcceptKw("NULL")) return "";
        // procedure call
        const Token& t = p.Peek();
        if (t.kind != Tk::Ident && t.kind != Tk::QIdent) p.Unexpected();
        auto call = p.ParsePrimary();
        if (call->kind != Node::Func && call->kind != Node::Column) p.Unsupported("PL/SQL statement", at);
        // the dialect has no procedure of its own: a name without a schema names nothing that can be called
        if (call->parts.size() == 1) UnknownName(*call, p.Tokens().Text());
        if (p.IsOp(":=")) p.Unsupported("PL/SQL assignment", p.Peek().pos);
        return "SELECT " + pr.Routine(*call);
    }
    p.Unsupported(p.Peek().kind == Tk::Ident ? Upper(p.Peek().text) : p.Peek().text, at);
}

// ---------------------------------------------------------------------------------------------------------
// Limits

// The fewest bytes the translation of `sql` takes for `target`, read from its words alone (nothing is kept but the
// word being read): each word, literal and operator at least as the printer writes it, the dialect's functions
// and SYSDATE under the names the back end knows them by, DUAL as its query, each || as an operand of the one
// call (on the server each operand converted to text). Words the printer may leave out count nothing.
std::size_t LeastTranslatedSize(const std::string& sql, SqlTarget target) {
    static const auto& kDropped = rtl::KeptToUnload<std::unordered_set<std::string>>(std::unordered_set<std::string>{
        "BEGIN", "END", "DECLARE", "TO_CLOB", "INNER", "OUTER", "AS", "SET", "ROLE", "IDENTIFIED", "BY"});
    // written with a blank on each side wherever they stand
    static const auto& kSpaced = rtl::KeptToUnload<std::unordered_set<std::string>>(
        std::unordered_set<std::string>{"AND", "OR", "WHEN", "THEN", "ELSE"});
    // after these a bare SYSDATE is the function, never an alias
    static const auto& kBeforeValue =
        rtl::KeptToUnload<std::unordered_set<std::string>>(std::unordered_set<std::string>{
            "SELECT", "WHERE", "AND", "OR", "WHEN", "THEN", "ELSE", "NOT", "BETWEEN", "DISTINCT"});
    std::size_t total = 0;
    Lexer lexer(sql);
    Token t, prev;
    std::size_t pendingWord = 0; // the last word's bytes, counted once the next token tells what it is
    std::string word;
    auto ascii = [](const std::string& s) {
        std::size_t n = 0;
        for (unsigned char c : s)
            n += c < 0x80;
        return n;
    };
    for (lexer.Next(t); ; lexer.Next(t)) {
        bool call = t.kind == Tk::Op && t.text == "(";
        if (!word.empty()) {
            if (call) {
                const MappedFunction* m = FindMapped(word);
                total += m ? m->name.size() : word == "NVL" ? 8 : word == "DECODE" || word == "NVL2" ? 4 : pendingWord;
            } else {
                total += pendingWord;
            }
            word.clear();
            pendingWord = 0;
        }
        if (t.kind == Tk::End) break;
        switch (t.kind) {
        case Tk::Ident: {
            std::string u = Upper(t.text);
            bool afterValueStart = prev.kind == Tk::Op ? prev.text != ")" && prev.text != "." && prev.text != "(+)"
                                                       : prev.kind == Tk::Ident && kBeforeValue.count(Upper(prev.text));
            bool fromItem = (prev.kind == Tk::Ident && Upper(prev.text) == "FROM") || (prev.kind == Tk::Op && prev.text == ",");
            if (u == "SYSDATE" && afterValueStart)
                total += 13; // ora_sysdate()
            else if (u == "DUAL" && fromItem)
                total += 21; // (SELECT 'X' AS DUMMY)
            else if (kDropped.count(u))
                ;
            else if (kSpaced.count(u))
                total += u.size() + 2;
            else {
                word = u;
                pendingWord = ascii(t.text);
            }
            break;
        }
        case Tk::QIdent:
            total += ascii(t.text);
            break;
        case Tk::String:
            total += t.text.size() + 2;
            break;
        case Tk::Number:
            total += 1;
            break;
        case Tk::Bind:
            total += 2;
            break;
        case Tk::Op:
            if (t.text == "||")
                total += target == SqlTarget::Postgres ? 12 : 2; // ", ora_text(x)" or ", x"
            else if (t.text == "(" || t.text == ")" || t.text == ";" || t.text == ":=")
                ;
            else if (t.text == "," || t.text == ".")
                total += 1;
            else
                total += t.text.size() + 1; // an operator stands between blanks, a sign before one
            break;
        default:
            break;
        }
        prev = t;
    }
    return total;
}

// SQLite's parser keeps the symbols of a statement it has not yet reduced on a stack of 100: about 93 nested
// parentheses, 31 nested calls, 18 nested CASE expressions or 16 nested subqueries, fewer in a mix. Checked by that
// parser itself on a connection of the translator's own with no tables (the statement's names are looked up only
// once it is read), so the figure is SQLite's exactly. The connection lives as long as the process.
void CheckSqliteNesting(const std::string& text) {
    static std::mutex lock;
    static sqlite3* scratch = [] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return static_cast<sqlite3*>(nullptr);
        }
        LimitConnection(db);
        return db;
    }();
    if (!scratch) return;
    std::lock_guard<std::mutex> hold(lock);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(scratch, text.data(), static_cast<int>(text.size()), &st, nullptr);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK && std::strcmp(sqlite3_errmsg(scratch), "parser stack overflow") == 0)
        throw EDatabaseError("SQL statement nested too deeply for the embedded database (its parser takes about 93 "
                             "nested parentheses, 31 nested function calls, 18 nested CASE or DECODE expressions or "
                             "16 nested subqueries, fewer in a mix)");
}

} // namespace

void LimitConnection(sqlite3* db) {
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueLength);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxSqlLength);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, kMaxExprDepth);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, kMaxCompoundTerms);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, kMaxBinds);
}

// A text the translator refuses (too long, unreadable, too many binds) has no parameters: the statement fails with
// its own message when it runs, and nothing here grows with the text.
std::vector<std::string> ScanParamNames(const std::string& sql) {
    std::vector<std::string> names;
    if (sql.size() > static_cast<std::size_t>(kMaxSqlLength) || sql.find(':') == std::string::npos) return names;
    Lexer lexer(sql);
    Token t;
    std::unordered_set<std::string> seen;
    try {
        for (lexer.Next(t); t.kind != Tk::End; lexer.Next(t)) {
            if (t.kind != Tk::Bind || !seen.insert(Upper(t.text)).second) continue;
            if (names.size() == static_cast<std::size_t>(kMaxBinds)) return {};
            names.push_back(t.text);
        }
    } catch (const EDatabaseError&) {
        return {};
    }
    return names;
}

Translation TranslateOracle(const std::string& sql, const std::vector<std::pair<std::string, TFieldType>>& paramTypes,
                            SqlTarget target) {
    // a text past SQLite's length is refused before it is read
    if (sql.size() > static_cast<std::size_t>(kMaxSqlLength))
        throw EDatabaseError("SQL statement too long (maximum " + std::to_string(kMaxSqlLength) + " bytes) at " +
                             Where(sql, kMaxSqlLength));
    // A long text whose translation can be seen to pass the length limit from its words is refused before it is
    // parsed: its tree would take many times its own size first. (Shorter ones cannot grow that far.)
    if (sql.size() > static_cast<std::size_t>(kMaxSqlLength / 16)) {
        std::size_t least = LeastTranslatedSize(sql, target);
        if (least > static_cast<std::size_t>(kMaxSqlLength))
            throw EDatabaseError("SQL statement too long (maximum " + std::to_string(kMaxSqlLength) +
                                 " bytes once translated; this one takes at least " + std::to_string(least) + ")");
    }
    Translation tr;
    TokenStream tokens(sql);
    Parser p(tokens);
    auto printer = MakePrinter(tokens, paramTypes, tr, target);
    Printer& pr = *printer;
    if (p.AtEnd()) throw EDatabaseError("Empty SQL statement");

    if (p.IsKw("SET") && p.IsKw("ROLE", 1)) {
        p.AcceptKw("SET");
        p.AcceptKw("ROLE");
        const Token& role = p.Peek();
        if (role.kind != Tk::Ident && role.kind != Tk::QIdent) p.Unexpected();
        std::string roleName = role.kind == Tk::QIdent ? role.text : Upper(role.text);
        p.Advance();
        std::string secret;
        if (p.AcceptKw("IDENTIFIED")) {
            p.ExpectKw("BY");
            const Token& s = p.Peek();
            if (s.kind != Tk::Ident && s.kind != Tk::QIdent && s.kind != Tk::Number) p.Unexpected();
            secret = s.text;
            p.Advance();
        }
        p.AcceptOp(";");
        if (!p.AtEnd()) p.Unexpected();
        tr.kind = Translation::SetRole;
        tr.role = roleName;
        tr.secret = secret;
        // the role and its secret go as values, never in the text (a failed statement may reach the server's log)
        tr.sql = target == SqlTarget::Postgres ? "SELECT public.set_role($1, $2)" : "SELECT set_role(?1, ?2)";
        tr.statements.push_back(tr.sql);
        return tr;
    }

    if (p.IsKw("BEGIN") || p.IsKw("DECLARE")) {
        if (p.IsKw("DECLARE")) p.Unsupported("DECLARE", p.Peek().pos);
        p.AcceptKw("BEGIN");
        tr.kind = Translation::Block;
        while (!p.IsKw("END")) {
            if (p.AtEnd()) p.Unexpected();
            if (p.IsKw("IF") || p.IsKw("LOOP") || p.IsKw("FOR") || p.IsKw("WHILE") || p.IsKw("EXCEPTION") ||
                p.IsKw("COMMIT") || p.IsKw("ROLLBACK") || p.IsKw("BEGIN") || p.IsKw("DECLARE") || p.IsKw("EXECUTE"))
                p.Unsupported(Upper(p.Peek().text) + " in a PL/SQL block", p.Peek().pos);
            std::string st = Statement(p, pr, true);
            if (!st.empty()) tr.statements.push_back(st);
            p.ExpectOp(";");
        }
        p.AcceptKw("END");
        p.AcceptOp(";");
        if (!p.AtEnd()) p.Unexpected();
        for (std::size_t i = 0; i < tr.statements.size(); ++i) {
            tr.sql += (i ? "; " : "") + tr.statements[i];
            pr.Room(tr.sql, 0);
        }
        if (target == SqlTarget::Sqlite)
            for (auto& st : tr.statements)
                CheckSqliteNesting(st);
        return tr;
    }

    bool query = p.StartsQuery() || (p.IsOp("(") && p.IsKw("SELECT", 1));
    tr.sql = Statement(p, pr, false);
    p.AcceptOp(";");
    if (!p.AtEnd()) p.Unexpected();
    tr.kind = query ? Translation::Query : Translation::Command;
    tr.statements.push_back(tr.sql);
    if (target == SqlTarget::Sqlite) CheckSqliteNesting(tr.sql);
    return tr;
}

} // namespace db
