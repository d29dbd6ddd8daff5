// The printer of the Oracle dialect, its queries: the blocks of a SELECT (select list, FROM with the joins (+)
// conditions make, WHERE, GROUP BY, HAVING), compounds and ORDER BY, the names and types of the result columns,
// and the target table of DELETE and UPDATE (expressions: OraclePrinter.cpp).
#include "platform/db/dialect/OraclePrinter.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <map>

namespace db::dialect {

std::string Printer::OrderList(const std::vector<Node::Order>& list) {
    std::string r;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) r += ", ";
        r += Expr(*list[i].expr);
        r += list[i].desc ? " DESC" : "";
        int nulls = list[i].nulls ? list[i].nulls : (list[i].desc ? 1 : 2);
        r += nulls == 1 ? " NULLS FIRST" : " NULLS LAST";
        Room(r, list[i].expr->pos);
    }
    return r;
}

std::string Printer::FromItemText(const FromItem& fi) {
    std::string r;
    if (fi.sub) {
        r = "(" + SelectText(*fi.sub) + ")";
    } else {
        std::string u = fi.parts.size() == 1 && !fi.quoted[0] ? Upper(fi.parts[0]) : "";
        if (u == "DUAL") {
            r = "(SELECT 'X' AS DUMMY)";
        } else {
            r = Flatten(fi.parts, fi.quoted);
            ++tr_.tables;
        }
    }
    if (!fi.alias.empty())
        r += " " + (fi.aliasQuoted ? Qn(fi.alias) : Nm(fi.alias));
    else if (fi.sub || fi.parts.size() > 1 || Upper(fi.parts[0]) == "DUAL")
        r += " " + (fi.sub ? std::string("SUBQ") + std::to_string(++anon_)
                           : (fi.quoted.back() ? Qn(fi.parts.back()) : Nm(fi.parts.back())));
    return r;
}

// A select item's type as the statement tells it (see Translation::expressionTypes).
char Printer::ExpressionType(const Node& n) const {
    if (typing_.IsDate(n)) return 'D';
    if (typing_.IsText(n) || typing_.IsNumeric(n) || n.kind == Node::Null || n.kind == Node::User) return 'V';
    if (n.kind == Node::Paren) return ExpressionType(*n.args[0]);
    if (n.kind == Node::Func) {
        if (n.parts.size() != 1) return '?'; // a routine of the host's packages
        std::string f = Upper(n.parts[0]);
        // results that follow an argument's type: an aggregate of a column, the choices of NVL and the like
        if (f == "MIN" || f == "MAX" || f == "NVL" || f == "NVL2" || f == "COALESCE" || f == "DECODE" ||
            f == "GREATEST" || f == "LEAST" || f == "NULLIF" || f == "LAG" || f == "LEAD" || f == "FIRST_VALUE" ||
            f == "LAST_VALUE" || f == "TRUNC" || f == "ROUND" || f == "TO_CLOB")
            return '?';
        return 'V';
    }
    if (n.kind == Node::Case || n.kind == Node::SubQuery || n.kind == Node::Bind || n.kind == Node::Column) return '?';
    if (n.kind == Node::Binary && (n.text == "+" || n.text == "-")) return '?'; // a column's date plus days
    return 'V';
}

// The type of an expression of type '?' where the statement tells it further down, or the table column whose type
// it takes: the first argument of an aggregate or of NVL and the like, the first result of DECODE or CASE, the date
// of date arithmetic; a column of a table of the block.
char Printer::TypeSource(const Node& n, const Block& b, std::string& table, std::string& column) const {
    const Node* e = &n;
    for (int guard = 0; guard < kMaxHeight; ++guard) {
        char t = ExpressionType(*e);
        if (t != '?' || e->kind == Node::Column) return t == '?' ? ColumnSource(*e, b, table, column) : t;
        // the operands that give the result its type, in Oracle's order; a NULL gives none
        std::vector<const Node*> from;
        if (e->kind == Node::Binary) { // date + days, date - days, days + date
            if (e->args.size() != 2) return '?';
            if (typing_.IsNumeric(*e->args[1]))
                from.push_back(e->args[0].get());
            else if (e->text == "+" && typing_.IsNumeric(*e->args[0]))
                from.push_back(e->args[1].get());
        } else if (e->kind == Node::Func && e->parts.size() == 1) {
            std::string f = Upper(e->parts[0]);
            std::size_t first = f == "NVL2" ? 1 : f == "DECODE" ? 2 : 0, step = f == "DECODE" ? 2 : 1;
            for (std::size_t i = first; i < e->args.size(); i += step)
                from.push_back(e->args[i].get());
            if (f == "DECODE" && e->args.size() % 2 == 0) from.push_back(e->args.back().get());
        } else if (e->kind == Node::Case) {
            for (std::size_t i = 1; i < e->args.size(); i += 2)
                from.push_back(e->args[i].get());
            if (e->elseExpr) from.push_back(e->elseExpr.get());
        } else if (e->kind == Node::Paren) {
            from.push_back(e->args[0].get());
        }
        auto given = std::find_if(from.begin(), from.end(), [](const Node* x) { return x->kind != Node::Null; });
        if (given == from.end() || (*given)->kind == Node::Star) return '?';
        e = *given;
    }
    return '?';
}

char Printer::ColumnSource(const Node& e, const Block& b, std::string& table, std::string& column) const {
    if (e.parts.size() > 2) return '?';
    const FromItem* source = nullptr;
    if (e.parts.size() == 2) {
        std::string q = Key(e.parts[0], e.quoted[0]);
        for (auto& fi : b.from)
            if (ItemKey(fi) == q) source = &fi;
    } else if (b.from.size() == 1) {
        source = &b.from[0];
    }
    if (!source || source->sub) return '?';
    for (std::size_t i = 0; i < source->parts.size(); ++i) {
        if (i) table += "__";
        table += source->quoted[i] ? source->parts[i] : Lower(source->parts[i]);
    }
    column = e.quoted.back() ? e.parts.back() : Lower(e.parts.back());
    return '?';
}

void Printer::LeftJoin(std::string& r, FromItem* fi, OuterJoins& joins) {
    r += " LEFT JOIN " + FromItemText(*fi) + " ON ";
    allowOuter_ = true;
    auto& cs = joins.on[ItemKey(*fi)];
    for (std::size_t i = 0; i < cs.size(); ++i)
        r += (i ? " AND " : "") + std::string(cs.size() > 1 ? "(" : "") + Expr(*cs[i]) + (cs.size() > 1 ? ")" : "");
    allowOuter_ = false;
    Room(r, fi->pos);
}

std::string Printer::BlockText(Block& b, bool resultBlock) {
    Scope scope = BlockScope(b);
    scopes_.push_back(scope);
    OuterJoins joins = PlanOuterJoins(b, scope, sql_);

    std::string r = "SELECT ";
    if (b.distinct) r += "DISTINCT ";
    for (std::size_t i = 0; i < b.items.size(); ++i) {
        auto& it = b.items[i];
        if (i) r += ", ";
        r += Expr(*it.expr);
        std::string name;
        if (!it.alias.empty()) {
            if (it.aliasQuoted && Qn(it.alias) == QuoteIdent(it.alias)) {
                name = it.alias;
                tr_.quotedAliases.push_back(it.alias);
            } else {
                // comes back folded, and the engine upper-cases it as Oracle does an unquoted alias; on the
                // server folded to lower case, so that an enclosing query finds it by its unquoted name
                name = FoldedName(it.alias);
            }
            r += " AS " + (it.aliasQuoted ? Qn(it.alias) : UnquotedAlias(it.alias, name));
        } else if (IsRowId(*it.expr) && RowAddress()) {
            r += " AS rowid";
        } else if (it.expr->kind != Node::Column && it.expr->kind != Node::Star) {
            name = ExprName(it);
            r += " AS " + Qn(name);
            name = ReturnedName(name);
        }
        if (resultBlock && it.expr->kind != Node::Column && it.expr->kind != Node::Star) {
            Translation::ExpressionType t{name, ExpressionType(*it.expr), "", ""};
            if (t.type == '?') t.type = TypeSource(*it.expr, b, t.table, t.column);
            tr_.expressionTypes.push_back(std::move(t));
        }
        Room(r, it.expr->pos);
    }
    r += " FROM ";
    if (joins.empty()) {
        for (std::size_t i = 0; i < b.from.size(); ++i) {
            auto& fi = b.from[i];
            if (i) r += fi.join.empty() ? ", " : " " + fi.join + " ";
            r += FromItemText(fi);
            if (fi.on) r += " ON " + Expr(*fi.on);
            Room(r, fi.pos);
        }
    } else {
        if (joins.circular) Fail("ORA-01416: two tables cannot be outer-joined to each other", b.pos);
        OuterJoinedFrom(r, joins);
    }
    if (joins.empty() && b.where) {
        r += " WHERE " + Expr(*b.where);
    } else if (!joins.rest.empty()) {
        r += " WHERE ";
        for (std::size_t i = 0; i < joins.rest.size(); ++i)
            r += (i ? " AND " : "") + std::string("(") + Expr(*joins.rest[i]) + ")";
    }
    if (!b.groupBy.empty()) {
        r += " GROUP BY ";
        for (std::size_t i = 0; i < b.groupBy.size(); ++i)
            r += (i ? ", " : "") + Expr(*b.groupBy[i]);
    }
    if (b.having) r += " HAVING " + Expr(*b.having);
    Room(r, b.pos);
    scopes_.pop_back();
    return r;
}

// Oracle names an unaliased expression after its text, upper-cased, without blanks.
std::string Printer::ExprName(const SelItem& it) {
    std::string name;
    for (std::size_t i = it.from; i < it.to; ++i) {
        const Token& t = tokens_.At(i);
        if (t.kind == Tk::End) break;
        name += sql_.substr(t.pos, t.endPos - t.pos);
    }
    name = Upper(name);
    if (name.size() > 30) {
        // 30 bytes at most, and never part of a character
        std::size_t cut = 30;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

std::string Printer::SelectText(Select& s) {
    std::string r;
    bool outermost = selects_++ == 0;
    if (s.blocks.size() > 1) CompoundQuery(s);
    for (std::size_t i = 0; i < s.blocks.size(); ++i) {
        if (i) r += " " + s.setOps[i - 1] + " ";
        r += BlockText(s.blocks[i], outermost && i == 0);
        Room(r, s.blocks[i].pos);
    }
    if (!s.orderBy.empty()) {
        // ORDER BY sees the first block's sources (for plain queries)
        if (s.blocks.size() == 1) {
            scopes_.push_back(BlockScope(s.blocks[0]));
            r += " ORDER BY " + OrderList(s.orderBy);
            // Rows the ORDER BY leaves tied come in the order of their groups, as the embedded file's grouping
            // gives them (empty values first): the same pages on every back end, whatever plan the server picks.
            // (DISTINCT would refuse sort keys outside its select list.)
            if (!s.blocks[0].distinct)
                for (auto& g : s.blocks[0].groupBy)
                    r += ", " + Expr(*g) + " NULLS FIRST";
            scopes_.pop_back();
        } else {
            r += " ORDER BY " + OrderList(s.orderBy);
        }
    }
    return r;
}

std::string Printer::TableTarget(const FromItem& fi) {
    std::string r = Flatten(fi.parts, fi.quoted);
    if (!fi.alias.empty())
        r += " AS " + (fi.aliasQuoted ? Qn(fi.alias) : Nm(fi.alias));
    else if (fi.parts.size() > 1)
        r += " AS " + (fi.quoted.back() ? Qn(fi.parts.back()) : Nm(fi.parts.back()));
    return r;
}

void Printer::PushTarget(const FromItem& fi) {
    Scope sc;
    sc.names[ItemKey(fi)] = false;
    sc.tables[ItemKey(fi)] = TableName(fi);
    scopes_.push_back(sc);
}

void Printer::PopTarget() {
    scopes_.pop_back();
}

} // namespace db::dialect
