// Oracle SQL to SQLite: the statements (queries, DML, PL/SQL blocks of calls and DML, SET ROLE) read by the
// parser and written by the printer; the tokenizer, parser, rewrites and printer have files of their own.
#include "platform/db/Oracle.h"
#include "platform/db/dialect/OraclePrinter.h"

#include <sqlite3.h>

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
        return tr;
    }

    bool query = p.StartsQuery() || (p.IsOp("(") && p.IsKw("SELECT", 1));
    tr.sql = Statement(p, pr, false);
    p.AcceptOp(";");
    if (!p.AtEnd()) p.Unexpected();
    tr.kind = query ? Translation::Query : Translation::Command;
    tr.statements.push_back(tr.sql);
    return tr;
}

} // namespace db
