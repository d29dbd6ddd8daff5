/*
 * Answers the questions the SQL printers ask about a parsed tree, without changing the SQL itself.
 * Function names are looked up in fixed tables by upper-cased name. Typing works out dates and
 * numbers bottom-up from literals, bind types and function names, and the date and number answers
 * are cached on the nodes. BlockScope maps the names of a FROM clause, and PlanOuterJoins uses
 * such a map to split WHERE into conjuncts, attach the (+) ones to their tables and sort those
 * tables by dependency.
 */
#include "platform/db/dialect/OracleRewrites.h"

#include <algorithm>
#include <set>

namespace db::dialect {

// ---- functions

namespace {

// GREATEST and LEAST need two arguments at least: in SQLite max and min with a single argument are
// aggregates, not scalar functions. TO_CLOB is the one entry with an empty name.
const std::map<std::string, MappedFunction> kMappedFunctions = {
    {"SUBSTR", {"ora_substr", 2, 3}},
    {"LTRIM", {"ora_ltrim", 1, 2}},
    {"RTRIM", {"ora_rtrim", 1, 2}},
    {"TRIM", {"ora_trim", 1, 1}},
    {"LENGTH", {"ora_length", 1, 1}},
    {"UPPER", {"ora_upper", 1, 1}},
    {"LOWER", {"ora_lower", 1, 1}},
    {"INITCAP", {"ora_initcap", 1, 1}},
    {"TO_CHAR", {"ora_to_char", 1, 2}},
    {"TO_DATE", {"ora_to_date", 1, 2}},
    {"TO_NUMBER", {"ora_to_number", 1, 2}},
    {"TRUNC", {"ora_trunc", 1, 2}},
    {"ROUND", {"ora_round", 1, 2}},
    {"INSTR", {"ora_instr", 2, 4}},
    {"REPLACE", {"ora_replace", 2, 3}},
    {"LPAD", {"ora_lpad", 2, 3}},
    {"RPAD", {"ora_rpad", 2, 3}},
    {"MOD", {"ora_mod", 2, 2}},
    {"ADD_MONTHS", {"ora_add_months", 2, 2}},
    {"LAST_DAY", {"ora_last_day", 1, 1}},
    {"CEIL", {"ora_ceil", 1, 1}},
    {"FLOOR", {"ora_floor", 1, 1}},
    {"SIGN", {"sign", 1, 1}},
    {"ABS", {"abs", 1, 1}},
    {"GREATEST", {"max", 2, 255}},
    {"LEAST", {"min", 2, 255}},
    {"CHR", {"ora_chr", 1, 1}},
    {"COALESCE", {"coalesce", 2, 255}},
    {"NULLIF", {"nullif", 2, 2}},
    {"POWER", {"ora_power", 2, 2}},
    {"SQRT", {"ora_sqrt", 1, 1}},
    {"TO_CLOB", {"", 1, 1}},
};

const std::set<std::string> kAggregates = {"COUNT",      "SUM",  "MIN",        "MAX",  "AVG",         "ROW_NUMBER",
                                           "RANK",       "LAG",  "DENSE_RANK", "LEAD", "FIRST_VALUE", "LAST_VALUE"};

// Functions the printer writes out in SQL of their own.
const std::set<std::string> kRewrittenFunctions = {"DECODE", "NVL", "NVL2"};

// A name belongs here only if its result is a number whatever its arguments are. MIN and MAX are
// left out because they take the type of their argument, and TRUNC because it can give a date.
const std::set<std::string> kNumericFunctions = {"COUNT", "SUM",   "AVG",        "LENGTH", "INSTR",      "TO_NUMBER",
                                                 "MOD",   "ABS",   "SIGN",       "CEIL",   "FLOOR",      "ROW_NUMBER",
                                                 "RANK",  "POWER", "DENSE_RANK", "SQRT"};

} // namespace

const MappedFunction* FindMapped(const std::string& upperName) {
    auto m = kMappedFunctions.find(upperName);
    return m == kMappedFunctions.end() ? nullptr : &m->second;
}

bool IsAggregate(const std::string& upperName) {
    return kAggregates.count(upperName) > 0;
}

bool IsNumericFunction(const std::string& upperName) {
    return kNumericFunctions.count(upperName) > 0;
}

void CheckFunctionName(const Node& call, const std::string& sql) {
    std::string u = Upper(call.parts[0]);
    if (kMappedFunctions.count(u) || kAggregates.count(u) || kRewrittenFunctions.count(u)) return;
    UnknownName(call, sql);
}

void UnknownName(const Node& call, const std::string& sql) {
    // Shows the name as Oracle resolves it: foo is reported as "FOO", while a quoted name keeps
    // its case.
    std::string shown = call.quoted[0] ? call.parts[0] : Upper(call.parts[0]);
    throw EDatabaseError("ORA-00904: \"" + shown + "\": invalid identifier at " + Where(sql, call.pos));
}

bool AddsLevel(const Node& call) {
    // A call with a schema is written as a call, and so is a name without a mapping such as
    // DECODE; only a mapping to the empty name adds nothing.
    if (call.parts.size() != 1) return true;
    const MappedFunction* m = FindMapped(Upper(call.parts[0]));
    return !m || !m->name.empty();
}

// ---- dates and numbers

Typing::Typing(const std::vector<std::pair<std::string, TFieldType>>& paramTypes) {
    // Keys are upper-cased here, but the lookups use the text of the bind node as it stands, so
    // that text must already be in upper case. If a name comes twice, its last type wins.
    for (auto& [name, type] : paramTypes)
        types_[Upper(name)] = type;
}

bool Typing::IsDate(const Node& n) const {
    // A negative value means not asked yet. The answer stays on the node, so it holds only for the
    // parameter types of the Typing that asked first.
    if (n.date < 0) n.date = DateKind(n) ? 1 : 0;
    return n.date == 1;
}

bool Typing::IsNumber(const Node& n) const {
    if (n.number < 0) n.number = NumberKind(n) ? 1 : 0;
    return n.number == 1;
}

bool Typing::IsNumberBind(const Node& n) const {
    if (n.kind != Node::Bind) return false;
    auto it = types_.find(n.text);
    return it != types_.end() && (it->second == ftFloat || it->second == ftInteger);
}

bool Typing::IsTextBind(const Node& n) const {
    if (n.kind != Node::Bind) return false;
    auto it = types_.find(n.text);
    return it != types_.end() && it->second == ftString;
}

bool Typing::DateKind(const Node& n) const {
    switch (n.kind) {
    case Node::Bind: {
        auto it = types_.find(n.text);
        return it != types_.end() && it->second == ftDateTime;
    }
    case Node::SysDate:
    case Node::DateLit:
        return true;
    case Node::Paren:
        return IsDate(*n.args[0]);
    case Node::Func: {
        if (n.parts.size() != 1) return false;
        std::string f = Upper(n.parts[0]);
        if (f == "TO_DATE" || f == "ADD_MONTHS" || f == "LAST_DAY") return true;
        // TRUNC works on dates and numbers alike, so its first argument decides: TRUNC(SYSDATE) is
        // a date, TRUNC(3.7) is not.
        if (f == "TRUNC" && !n.args.empty()) return IsDate(*n.args[0]);
        if ((f == "NVL" || f == "GREATEST" || f == "LEAST") && !n.args.empty()) return IsDate(*n.args[0]);
        return false;
    }
    case Node::Binary:
        if (n.text == "+") return IsDate(*n.args[0]) || IsDate(*n.args[1]);
        // A date less a number is a date, but a date less a date is a number of days: SYSDATE - 1
        // gives true, SYSDATE - TO_DATE(...) gives false.
        if (n.text == "-") return IsDate(*n.args[0]) && !IsDate(*n.args[1]);
        return false;
    default:
        return false;
    }
}

// Expressions that can never be dates: their + and - are plain arithmetic.
bool Typing::NumberKind(const Node& n) const {
    switch (n.kind) {
    case Node::Number:
    case Node::Null:
        return true;
    case Node::Bind:
        // Any bind not declared as a date counts, including one given a text or no type at all.
        return !IsDate(n);
    case Node::Paren:
    case Node::Unary:
        return n.text == "NOT" || IsNumber(*n.args[0]);
    case Node::Binary:
        if (n.text == "*" || n.text == "/") return true;
        // Both sides must qualify. A column is neither a date nor a number here, so col + 1 stays
        // undecided: IsDate and IsNumber are both false for it.
        if (n.text == "+" || n.text == "-") return IsNumber(*n.args[0]) && IsNumber(*n.args[1]);
        return false;
    case Node::Func:
        return n.parts.size() == 1 && IsNumericFunction(Upper(n.parts[0]));
    default:
        return false;
    }
}

namespace {

// Functions whose result is always a text.
const std::set<std::string> kTextFunctions = {"SUBSTR", "LTRIM",   "RTRIM",   "TRIM", "UPPER", "LOWER",
                                              "INITCAP", "TO_CHAR", "REPLACE", "LPAD", "RPAD",  "CHR"};

} // namespace

// Unlike IsDate and IsNumber, this keeps no answer on the node and walks the operands again on
// each call.
bool Typing::IsNumeric(const Node& n) const {
    switch (n.kind) {
    case Node::Number:
        return true;
    case Node::Paren:
        return IsNumeric(*n.args[0]);
    case Node::Unary:
        return n.text != "NOT";
    case Node::Binary:
        if (n.text == "*" || n.text == "/") return true;
        if (n.text == "+" || n.text == "-") return IsNumeric(*n.args[0]) && IsNumeric(*n.args[1]);
        return false;
    case Node::Func:
        return n.parts.size() == 1 && IsNumericFunction(Upper(n.parts[0]));
    default:
        return false;
    }
}

bool Typing::IsText(const Node& n) const {
    switch (n.kind) {
    case Node::String:
        return true;
    case Node::Paren:
        return IsText(*n.args[0]);
    case Node::Binary:
        return n.text == "||";
    case Node::Func:
        return n.parts.size() == 1 && kTextFunctions.count(Upper(n.parts[0])) > 0;
    default:
        return false;
    }
}

// ---- names in scope

std::string Key(const std::string& name, bool quoted) {
    return quoted ? name : Upper(name);
}

std::string ItemKey(const FromItem& fi) {
    // An alias hides the table's own name: for scott.emp e the key is E, and without the alias it
    // is EMP.
    if (!fi.alias.empty()) return Key(fi.alias, fi.aliasQuoted);
    if (fi.parts.empty()) return std::string(); // an inline view without alias: nothing can name it
    return Key(fi.parts.back(), fi.quoted.back());
}

Scope BlockScope(const Block& b) {
    Scope scope;
    for (auto& fi : b.from) {
        // Items with the same key share one entry and the last one sets it; inline views without
        // alias all fall under the empty key.
        scope.names[ItemKey(fi)] = fi.sub != nullptr;
        if (!fi.sub) scope.tables[ItemKey(fi)] = TableName(fi);
    }
    return scope;
}

std::string TableName(const FromItem& fi) {
    std::string table;
    // For example scott."Emp" gives scott__Emp.
    for (std::size_t i = 0; i < fi.parts.size(); ++i)
        table += (i ? "__" : "") + (fi.quoted[i] ? fi.parts[i] : Lower(fi.parts[i]));
    return table;
}

// ---- outer joins

namespace {

void Conjuncts(Node* n, std::vector<Node*>& out) {
    // Only the operands of the top AND are split off. An AND inside parentheses stays a single
    // conjunct, as does an OR.
    if (n->kind == Node::Binary && n->text == "AND") {
        for (auto& a : n->args)
            out.push_back(a.get());
    } else {
        out.push_back(n);
    }
}

// subqueries have their own scope: a (+) inside them belongs to them
void ColumnRefs(const Node& n, std::vector<const Node*>& out) {
    if (n.kind == Node::Column) {
        out.push_back(&n);
        return;
    }
    for (auto& a : n.args)
        ColumnRefs(*a, out);
    // The CASE operand and the ELSE branch are held apart from args, so they need a visit of their
    // own.
    if (n.caseOperand) ColumnRefs(*n.caseOperand, out);
    if (n.elseExpr) ColumnRefs(*n.elseExpr, out);
}

} // namespace

// The plan points into the WHERE tree and the FROM list of the block, so the block must outlive it
// and its FROM list must not be resized meanwhile.
OuterJoins PlanOuterJoins(Block& b, const Scope& scope, const std::string& sql) {
    auto fail = [&](const std::string& msg, std::size_t pos) { throw EDatabaseError(msg + " at " + Where(sql, pos)); };
    OuterJoins plan;
    std::vector<Node*> conj;
    if (b.where) Conjuncts(b.where.get(), conj);
    auto& deps = plan.deps;
    for (Node* c : conj) {
        std::vector<const Node*> refs;
        ColumnRefs(*c, refs);
        std::set<std::string> marked, others;
        for (auto* r : refs) {
            std::string q;
            if (r->parts.size() == 2) q = Key(r->parts[0], r->quoted[0]);
            if (r->outer) {
                if (q.empty()) fail("Unsupported SQL construct '(+)' on an unqualified column", r->pos);
                marked.insert(q);
            } else if (!q.empty()) {
                others.insert(q);
            }
        }
        if (marked.empty()) {
            plan.rest.push_back(c);
            continue;
        }
        // Two marked columns of the same table are fine, since the set holds the table once;
        // a.x(+) = b.y(+) is refused.
        if (marked.size() > 1) fail("ORA-01468: a predicate may reference only one outer-joined table", c->pos);
        const std::string& x = *marked.begin();
        // Without this check the condition would be filed under a table that no FROM item matches,
        // and would never be joined.
        if (!scope.names.count(x)) fail("ORA-00904: unknown table in outer join '" + x + "'", c->pos);
        plan.on[x].push_back(c);
        // A table must not wait for itself, and a name from outside this block never enters
        // joined; either one as a dependency would make the plan look circular.
        for (auto& o : others)
            if (o != x && scope.names.count(o)) deps[x].insert(o);
    }
    // Here inner and outer are still empty, so callers must test empty() before relying on them.
    if (plan.on.empty()) return plan;
    bool hasAnsi = std::any_of(b.from.begin(), b.from.end(), [](const FromItem& f) { return !f.join.empty(); });
    if (hasAnsi) fail("ORA-25156: old style outer join (+) cannot be used with ANSI joins", b.pos);

    // the inner tables first, then each outer-joined one once all it depends on is joined
    std::set<std::string> joined;
    std::vector<FromItem*> pending;
    for (auto& fi : b.from) {
        if (plan.on.count(ItemKey(fi))) {
            pending.push_back(&fi);
        } else {
            plan.inner.push_back(&fi);
            joined.insert(ItemKey(fi));
        }
    }
    // With every table outer-joined there is none to start the join from.
    plan.circular = plan.inner.empty();
    while (!plan.circular && !pending.empty()) {
        // Picks the first pending table whose dependencies are all joined, so FROM order is kept
        // among those ready. With FROM a, c, b WHERE a.id = b.id(+) AND b.id = c.id(+), C waits
        // for B: the first pass takes B, the second C.
        auto it = std::find_if(pending.begin(), pending.end(), [&](FromItem* fi) {
            for (auto& d : deps[ItemKey(*fi)])
                if (!joined.count(d)) return false;
            return true;
        });
        // Tables are left but each waits for another, as when a and b are each outer-joined to the
        // other. The outer list then holds only those placed so far.
        if (it == pending.end()) {
            plan.circular = true;
            break;
        }
        plan.outer.push_back(*it);
        joined.insert(ItemKey(**it));
        pending.erase(it);
    }
    return plan;
}

} // namespace db::dialect
