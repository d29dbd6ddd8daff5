#include "platform/db/dialect/OraclePrinter.h"
#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace db::dialect {

namespace {

// s between quotes, each quote inside doubled
std::string Quote(const std::string& s, char quote) {
    std::string r(1, quote);
    for (char c : s) {
        if (c == quote) r += quote;
        r += c;
    }
    return r + quote;
}

// PostgreSQL's reserved words and the words it keeps for types and functions: never a bare name there.
bool PostgresReserved(const std::string& s) {
    static const char* const kWords[] = {
        "ALL", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC", "AUTHORIZATION", "BINARY",
        "BOTH", "CASE", "CAST", "CHECK", "COLLATE", "COLLATION", "COLUMN", "CONCURRENTLY", "CONSTRAINT", "CREATE",
        "CROSS", "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA", "CURRENT_TIME",
        "CURRENT_TIMESTAMP", "CURRENT_USER", "DEFAULT", "DEFERRABLE", "DESC", "DISTINCT", "DO", "ELSE", "END",
        "EXCEPT", "FALSE", "FETCH", "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "GRANT", "GROUP", "HAVING", "ILIKE",
        "IN", "INITIALLY", "INNER", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "LATERAL", "LEADING", "LEFT", "LIKE",
        "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "NATURAL", "NOT", "NOTNULL", "NULL", "OFFSET", "ON", "ONLY", "OR",
        "ORDER", "OUTER", "OVERLAPS", "PLACING", "PRIMARY", "REFERENCES", "RETURNING", "RIGHT", "SELECT",
        "SESSION_USER", "SIMILAR", "SOME", "SYMMETRIC", "TABLE", "TABLESAMPLE", "THEN", "TO", "TRAILING", "TRUE",
        "UNION", "UNIQUE", "USER", "USING", "VARIADIC", "VERBOSE", "WHEN", "WHERE", "WINDOW", "WITH"};
    std::string u = Upper(s);
    for (const char* w : kWords)
        if (u == w) return true;
    return false;
}

} // namespace

std::string QuoteIdent(const std::string& s) {
    return Quote(s, '"');
}

std::string QuoteString(const std::string& s) {
    return Quote(s, '\'');
}

// An unquoted name as SQLite reads it: bare when it is a plain word that SQLite does not reserve (TO, KEY, IF
// and others are names in Oracle), else quoted; SQLite matches quoted names without regard to case as well.
// On PostgreSQL, which folds unquoted names to lower case, a name that must be quoted is quoted in lower case.
std::string Name(const std::string& s, SqlTarget target) {
    bool plain = !s.empty() && !std::isdigit(static_cast<unsigned char>(s[0]));
    for (unsigned char c : s)
        plain = plain && (std::isalnum(c) || c == '_');
    if (target == SqlTarget::Postgres) {
        if (plain && !PostgresReserved(s)) return s;
        return QuoteIdent(rtl::AnsiLowerCase(s));
    }
    if (plain && sqlite3_keyword_check(s.data(), static_cast<int>(s.size()))) plain = false;
    return plain ? s : QuoteIdent(s);
}

// A quoted name as the back end reads it. Oracle's unquoted names are its quoted names in upper case, and the
// server's are its quoted names in lower case: on the server a quoted name without small letters is the name
// written unquoted, so "PESO" and peso are one column on both.
std::string QuotedName(const std::string& s, SqlTarget target) {
    if (target == SqlTarget::Postgres && rtl::AnsiUpperCase(s) == s) return Name(s, target);
    return QuoteIdent(s);
}

// The name a result column comes back with when its alias was written unquoted.
std::string FoldedName(const std::string& s, SqlTarget target) {
    return target == SqlTarget::Postgres ? rtl::AnsiLowerCase(s) : rtl::AnsiUpperCase(s);
}

Printer::Printer(const TokenStream& tokens, const std::vector<std::pair<std::string, TFieldType>>& types,
                 Translation& tr, SqlTarget target)
    : tokens_(tokens), target_(target), sql_(tokens.Text()), tr_(tr), typing_(types) {}

void Printer::Fail(const std::string& msg, std::size_t pos) const {
    throw EDatabaseError(msg + " at " + Where(sql_, pos));
}

void Printer::Room(const std::string& text, std::size_t pos) const {
    Room(text.size(), pos);
}

void Printer::Room(std::size_t size, std::size_t pos) const {
    if (size > static_cast<std::size_t>(kMaxSqlLength))
        Fail("SQL statement too long (maximum " + std::to_string(kMaxSqlLength) + " bytes)", pos);
}

std::string Printer::Param(const std::string& name) {
    auto [it, added] = paramIndex_.emplace(name, tr_.paramNames.size() + 1);
    if (added) tr_.paramNames.push_back(name);
    return (target_ == SqlTarget::Postgres ? "$" : "?") + std::to_string(it->second);
}

std::string Printer::Flatten(const std::vector<std::string>& parts, const std::vector<bool>& quoted) const {
    if (parts.size() == 1) return quoted[0] ? Qn(parts[0]) : Nm(parts[0]);
    if (target_ == SqlTarget::Postgres) { // the server keeps the schemas
        std::string q;
        for (std::size_t i = 0; i < parts.size(); ++i)
            q += (i ? "." : "") + (quoted[i] ? Qn(parts[i]) : Nm(parts[i]));
        return q;
    }
    std::string r;
    bool anyQuoted = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) r += "__";
        r += quoted[i] ? parts[i] : Lower(parts[i]);
        anyQuoted = anyQuoted || quoted[i];
    }
    return anyQuoted ? QuoteIdent(r) : Nm(r);
}

// Is this qualifier an alias or table of the scopes in force? Returns 0 unknown, 1 table, 2 inline view.
int Printer::Resolve(const std::string& q, bool quoted) const {
    std::string k = Key(q, quoted);
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        auto f = it->names.find(k);
        if (f != it->names.end()) return f->second ? 2 : 1;
    }
    return 0;
}

// A comparison of a date against something that may be a DD/MM/YYYY text: Oracle converts the text.
std::string Printer::DateOperand(const Node& n) {
    if (typing_.IsDate(n)) return Expr(n);
    if (n.kind == Node::Column && n.parts.size() >= 1) {
        if (n.parts.size() == 1 || Resolve(n.parts[n.parts.size() - 2], n.quoted[n.parts.size() - 2]) == 1)
            return Expr(n); // a table column holds dates already
    }
    if (n.kind == Node::Null || (n.kind == Node::Bind && !typing_.IsTextBind(n))) return Expr(n);
    return "ora_as_date(" + Expr(n) + ")";
}

namespace {

// Digits, '/', digits, '/', digits and anything after: a text written as a date in the session's format.
bool DateShaped(const std::string& s) {
    std::size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        if (i == start) return false;
        if (part < 2 && (i >= s.size() || s[i++] != '/')) return false;
    }
    return true;
}

} // namespace

// A text literal in the session's date format against a column whose type only the database knows: Oracle
// converts the text to a date where the column is one. Gives "" where that does not apply.
std::string Printer::AgainstColumn(const Node& column, const Node& text) {
    if (column.kind != Node::Column || IsRowId(column) || text.kind != Node::String || !DateShaped(text.text))
        return "";
    std::string r = "ora_text_as(";
    r += Expr(column);
    r += ", ";
    r += Expr(text);
    return r + ")";
}

std::string Printer::Args(const Node& n, std::size_t from) {
    std::string r;
    for (std::size_t i = from; i < n.args.size(); ++i) {
        if (i > from) r += ", ";
        r += Expr(*n.args[i]);
        Room(r, n.args[i]->pos);
    }
    return r;
}

std::string Printer::Routine(const Node& n) {
    // the name as the back end keeps it, checked against the database's routines before the statement runs
    std::string shown;
    for (std::size_t i = 0; i < n.parts.size(); ++i)
        shown += (i ? ".\"" : "\"") + (n.quoted[i] ? n.parts[i] : Upper(n.parts[i])) + "\"";
    auto kept = [this](const std::string& s, bool quoted) {
        return quoted && !(target_ == SqlTarget::Postgres && rtl::AnsiUpperCase(s) == s) ? s : Lower(s);
    };
    auto record = [&](std::string name) {
        tr_.routines.push_back({std::move(name), "ORA-00904: " + shown + ": invalid identifier at " + Where(sql_, n.pos)});
    };
    if (target_ == SqlTarget::Postgres && n.parts.size() > 1) { // schema.package__routine on the server
        std::string name;
        for (std::size_t i = 1; i < n.parts.size(); ++i)
            name += (i > 1 ? "__" : "") + (n.quoted[i] ? n.parts[i] : Lower(n.parts[i]));
        std::string schema = n.quoted[0] ? Qn(n.parts[0]) : Nm(n.parts[0]);
        record(kept(n.parts[0], n.quoted[0]) + "." + kept(name, n.quoted.back()));
        return schema + "." + (n.quoted.back() ? Qn(name) : Nm(name)) + "(" + Args(n) + ")";
    }
    std::string name;
    for (std::size_t i = 0; i < n.parts.size(); ++i) {
        if (i) name += "__";
        name += n.quoted[i] ? n.parts[i] : Lower(n.parts[i]);
    }
    record(name);
    return Nm(name) + "(" + Args(n) + ")";
}

// The printer recurses once per level of the tree: each kind of node is printed by a function of its own (kept
// out of line) so that the frames on that path stay small.
#define PRINT_STEP [[gnu::noinline]] std::string

[[noreturn, gnu::noinline]] void Printer::WrongArgs(const std::string& f, std::size_t pos) const {
    Fail("Wrong number of arguments to " + f, pos);
}
[[noreturn, gnu::noinline]] void Printer::StarArgument(const Node& n) const {
    Fail("SQL syntax error near '*'", n.pos);
}
void Printer::NoStarArguments(const Node& n) const {
    for (auto& a : n.args)
        if (a->kind == Node::Star) StarArgument(*a);
}

// n as an operand of a comparison: a text where numbers are compared is converted to a number (ORA-01722 when it
// is none), a number where texts are compared to a text.
std::string Printer::Operand(const Node& n, Compared as) {
    if (as == Compared::Numbers) {
        // a text, a text bind or a date where numbers are compared or computed: its number, or Oracle's error
        if (typing_.IsText(n) || typing_.IsTextBind(n) || typing_.IsDate(n)) return Wrapped("ora_num(", Expr(n), ")");
        if (n.kind == Node::Null && target_ == SqlTarget::Postgres) return "NULL::numeric";
    }
    if (as == Compared::Texts && typing_.IsNumeric(n)) return Wrapped("ora_to_char(", Expr(n), ")");
    if (as == Compared::BoundNumber) {
        if (typing_.IsText(n)) return Wrapped("ora_num(", Expr(n), ")");
        if (n.kind == Node::Bind || n.kind == Node::Null || typing_.IsNumeric(n)) return Expr(n);
        // The type shows only on the database: the server picks ora_num's form for it (a number's is the number
        // itself, inlined, so an index still serves). SQLite compares a table's column by the column's type.
        if (target_ == SqlTarget::Postgres || !TableColumn(n)) return Wrapped("ora_num(", Expr(n), ")");
    }
    return Expr(n);
}

// A column of a table of the block (not of an inline view).
bool Printer::TableColumn(const Node& n) const {
    if (n.kind != Node::Column || n.parts.empty()) return false;
    if (n.parts.size() >= 2) return Resolve(n.parts[n.parts.size() - 2], n.quoted[n.parts.size() - 2]) == 1;
    if (scopes_.empty()) return true;
    for (auto& [name, view] : scopes_.back().names)
        if (view) return false;
    return true;
}

// Numbers when any of the operands is known to be a number, else as SQLite compares them.
Printer::Compared Printer::ComparedAs(const Node& n, std::size_t from) const {
    bool numbers = false;
    for (std::size_t i = from; i < n.args.size(); ++i) {
        if (typing_.IsNumberBind(*n.args[i])) return Compared::BoundNumber;
        numbers = numbers || typing_.IsNumeric(*n.args[i]);
    }
    return numbers ? Compared::Numbers : Compared::AsTheyAre;
}

// DECODE compares its first argument and each search value as the type of the first search value.
// It writes its first argument once per case: the text is watched as it grows.
PRINT_STEP Printer::Decode(const Node& n) {
    auto argc = n.args.size();
    if (argc < 3) WrongArgs("DECODE", n.pos);
    const char search = ChoiceType(*n.args[1]);
    Compared as = search == 'N' ? Compared::Numbers : search == 'T' ? Compared::Texts : Compared::AsTheyAre;
    auto operand = [&](const Node& a) { return search == 'D' ? DateOperand(a) : Operand(a, as); };
    std::string x = operand(*n.args[0]);
    // the results take the type of the first one
    char result = ChoiceType(*n.args[2]);
    std::string r = "CASE";
    std::size_t i = 1;
    for (; i + 1 < argc; i += 2) {
        r += " WHEN " + x;
        if (n.args[i]->kind == Node::Null) {
            r += " IS NULL";
        } else {
            r += target_ == SqlTarget::Postgres ? " IS NOT DISTINCT FROM " : " IS ";
            r += operand(*n.args[i]);
        }
        r += " THEN ";
        r += Choice(*n.args[i + 1], result);
        Room(r, n.args[i]->pos);
    }
    if (i < argc) {
        r += " ELSE ";
        r += Choice(*n.args[i], result);
    }
    return r + " END";
}

// GREATEST and LEAST on the server: the others converted to the first argument's type where the statement tells
// it (a date, a number or a text), all of them in one array, which holds more than a call's 100 arguments.
PRINT_STEP Printer::Extreme(const Node& n, const std::string& f) {
    const Node& first = *n.args[0];
    bool dates = typing_.IsDate(first);
    char type = ChoiceType(first);
    Compared as = type == 'N' ? Compared::Numbers : type == 'T' ? Compared::Texts : Compared::AsTheyAre;
    std::string r = f == "GREATEST" ? "ora_greatest(VARIADIC ARRAY[" : "ora_least(VARIADIC ARRAY[";
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        if (i) r += ", ";
        r += dates ? DateOperand(*n.args[i]) : Operand(*n.args[i], as);
        Room(r, n.args[i]->pos);
    }
    return r + "])";
}

PRINT_STEP Printer::Analytic(const Node& n, const std::string& f) {
    std::string r = Lower(f) + "(" + (n.distinct ? "DISTINCT " : "");
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        if (i) r += ", ";
        const Node& a = *n.args[i];
        if (a.kind == Node::Star)
            r += "*";
        else if (target_ == SqlTarget::Postgres && i == 0)
            r += ServerArg(a, f == "SUM" || f == "AVG" ? 'N' : 'X');
        else if (i == 0 && (f == "SUM" || f == "AVG"))
            r += Operand(a, Compared::Numbers);
        else
            r += Expr(a);
    }
    r += ")";
    if (n.over) {
        r += " OVER (";
        if (!n.partitionBy.empty()) {
            r += "PARTITION BY ";
            for (std::size_t i = 0; i < n.partitionBy.size(); ++i) {
                if (i) r += ", ";
                r += Expr(*n.partitionBy[i]);
            }
        }
        if (!n.overOrder.empty()) {
            if (!n.partitionBy.empty()) r += " ";
            r += "ORDER BY ";
            r += OrderList(n.overOrder);
        }
        r += ")";
    }
    return r;
}

// The type Oracle gives a function whose result is one of its arguments (NVL, COALESCE, DECODE): its first
// choice's, where the statement tells it: 'T' text, 'N' number, 'D' date, else 0.
char Printer::ChoiceType(const Node& n) const {
    if (typing_.IsDate(n)) return 'D';
    if (typing_.IsText(n) || typing_.IsTextBind(n)) return 'T';
    if (typing_.IsNumeric(n) || typing_.IsNumberBind(n)) return 'N';
    return 0;
}

// A choice converted to the type `as` of the first (0: as it is).
std::string Printer::Choice(const Node& n, char as) {
    if (as == 0 || n.kind == Node::Null || ChoiceType(n) == as) return Expr(n);
    if (as == 'T') return Wrapped(target_ == SqlTarget::Postgres ? "ora_text(" : "ora_to_char(", Expr(n), ")");
    if (as == 'N') return Wrapped("ora_num(", Expr(n), ")");
    return DateOperand(n);
}

// The arguments, each after the first converted to the first one's type.
std::string Printer::Choices(const Node& n) {
    char as = ChoiceType(*n.args[0]);
    std::string r;
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        if (i) r += ", ";
        r += i == 0 ? Expr(*n.args[i]) : Choice(*n.args[i], as);
        Room(r, n.args[i]->pos);
    }
    return r;
}

// An argument the server cannot type on its own (NULL, a literal, a text bind) marked as a text.
std::string Printer::Marked(const Node& a) {
    if (target_ != SqlTarget::Postgres) return Expr(a);
    if (a.kind == Node::Null) return "NULL::text";
    if (a.kind == Node::String || typing_.IsTextBind(a)) return Wrapped("", Expr(a), "::text");
    return Expr(a);
}

// An argument as the type Oracle converts it to in its place: 'T' a text, 'N' a number, 'D' a date; 'X' where
// the function takes several types, as it is (marked where the server cannot type it).
std::string Printer::ServerArg(const Node& a, char kind) {
    switch (kind) {
    case 'T':
        if (a.kind == Node::Null) return "NULL::text";
        return typing_.IsText(a) ? Expr(a) : Wrapped("ora_text(", Expr(a), ")");
    case 'N':
        if (a.kind == Node::Null) return "NULL::numeric";
        if (typing_.IsNumberBind(a) || (typing_.IsNumeric(a) && !typing_.IsTextBind(a))) return Expr(a);
        return Wrapped("ora_num(", Expr(a), ")");
    case 'D':
        if (a.kind == Node::Null) return "NULL::timestamp";
        return typing_.IsDate(a) ? Expr(a) : Wrapped("ora_as_date(", Expr(a), ")");
    default:
        return Marked(a);
    }
}

// A function of the dialect on the server, which picks the function's form by the types of its arguments: each
// argument goes as the type Oracle takes in its place.
std::string Printer::ServerCall(const Node& n, const std::string& f, const std::string& name) {
    static const std::map<std::string, const char*> kKinds = {
        {"SUBSTR", "TNN"}, {"LTRIM", "TT"},     {"RTRIM", "TT"},      {"TRIM", "T"},     {"LENGTH", "T"},
        {"UPPER", "T"},    {"LOWER", "T"},      {"INITCAP", "T"},     {"TO_CHAR", "XT"}, {"TO_DATE", "XT"},
        {"TO_NUMBER", "XT"}, {"INSTR", "TTNN"}, {"REPLACE", "TTT"},   {"LPAD", "TNT"},   {"RPAD", "TNT"},
        {"MOD", "NN"},     {"ADD_MONTHS", "DN"}, {"LAST_DAY", "D"},   {"CEIL", "N"},     {"FLOOR", "N"},
        {"SIGN", "N"},     {"ABS", "N"},        {"CHR", "N"},         {"POWER", "NN"},   {"SQRT", "N"},
        {"TO_CLOB", "X"}};
    const char* kinds = "XX";
    if (f == "ROUND" || f == "TRUNC") {
        const Node& x = *n.args[0];
        kinds = typing_.IsDate(x) ? "DT" : typing_.IsNumeric(x) || typing_.IsNumberBind(x) ? "NN" : "XX";
    } else if (auto k = kKinds.find(f); k != kKinds.end()) {
        kinds = k->second;
    }
    std::string r = f == "CHR" ? "chr(trunc(" : f == "SIGN" ? "sign((" : f == "TO_CLOB" ? "(" : name + "(";
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        if (i) r += ", ";
        r += ServerArg(*n.args[i], kinds[std::min(i, std::strlen(kinds) - 1)]);
        Room(r, n.args[i]->pos);
    }
    return r + (f == "CHR" ? ")::int)" : f == "SIGN" ? ")::numeric)" : ")");
}

PRINT_STEP Printer::Func(const Node& n) {
    if (n.parts.size() > 1) {
        if (n.over || n.distinct) Fail("Unsupported SQL construct 'analytic routine'", n.pos);
        NoStarArguments(n);
        return Routine(n);
    }
    std::string f = Upper(n.parts[0]);
    auto argc = n.args.size();
    if (n.over && !IsAggregate(f)) Fail("Unsupported SQL construct 'analytic " + f + "'", n.pos);
    if (f == "DECODE") return Decode(n);
    if (f == "NVL" || f == "COALESCE") {
        if (argc < 2 || (f == "NVL" && argc != 2) || argc > 255) WrongArgs(f, n.pos);
        if (n.distinct || n.over) Fail("SQL syntax error near '" + n.parts[0] + "'", n.pos);
        return "coalesce(" + Choices(n) + ")";
    }
    if (f == "NVL2") {
        if (argc != 3) WrongArgs(f, n.pos);
        char as = ChoiceType(*n.args[1]);
        std::string r = "CASE WHEN " + Marked(*n.args[0]) + " IS NOT NULL THEN ";
        r += Choice(*n.args[1], as);
        r += " ELSE ";
        r += Choice(*n.args[2], as);
        return r + " END";
    }
    if (const MappedFunction* m = FindMapped(f)) {
        if (argc < m->minArgs || argc > m->maxArgs) WrongArgs(f, n.pos);
        if (n.distinct || n.over) Fail("SQL syntax error near '" + n.parts[0] + "'", n.pos);
        // GREATEST and LEAST compare as the type of their first argument; dates (ISO texts) compare as texts
        if ((f == "GREATEST" || f == "LEAST") && target_ == SqlTarget::Postgres) return Extreme(n, f);
        if ((f == "GREATEST" || f == "LEAST") && !typing_.IsDate(*n.args[0]))
            return (f == "GREATEST" ? "ora_greatest(" : "ora_least(") + Args(n) + ")";
        if (f == "NULLIF") return "nullif(" + Choices(n) + ")";
        if (target_ == SqlTarget::Postgres) return ServerCall(n, f, m->name);
        // SQLite's own read a text's leading digits only: the dialect's number, or Oracle's error
        if (f == "SIGN" || f == "ABS") return m->name + "(" + Operand(*n.args[0], Compared::Numbers) + ")";
        if (f == "GREATEST" || f == "LEAST") { // dates
            std::string r = f == "GREATEST" ? "max(" : "min(";
            for (std::size_t i = 0; i < argc; ++i) {
                if (i) r += ", ";
                r += DateOperand(*n.args[i]);
                Room(r, n.args[i]->pos);
            }
            return r + ")";
        }
        return m->name + ("(" + Args(n)) + ")";
    }
    // the parser lets no other name through
    if ((f == "MIN" || f == "MAX") && argc != 1) WrongArgs(f, n.pos);
    return Analytic(n, f);
}

std::string Printer::Column(const Node& n) {
    if (n.parts.size() >= 3) return Routine(n); // package routine without parentheses
    if (n.parts.size() == 2 && !n.quoted[1] && Resolve(n.parts[0], n.quoted[0]) == 0 && !n.outer)
        return Routine(n); // schema routine without parentheses: its qualifier is no alias in scope
    std::string r;
    for (std::size_t i = 0; i < n.parts.size(); ++i) {
        if (i) r += ".";
        // the server's address of a row is its ctid, read as a text as Oracle's ROWID is
        if (target_ == SqlTarget::Postgres && IsRowId(n) && i + 1 == n.parts.size()) return r + "ctid::text";
        r += n.quoted[i] ? Qn(n.parts[i]) : Nm(n.parts[i]);
    }
    return r;
}

bool Printer::IsRowId(const Node& n) const {
    return n.kind == Node::Column && !n.parts.empty() && !n.quoted.back() && Upper(n.parts.back()) == "ROWID";
}

PRINT_STEP Printer::Unary(const Node& n) {
    // always a blank after the sign: "- -1" written as "--1" would start a comment in SQLite
    if (n.text != "NOT") return n.text + " " + Operand(*n.args[0], Compared::Numbers);
    return n.text + " " + Expr(*n.args[0]);
}

PRINT_STEP Printer::Like(const Node& n) {
    // the server matches text only: a number or a date is matched by its text in the session, as Oracle does
    const Node& x = *n.args[0];
    std::string r = target_ == SqlTarget::Postgres && !typing_.IsText(x) ? Wrapped("ora_text(", Expr(x), ")")
                    : target_ == SqlTarget::Sqlite && (typing_.IsDate(x) || x.kind == Node::Column)
                        ? Wrapped("ora_to_char(", Expr(x), ")")
                        : Expr(x);
    r += n.negated ? " NOT LIKE " : " LIKE ";
    r += Expr(*n.args[1]);
    if (n.args.size() > 2) {
        r += " ESCAPE ";
        r += Expr(*n.args[2]);
    }
    return r;
}

PRINT_STEP Printer::Between(const Node& n) {
    const Node &x = *n.args[0], &lo = *n.args[1], &hi = *n.args[2];
    bool dates = typing_.IsDate(lo) || typing_.IsDate(hi);
    Compared as = ComparedAs(n);
    auto bound = [&](const Node& b) {
        if (dates) return DateOperand(b);
        std::string t = AgainstColumn(x, b);
        return t.empty() ? Operand(b, as) : t;
    };
    std::string r = dates ? DateOperand(x) : Operand(x, as);
    r += n.negated ? " NOT BETWEEN " : " BETWEEN ";
    r += bound(lo);
    r += " AND ";
    r += bound(hi);
    return r;
}

PRINT_STEP Printer::In(const Node& n) {
    // "x IN ((SELECT ...))" would compare with the first row only: the subquery goes in bare.
    if (n.args.size() == 2 && n.args[1]->kind == Node::SubQuery)
        return Expr(*n.args[0]) + (n.negated ? " NOT IN (" : " IN (") + SelectText(*n.args[1]->sub) + ")";
    Compared as = ComparedAs(n);
    std::string r = Operand(*n.args[0], as) + (n.negated ? " NOT IN (" : " IN (");
    for (std::size_t i = 1; i < n.args.size(); ++i) {
        if (i > 1) r += ", ";
        std::string t = AgainstColumn(*n.args[0], *n.args[i]);
        r += t.empty() ? Operand(*n.args[i], as) : t;
        Room(r, n.args[i]->pos);
    }
    return r + ")";
}

PRINT_STEP Printer::Case(const Node& n) {
    std::string r = "CASE";
    if (n.caseOperand) {
        r += " ";
        r += Expr(*n.caseOperand);
    }
    for (std::size_t i = 0; i + 1 < n.args.size(); i += 2) {
        r += " WHEN ";
        r += Expr(*n.args[i]);
        r += " THEN ";
        r += Expr(*n.args[i + 1]);
        Room(r, n.args[i]->pos);
    }
    if (n.elseExpr) {
        r += " ELSE ";
        r += Expr(*n.elseExpr);
    }
    return r + " END";
}

// A run of operands joined by one operator: AND, OR, or || (one call for the whole run).
PRINT_STEP Printer::Run(const Node& n) {
    bool concat = n.text == "||";
    std::string sep = concat ? ", " : " " + n.text + " ";
    std::vector<std::string> parts; // the operands of the one call of ||
    std::size_t partsSize = 0;
    std::string r;
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        const Node& part = *n.args[i];
        // on the server the function takes texts: each part as Oracle writes it as text
        std::string text = concat && target_ == SqlTarget::Postgres ? Wrapped("ora_text(", Expr(part), ")")
                           : concat && typing_.IsDate(part)         ? Wrapped("ora_to_char(", Expr(part), ")")
                                                                    : Expr(part);
        if (!concat) {
            if (i) r += sep;
            r += text;
            Room(r, part.pos);
            continue;
        }
        partsSize += text.size() + sep.size();
        Room(partsSize, part.pos);
        parts.push_back(std::move(text));
    }
    if (!concat) return r;
    // on the server the parts go in one array, which has no count of arguments to keep to
    if (target_ == SqlTarget::Postgres) {
        r = "ora_concat(VARIADIC ARRAY[";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) r += sep;
            r += parts[i];
            Room(r, n.pos);
        }
        return r + "])";
    }
    // a call takes at most SQLite's count of arguments: a longer run is joined in groups, and the groups joined
    while (parts.size() > kMaxFunctionArgs) {
        std::vector<std::string> groups;
        for (std::size_t i = 0; i < parts.size(); i += kMaxFunctionArgs) {
            std::string g = "ora_concat(";
            for (std::size_t k = i; k < std::min(parts.size(), i + kMaxFunctionArgs); ++k) {
                if (k > i) g += sep;
                g += parts[k];
            }
            groups.push_back(g + ")");
        }
        parts = std::move(groups);
    }
    r = "ora_concat(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) r += sep;
        r += parts[i];
        Room(r, n.pos);
    }
    return r + ")";
}

// Two operands and a call between them.
std::string Printer::Call(const char* f, const Node& l, const Node& r, bool negateRight) {
    std::string s = f;
    s += "(";
    s += Expr(l);
    s += negateRight ? ", -(" : ", ";
    s += Expr(r);
    s += negateRight ? "))" : ")";
    return s;
}

namespace {

std::string Infix(const std::string& left, const std::string& op, const std::string& right) {
    std::string s = left;
    s += " ";
    s += op;
    s += " ";
    s += right;
    return s;
}

bool IsComparison(const std::string& op) {
    return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

} // namespace

PRINT_STEP Printer::Binary(const Node& n) {
    if (n.text == "||" || n.text == "AND" || n.text == "OR") return Run(n);
    const Node &l = *n.args[0], &rr = *n.args[1];
    // a text bind in arithmetic is its number, or ORA-01722
    if ((n.text == "+" || n.text == "-" || n.text == "*") && (typing_.IsTextBind(l) || typing_.IsTextBind(rr)) &&
        !typing_.IsDate(l) && !typing_.IsDate(rr))
        return Infix(Operand(l, Compared::Numbers), n.text, Operand(rr, Compared::Numbers));
    if (n.text == "+" || n.text == "-") {
        bool ld = typing_.IsDate(l), rd = typing_.IsDate(rr);
        if (ld && rd) {
            if (n.text == "+") Fail("Invalid date arithmetic: date + date", n.pos);
            return Call("ora_date_diff", l, rr);
        }
        if (ld) return Call("ora_date_add", l, rr, n.text == "-");
        if (rd) {
            if (n.text == "-") Fail("Invalid date arithmetic: number - date", n.pos);
            return Call("ora_date_add", rr, l);
        }
        // a column or an expression that may hold a date: decided on the value
        if (!typing_.IsNumber(l) || !typing_.IsNumber(rr)) return Call(n.text == "+" ? "ora_add" : "ora_sub", l, rr);
    }
    if (IsComparison(n.text)) {
        bool ld = typing_.IsDate(l), rd = typing_.IsDate(rr);
        if (ld != rd) return Infix(ld ? Expr(l) : DateOperand(l), n.text, rd ? Expr(rr) : DateOperand(rr));
        if (std::string t = AgainstColumn(l, rr); !t.empty()) return Infix(Expr(l), n.text, t);
        if (std::string t = AgainstColumn(rr, l); !t.empty()) return Infix(t, n.text, Expr(rr));
        Compared as = ComparedAs(n);
        return Infix(Operand(l, as), n.text, Operand(rr, as));
    }
    if (n.text == "/") return Call("ora_div", l, rr);
    // a text times a number is the text's number, or ORA-01722
    if (n.text == "*" && !(typing_.IsNumber(l) && typing_.IsNumber(rr))) return Call("ora_mul", l, rr);
    return Infix(Expr(l), n.text, Expr(rr));
}

PRINT_STEP Printer::Wrapped(const char* before, const std::string& inner, const char* after) {
    std::string r = before;
    r += inner;
    r += after;
    return r;
}

std::string Printer::Expr(const Node& n) {
    switch (n.kind) {
    case Node::Null:
        return "NULL";
    case Node::Number:
        return n.text;
    case Node::String:
        return QuoteString(n.text);
    case Node::DateLit:
        return Wrapped("ora_to_date(", QuoteString(n.text), ", 'YYYY-MM-DD')");
    case Node::Bind:
        return Param(n.text);
    case Node::SysDate:
        return "ora_sysdate()";
    case Node::User:
        return "ora_user()";
    case Node::Star:
        if (n.parts.empty()) return "*";
        return Wrapped("", Column(n), ".*");
    case Node::Column:
        if (n.outer && !allowOuter_) Fail("Unsupported SQL construct '(+)' outside a join condition", n.pos);
        return Column(n);
    case Node::Func:
        return Func(n);
    case Node::Paren:
        return Wrapped("(", Expr(*n.args[0]), ")");
    case Node::List:
        return Wrapped("(", Args(n), ")");
    case Node::SubQuery:
        return Wrapped("(", SelectText(*n.sub), ")");
    case Node::Exists:
        return Wrapped("EXISTS (", SelectText(*n.sub), ")");
    case Node::Unary:
        return Unary(n);
    case Node::IsNull:
        return Wrapped("", Marked(*n.args[0]), n.negated ? " IS NOT NULL" : " IS NULL");
    case Node::Like:
        return Like(n);
    case Node::Between:
        return Between(n);
    case Node::In:
        return In(n);
    case Node::Case:
        return Case(n);
    case Node::Binary:
        return Binary(n);
    }
    return "";
}
#undef PRINT_STEP

} // namespace db::dialect
