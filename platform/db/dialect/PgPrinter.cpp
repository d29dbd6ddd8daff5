// The printer for PostgreSQL, the plant's server: what its text writes its own way. Schemas kept (packages as
// schema.package__routine), bind variables as $N, names folded to lower case as the server folds them, ROWID as
// the row's ctid, DECODE's equality as IS NOT DISTINCT FROM, the casts the server's overloading needs, LIKE, || and
// GREATEST and LEAST over texts and arrays of the dialect's functions in schema torva_ora, and each (+) condition's
// LEFT JOIN placed after the table of the FROM list its conditions reach (a JOIN binds tighter than a comma there).
#include "platform/db/dialect/OraclePrinter.h"
#include "platform/rtl/Unload.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace db::dialect {

namespace {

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

class PgPrinter final : public Printer {
public:
    PgPrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr) : Printer(tokens, types, tr) {}

private:
    // The server folds unquoted names to lower case: a name that must be quoted is quoted in lower case.
    std::string Name(const std::string& s) const override {
        bool plain = !s.empty() && !std::isdigit(static_cast<unsigned char>(s[0]));
        for (unsigned char c : s)
            plain = plain && (std::isalnum(c) || c == '_');
        if (plain && !PostgresReserved(s)) return s;
        return QuoteIdent(rtl::AnsiLowerCase(s));
    }
    // Oracle's unquoted names are its quoted names in upper case, and the server's are its quoted names in lower
    // case: on the server a quoted name without small letters is the name written unquoted, so "PESO" and peso are
    // one column on both.
    std::string QuotedName(const std::string& s) const override {
        if (rtl::AnsiUpperCase(s) == s) return Name(s);
        return QuoteIdent(s);
    }
    // folded to lower case, so that an enclosing query finds it by its unquoted name
    std::string FoldedName(const std::string& s) const override { return rtl::AnsiLowerCase(s); }
    std::string ReturnedName(const std::string& name) const override { return FoldedName(name); }
    std::string UnquotedAlias(const std::string& alias, const std::string&) const override { return Nm(alias); }
    std::string ParamMarker(std::size_t n) const override { return "$" + std::to_string(n); }

    // the server keeps the schemas
    std::string SchemaObject(const std::vector<std::string>& parts, const std::vector<bool>& quoted) const override {
        std::string q;
        for (std::size_t i = 0; i < parts.size(); ++i)
            q += (i ? "." : "") + (quoted[i] ? Qn(parts[i]) : Nm(parts[i]));
        return q;
    }
    // schema.package__routine
    std::string RoutineName(const Node& n, std::string& kept) const override {
        if (n.parts.size() < 2) {
            kept = FlatName(n);
            return Nm(kept);
        }
        std::string name;
        for (std::size_t i = 1; i < n.parts.size(); ++i)
            name += (i > 1 ? "__" : "") + (n.quoted[i] ? n.parts[i] : Lower(n.parts[i]));
        std::string schema = n.quoted[0] ? Qn(n.parts[0]) : Nm(n.parts[0]);
        auto keeps = [](const std::string& s, bool quoted) {
            return quoted && !(rtl::AnsiUpperCase(s) == s) ? s : Lower(s);
        };
        kept = keeps(n.parts[0], n.quoted[0]) + "." + keeps(name, n.quoted.back());
        return schema + "." + (n.quoted.back() ? Qn(name) : Nm(name));
    }
    // the server's planner takes about a second and a hundred megabytes at this bound
    void CompoundQuery(const Select& s) override {
        const double terms = static_cast<double>(s.blocks.size());
        compoundCost_ += terms * terms * static_cast<double>(s.blocks[0].items.size());
        if (compoundCost_ > kMaxServerCompoundCost)
            Fail("Too many terms in compound SELECT for its columns (on the database server the terms squared times "
                 "the columns, over the statement, at most " + std::to_string(kMaxServerCompoundCost) + ")",
                 s.blocks.back().pos);
    }
    // What the server's planner spends on the statement's compound queries: for each, its terms squared times its
    // columns (it grows so, in time and memory), summed over the statement.
    double compoundCost_ = 0;
    // the server's address of a row is its ctid, read as a text as Oracle's ROWID is
    std::optional<std::string> RowAddress() const override { return "ctid::text"; }
    const char* NullSafeEquals() const override { return " IS NOT DISTINCT FROM "; }
    // the type shows only on the database: the server picks ora_num's form for it (a number's is the number itself,
    // inlined, so an index still serves)
    bool ColumnsCompareByType() const override { return false; }
    std::string NumberNull() const override { return "NULL::numeric"; }
    std::string AsText(const Node& n) override { return Wrapped("ora_text(", Expr(n), ")"); }
    // NULL, a literal or a text bind, which the server cannot type on its own, marked as a text
    std::string Marked(const Node& a) override {
        if (a.kind == Node::Null) return "NULL::text";
        if (a.kind == Node::String || typing_.IsTextBind(a)) return Wrapped("", Expr(a), "::text");
        return Expr(a);
    }
    std::string AggregateArg(const Node& a, const std::string& f) override {
        return ServerArg(a, f == "SUM" || f == "AVG" ? 'N' : 'X');
    }

    // An argument as the type Oracle converts it to in its place: 'T' a text, 'N' a number, 'D' a date; 'X' where
    // the function takes several types, as it is (marked where the server cannot type it).
    std::string ServerArg(const Node& a, char kind) {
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

    // The server picks a function's form by the types of its arguments: each argument goes as the type Oracle
    // takes in its place.
    std::string MappedCall(const Node& n, const std::string& f, const MappedFunction& m) override {
        static const auto& kKinds =
            rtl::KeptToUnload<std::map<std::string, const char*>>(std::map<std::string, const char*>{
                {"SUBSTR", "TNN"},   {"LTRIM", "TT"},      {"RTRIM", "TT"},    {"TRIM", "T"},     {"LENGTH", "T"},
                {"UPPER", "T"},      {"LOWER", "T"},       {"INITCAP", "T"},   {"TO_CHAR", "XT"}, {"TO_DATE", "XT"},
                {"TO_NUMBER", "XT"}, {"INSTR", "TTNN"},    {"REPLACE", "TTT"}, {"LPAD", "TNT"},   {"RPAD", "TNT"},
                {"MOD", "NN"},       {"ADD_MONTHS", "DN"}, {"LAST_DAY", "D"},  {"CEIL", "N"},     {"FLOOR", "N"},
                {"SIGN", "N"},       {"ABS", "N"},         {"CHR", "N"},       {"POWER", "NN"},   {"SQRT", "N"},
                {"TO_CLOB", "X"}});
        const char* kinds = "XX";
        if (f == "ROUND" || f == "TRUNC") {
            const Node& x = *n.args[0];
            kinds = typing_.IsDate(x) ? "DT" : typing_.IsNumeric(x) || typing_.IsNumberBind(x) ? "NN" : "XX";
        } else if (auto k = kKinds.find(f); k != kKinds.end()) {
            kinds = k->second;
        }
        std::string r = f == "SIGN" ? "sign((" : f == "TO_CLOB" ? "(" : m.name + "(";
        for (std::size_t i = 0; i < n.args.size(); ++i) {
            if (i) r += ", ";
            r += ServerArg(*n.args[i], kinds[std::min(i, std::strlen(kinds) - 1)]);
            Room(r, n.args[i]->pos);
        }
        return r + (f == "SIGN" ? ")::numeric)" : ")");
    }
    // The others converted to the first argument's type where the statement tells it (a date, a number or a
    // text), all of them in one array, which holds more than a call's 100 arguments.
    std::string Extreme(const Node& n, const std::string& f, const MappedFunction&) override {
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
    // The most bytes the text of a part of || can have, where the statement itself bounds it; -1 where it does not
    // (a column, a bind, a function of them). A mask's byte gives at most 64 bytes of TO_CHAR's text (a day's or a
    // month's name, a spelled number), a character of SUBSTR at most 4.
    long MostBytes(const Node& x) const {
        switch (x.kind) {
        case Node::Null:
            return 0;
        case Node::String:
            return static_cast<long>(x.text.size());
        case Node::Number: // written in digits, without an exponent: its text is no longer (its comma for its point)
            return x.text.find_first_not_of("0123456789.") == std::string::npos ? static_cast<long>(x.text.size()) + 1
                                                                                : -1;
        case Node::Paren:
            return x.args.size() == 1 ? MostBytes(*x.args[0]) : -1;
        case Node::Func: {
            const std::string f = x.parts.size() == 1 ? Upper(x.parts[0]) : "";
            if (f == "TO_CHAR" && x.args.size() == 2 && x.args[1]->kind == Node::String)
                return 64 * static_cast<long>(x.args[1]->text.size());
            const Node* len = x.args.size() == 3 ? x.args[2].get() : nullptr;
            if (f == "SUBSTR" && len && len->kind == Node::Number && !len->text.empty() && len->text.size() < 5 &&
                len->text.find_first_not_of("0123456789") == std::string::npos)
                return 4 * (std::stol(len->text) + 1);
            return -1;
        }
        default:
            return -1;
        }
    }
    // the server matches text only: a number or a date is matched by its text in the session, as Oracle does
    std::string LikeSubject(const Node& x) override {
        return !typing_.IsText(x) ? Wrapped("ora_text(", Expr(x), ")") : Expr(x);
    }
    // the function takes texts: each part as Oracle writes it as text
    std::string ConcatPart(const Node& part) override { return Wrapped("ora_text(", Expr(part), ")"); }
    // The parts go in one array, which has no count of arguments to keep to, to the function that stops the text at
    // 4,000 bytes (a call of a few microseconds). Parts whose length the statement bounds below that (literals,
    // TO_CHAR with a written mask, SUBSTR with a written length) are joined by the server's concat, which skips NULL
    // parts as Oracle does, with no call.
    std::string Concatenation(std::vector<std::string>& parts, const Node& n) override {
        long most = 0;
        for (std::size_t i = 0; i < n.args.size() && most >= 0; ++i) {
            const long b = MostBytes(*n.args[i]);
            most = b < 0 ? -1 : most + b;
        }
        if (most >= 0 && most <= 4000 && parts.size() <= 100) { // (concat takes at most 100 arguments)
            std::string r = "nullif(concat(";
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (i) r += ", ";
                r += parts[i];
                Room(r, n.pos);
            }
            return r + "), '')";
        }
        std::string r = "ora_concat(VARIADIC ARRAY[";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) r += ", ";
            r += parts[i];
            Room(r, n.pos);
        }
        return r + "])";
    }

    // A JOIN binds tighter than a comma there: an outer-joined table goes after the one table of the list its
    // conditions reach (through the outer-joined tables they name); one that reaches several joins the whole list,
    // written as CROSS JOINs.
    // the server picks ora_text_as's form by the column's type, and inlines it: an index on the column still serves
    std::string TextAgainstColumn(const Node& column, const Node& text) override {
        return "ora_text_as(" + Expr(column) + ", " + Expr(text) + ")";
    }
    // the server matches the column's type with the others' (a text literal typed as a text, not left for the
    // column's type to read), and its refusal is ORA-00932 (PgConnection)
    std::string KindChecked(const std::string& value, const Node&, char, bool, const Node*) override { return value; }
    std::string OfKnownKind(const Node& n) override {
        return n.kind == Node::String ? Expr(n) + "::text" : Expr(n);
    }
    void OuterJoinedFrom(std::string& r, OuterJoins& joins) override {
        std::map<std::string, std::size_t> anchor; // outer-joined table -> index of its table in the list
        bool single = true;
        for (FromItem* fi : joins.outer) {
            std::size_t a = joins.inner.size() - 1; // a condition on constants only: any table will do
            bool seen = false;
            for (auto& d : joins.deps[ItemKey(*fi)]) {
                std::size_t to = joins.inner.size();
                auto o = anchor.find(d);
                if (o != anchor.end()) {
                    to = o->second;
                } else {
                    for (std::size_t i = 0; i < joins.inner.size(); ++i)
                        if (ItemKey(*joins.inner[i]) == d) to = i;
                }
                if (to == joins.inner.size()) continue;
                single = single && (!seen || to == a);
                a = to;
                seen = true;
            }
            anchor[ItemKey(*fi)] = a;
        }
        for (std::size_t i = 0; i < joins.inner.size(); ++i) {
            r += (i ? (single ? ", " : " CROSS JOIN ") : "") + FromItemText(*joins.inner[i]);
            if (single)
                for (FromItem* fi : joins.outer)
                    if (anchor[ItemKey(*fi)] == i) LeftJoin(r, fi, joins);
        }
        if (!single)
            for (FromItem* fi : joins.outer)
                LeftJoin(r, fi, joins);
    }
};

} // namespace

std::unique_ptr<Printer> MakePgPrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr) {
    return std::make_unique<PgPrinter>(tokens, types, tr);
}

} // namespace db::dialect
