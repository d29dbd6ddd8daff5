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

} // namespace

std::string QuoteIdent(const std::string& s) {
    return Quote(s, '"');
}

std::string QuoteString(const std::string& s) {
    return Quote(s, '\'');
}

std::unique_ptr<Printer> MakePrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr,
                                     SqlTarget target) {
    return target == SqlTarget::Postgres ? MakePgPrinter(tokens, types, tr) : MakeSqlitePrinter(tokens, types, tr);
}

Printer::Printer(const TokenStream& tokens, const PrinterTypes& types, Translation& tr)
    : tokens_(tokens), sql_(tokens.Text()), tr_(tr), typing_(types) {}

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
    return ParamMarker(it->second);
}

std::string Printer::Flatten(const std::vector<std::string>& parts, const std::vector<bool>& quoted) const {
    if (parts.size() == 1) return quoted[0] ? Qn(parts[0]) : Nm(parts[0]);
    return SchemaObject(parts, quoted);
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
    if (n.kind == Node::String || typing_.IsTextBind(n)) return Wrapped("ora_session_date(", Expr(n), ")");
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

// A text (a literal or a bind) against a column whose type only the database knows: Oracle converts the text to
// the column's type, a date in the session's format. Gives "" where that does not apply.
std::string Printer::AgainstColumn(const Node& column, const Node& text) {
    if (column.kind != Node::Column || IsRowId(column)) return "";
    if (text.kind == Node::String && DateShaped(text.text)) return "ora_text_as(" + Expr(column) + ", " + Expr(text) + ")";
    if (text.kind != Node::String && !typing_.IsTextBind(text)) return "";
    return TextAgainstColumn(column, text);
}

// The table and column a column of a table in scope names (its table as the back end's name of it); false for a
// column of an inline view or one the statement does not place.
bool Printer::ColumnTable(const Node& n, std::string& table, std::string& column) const {
    if (n.kind != Node::Column || n.parts.empty() || n.parts.size() > 2 || scopes_.empty()) return false;
    const Scope* scope = nullptr;
    std::string k;
    if (n.parts.size() == 2) {
        k = Key(n.parts[0], n.quoted[0]);
        for (auto it = scopes_.rbegin(); it != scopes_.rend() && !scope; ++it)
            if (it->names.count(k)) scope = &*it;
    } else if (scopes_.back().names.size() == 1) {
        scope = &scopes_.back();
        k = scope->names.begin()->first;
    }
    if (!scope) return false;
    auto t = scope->tables.find(k);
    if (t == scope->tables.end()) return false; // an inline view
    table = t->second;
    column = n.quoted.back() ? n.parts.back() : Lower(n.parts.back());
    return true;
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
    std::string kept;
    std::string name = RoutineName(n, kept);
    tr_.routines.push_back({std::move(kept), "ORA-00904: " + shown + ": invalid identifier at " + Where(sql_, n.pos)});
    return name + "(" + Args(n) + ")";
}

// A routine's parts joined by "__", as written (quoted) or in lower case.
std::string Printer::FlatName(const Node& n) const {
    std::string name;
    for (std::size_t i = 0; i < n.parts.size(); ++i) {
        if (i) name += "__";
        name += n.quoted[i] ? n.parts[i] : Lower(n.parts[i]);
    }
    return name;
}

std::string Printer::CallMapped(const MappedFunction& m, const Node& n) {
    return m.name + ("(" + Args(n)) + ")";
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
        if (n.kind == Node::Null) return NumberNull();
    }
    if (as == Compared::Texts && typing_.IsNumeric(n)) return Wrapped("ora_to_char(", Expr(n), ")");
    if (as == Compared::BoundNumber) {
        if (typing_.IsText(n)) return Wrapped("ora_num(", Expr(n), ")");
        if (n.kind == Node::Bind || n.kind == Node::Null || typing_.IsNumeric(n)) return Expr(n);
        // The type shows only on the database: the server picks ora_num's form for it (a number's is the number
        // itself, inlined, so an index still serves). SQLite compares a table's column by the column's type.
        if (!ColumnsCompareByType() || !TableColumn(n)) return Wrapped("ora_num(", Expr(n), ")");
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
            r += NullSafeEquals();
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

PRINT_STEP Printer::Analytic(const Node& n, const std::string& f) {
    std::string r = Lower(f) + "(" + (n.distinct ? "DISTINCT " : "");
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        if (i) r += ", ";
        const Node& a = *n.args[i];
        if (a.kind == Node::Star)
            r += "*";
        else if (i == 0)
            r += AggregateArg(a, f);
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
    if (as == 'T') return AsText(n);
    if (as == 'N') return Wrapped("ora_num(", Expr(n), ")");
    return DateOperand(n);
}

// COALESCE and NULLIF take arguments of one kind only: a number, a text and a date among them is Oracle's
// ORA-00932 (NVL, DECODE and NVL2 convert instead). NULL and arguments whose type only the database knows pass.
void Printer::SameKinds(const Node& n) const {
    auto name = [](char k) { return k == 'N' ? "NUMBER" : k == 'D' ? "DATE" : "CHAR"; };
    char expected = 0;
    for (auto& a : n.args) {
        char k = a->kind == Node::Null ? 0 : ChoiceType(*a);
        if (!k) continue;
        if (!expected)
            expected = k;
        else if (k != expected)
            Fail(std::string("ORA-00932: inconsistent datatypes: expected ") + name(expected) + " got " + name(k), a->pos);
    }
}

// The arguments of COALESCE or NULLIF, of one kind (SameKinds). A column whose type only the database knows is
// checked against the others there (KindChecked); else each after the first is converted to the first one's type.
std::string Printer::OneKind(const Node& n) {
    SameKinds(n);
    char known = 0;
    std::size_t knownAt = 0;
    bool unknownColumn = false;
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        const Node& a = *n.args[i];
        char k = a.kind == Node::Null ? 0 : ChoiceType(a);
        if (k && !known) {
            known = k;
            knownAt = i;
        }
        if (!k && a.kind == Node::Column && !IsRowId(a)) unknownColumn = true;
    }
    if (!unknownColumn) return Choices(n);
    std::vector<std::string> printed;
    const Node* firstColumn = nullptr;
    for (std::size_t i = 0; i < n.args.size(); ++i) {
        const Node& a = *n.args[i];
        const bool column = a.kind == Node::Column && !IsRowId(a) && ChoiceType(a) == 0;
        printed.push_back(column ? Expr(a) : OfKnownKind(a));
        // the first argument is always read: the checks go with it
        if (column) printed[0] = KindChecked(printed[0], a, known, known && knownAt < i, firstColumn);
        if (column && !firstColumn) firstColumn = &a;
        Room(printed[0], a.pos);
        Room(printed.back(), a.pos);
    }
    std::string r;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (i) r += ", ";
        r += printed[i];
        Room(r, n.pos);
    }
    return r;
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
        if (f == "COALESCE") return "coalesce(" + OneKind(n) + ")";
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
    // a text of the statement is read in the session's date format only, as where it meets a date
    if (f == "TO_DATE" && argc == 1 && !n.distinct && !n.over &&
        (n.args[0]->kind == Node::String || typing_.IsTextBind(*n.args[0])))
        return Wrapped("ora_session_date(", Expr(*n.args[0]), ")");
    if (const MappedFunction* m = FindMapped(f)) {
        if (argc < m->minArgs || argc > m->maxArgs) WrongArgs(f, n.pos);
        if (n.distinct || n.over) Fail("SQL syntax error near '" + n.parts[0] + "'", n.pos);
        if (f == "GREATEST" || f == "LEAST") return Extreme(n, f, *m);
        if (f == "NULLIF") return "nullif(" + OneKind(n) + ")";
        return MappedCall(n, f, *m);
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
        if (i + 1 == n.parts.size() && IsRowId(n))
            if (auto address = RowAddress()) return r + *address;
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
    std::string r = LikeSubject(*n.args[0]);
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
        std::string text = concat ? ConcatPart(part) : Expr(part);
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
    return Concatenation(parts, n);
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
