// The printer for SQLite, the embedded file: what its text writes its own way. Schema names flattened to one name
// per object (TORVA_VEN.PEDIDO is torva_ven__pedido), bind variables as ?N, names quoted where SQLite reserves
// them, DECODE's equality as IS, dates and columns as the session's text where LIKE matches them, GREATEST and
// LEAST of dates as SQLite's max and min of their ISO texts, a run of || as calls of at most SQLite's count of
// arguments, and (+) conditions as LEFT JOINs after the FROM list.
#include "platform/db/dialect/OraclePrinter.h"
#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace db::dialect {

namespace {

class SqlitePrinter final : public Printer {
public:
    SqlitePrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr) : Printer(tokens, types, tr) {}

private:
    // An unquoted name as SQLite reads it: bare when it is a plain word that SQLite does not reserve (TO, KEY, IF
    // and others are names in Oracle), else quoted; SQLite matches quoted names without regard to case as well.
    std::string Name(const std::string& s) const override {
        bool plain = !s.empty() && !std::isdigit(static_cast<unsigned char>(s[0]));
        for (unsigned char c : s)
            plain = plain && (std::isalnum(c) || c == '_');
        if (plain && sqlite3_keyword_check(s.data(), static_cast<int>(s.size()))) plain = false;
        return plain ? s : QuoteIdent(s);
    }
    std::string QuotedName(const std::string& s) const override { return QuoteIdent(s); }
    // comes back as written, and the engine upper-cases it as Oracle does an unquoted alias
    std::string FoldedName(const std::string& s) const override { return rtl::AnsiUpperCase(s); }
    std::string ReturnedName(const std::string& name) const override { return name; }
    std::string UnquotedAlias(const std::string&, const std::string& name) const override { return QuoteIdent(name); }
    std::string ParamMarker(std::size_t n) const override { return "?" + std::to_string(n); }

    std::string SchemaObject(const std::vector<std::string>& parts, const std::vector<bool>& quoted) const override {
        std::string r;
        bool anyQuoted = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) r += "__";
            r += quoted[i] ? parts[i] : Lower(parts[i]);
            anyQuoted = anyQuoted || quoted[i];
        }
        return anyQuoted ? QuoteIdent(r) : Nm(r);
    }
    std::string RoutineName(const Node& n, std::string& kept) const override {
        kept = FlatName(n);
        return Nm(kept);
    }
    void CompoundQuery(const Select&) override {}
    std::optional<std::string> RowAddress() const override { return std::nullopt; } // SQLite's own rowid
    const char* NullSafeEquals() const override { return " IS "; }
    // SQLite compares a table's column by the column's type
    bool ColumnsCompareByType() const override { return true; }
    std::string NumberNull() const override { return "NULL"; }
    std::string AsText(const Node& n) override { return Wrapped("ora_to_char(", Expr(n), ")"); }
    // SQLite's values carry their types
    std::string Marked(const Node& a) override { return Expr(a); }
    std::string AggregateArg(const Node& a, const std::string& f) override {
        return f == "SUM" || f == "AVG" ? Operand(a, Compared::Numbers) : Expr(a);
    }

    std::string MappedCall(const Node& n, const std::string& f, const MappedFunction& m) override {
        // SQLite's own read a text's leading digits only: the dialect's number, or Oracle's error
        if (f == "SIGN" || f == "ABS") return m.name + "(" + Operand(*n.args[0], Compared::Numbers) + ")";
        return CallMapped(m, n);
    }
    // GREATEST and LEAST compare as the type of their first argument; dates (ISO texts) compare as texts
    std::string Extreme(const Node& n, const std::string& f, const MappedFunction&) override {
        if (!typing_.IsDate(*n.args[0])) return (f == "GREATEST" ? "ora_greatest(" : "ora_least(") + Args(n) + ")";
        std::string r = f == "GREATEST" ? "max(" : "min(";
        for (std::size_t i = 0; i < n.args.size(); ++i) {
            if (i) r += ", ";
            r += DateOperand(*n.args[i]);
            Room(r, n.args[i]->pos);
        }
        return r + ")";
    }
    // a date or a column is matched by its text in the session, as Oracle does
    std::string LikeSubject(const Node& x) override {
        return typing_.IsDate(x) || x.kind == Node::Column ? Wrapped("ora_to_char(", Expr(x), ")") : Expr(x);
    }
    std::string ConcatPart(const Node& part) override {
        return typing_.IsDate(part) ? Wrapped("ora_to_char(", Expr(part), ")") : Expr(part);
    }
    // a call takes at most SQLite's count of arguments: a longer run is joined in groups, and the groups joined
    std::string Concatenation(std::vector<std::string>& parts, const Node& n) override {
        const std::string sep = ", ";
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
        std::string r = "ora_concat(";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) r += sep;
            r += parts[i];
            Room(r, n.pos);
        }
        return r + ")";
    }

    // by the column's declared type, read once for the statement, where the column is a table's; else by the value
    // the column holds, row by row
    std::string TextAgainstColumn(const Node& column, const Node& text) override {
        std::string table, name;
        if (ColumnTable(column, table, name))
            return "ora_text_for(" + QuoteString(table) + ", " + QuoteString(name) + ", " + Expr(text) + ")";
        return "ora_text_as(" + Expr(column) + ", " + Expr(text) + ")";
    }
    // by the column's declared type (and the first column's, where no other argument's kind is known), read once
    // for the statement
    std::string KindChecked(const std::string& value, const Node& column, char known, bool knownFirst,
                            const Node* first) override {
        std::string table, name, firstTable, firstName;
        if (!ColumnTable(column, table, name)) return value;
        std::string r = "ora_kind(" + value + ", " + QuoteString(table) + ", " + QuoteString(name) + ", ";
        if (known) return r + QuoteString(std::string(1, knownFirst ? known : static_cast<char>(known + 32))) + ")";
        if (first && first != &column && ColumnTable(*first, firstTable, firstName))
            return r + QuoteString(firstTable) + ", " + QuoteString(firstName) + ")";
        return value;
    }
    void OuterJoinedFrom(std::string& r, OuterJoins& joins) override {
        for (std::size_t i = 0; i < joins.inner.size(); ++i)
            r += (i ? ", " : "") + FromItemText(*joins.inner[i]);
        for (FromItem* fi : joins.outer)
            LeftJoin(r, fi, joins);
    }
};

} // namespace

std::unique_ptr<Printer> MakeSqlitePrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr) {
    return std::make_unique<SqlitePrinter>(tokens, types, tr);
}

} // namespace db::dialect
