/*
 * Turns the tokens of an Oracle query into a tree of Select, Block and Node objects by recursive
 * descent, with precedence falling from ParseOr down to ParsePrimary. The methods share the token
 * index p_ and look ahead with Peek, IsKw and IsOp before they move it. Heights are kept while the
 * tree grows: Add measures each operand into its parent, MeasureSelect sums up a finished query,
 * and ParseSubQuery carries that result into the enclosing expression. Refused syntax and exceeded
 * limits leave through Fail as an exception, which gives the position in the text.
 */
#include "platform/db/dialect/OracleParser.h"
#include "platform/db/dialect/OracleRewrites.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace db::dialect {

// A tree is taken apart with a work list: a long chain would otherwise be freed by recursion as deep as itself.
Node::~Node() {
    if (args.empty() && !caseOperand && !elseExpr && partitionBy.empty() && overOrder.empty()) return;
    std::vector<NodeP> pending;
    // Moves the children of one node onto the list and leaves it empty. A query held in sub is not
    // moved, so nested queries are still freed by nested destructor calls; the parser's Depth
    // guard bounds that nesting.
    auto take = [&pending](Node& n) {
        for (auto& a : n.args)
            pending.push_back(std::move(a));
        n.args.clear();
        if (n.caseOperand) pending.push_back(std::move(n.caseOperand));
        if (n.elseExpr) pending.push_back(std::move(n.elseExpr));
        for (auto& a : n.partitionBy)
            pending.push_back(std::move(a));
        n.partitionBy.clear();
        for (auto& o : n.overOrder)
            pending.push_back(std::move(o.expr));
        n.overOrder.clear();
    };
    take(*this);
    while (!pending.empty()) {
        // The node must leave the list before take runs, because take appends to the same vector
        // and may reallocate it. When n goes out of scope its children are already on the list, so
        // its own destructor stops at the early return.
        NodeP n = std::move(pending.back());
        pending.pop_back();
        if (n) take(*n);
    }
}

namespace {

// Upper-case words that AtAlias will not take as an alias and that ParseKeyword will not take as a
// name. A word that can follow an expression or a table belongs here: without WHERE in the set,
// "FROM t WHERE" would read WHERE as the alias of t.
const std::set<std::string> kReserved = {
    "SELECT",  "FROM",   "WHERE",  "GROUP", "ORDER",  "HAVING", "UNION",   "MINUS",     "INTERSECT", "AND",
    "OR",      "NOT",    "ON",     "JOIN",  "LEFT",   "RIGHT",  "INNER",   "OUTER",     "FULL",      "CROSS",
    "CONNECT", "START",  "BY",     "IS",    "IN",     "LIKE",   "BETWEEN", "AS",        "THEN",      "WHEN",
    "ELSE",    "END",    "CASE",   "INTO",  "VALUES", "SET",    "FOR",     "WITH",      "DISTINCT",  "ALL",
    "NULL",    "EXISTS", "ESCAPE", "NULLS", "ASC",    "DESC",   "OVER",    "PARTITION", "USING",     "RETURNING"};

// Comparison operators, with the spelling each is written in.
struct Comparison {
    const char* op;
    const char* written;
};
// Matched against the whole token text, so the order of the entries does not matter: "<" does not
// match a "<=" token. Later code sees a single spelling of inequality, since != and ^= are both
// stored as <>.
constexpr Comparison kComparisons[] = {{"=", "="},   {"<>", "<>"}, {"!=", "<>"}, {"^=", "<>"},
                                       {"<", "<"},   {">", ">"},   {"<=", "<="}, {">=", ">="}};

// Set operators between the blocks of a compound query, as SQLite writes them.
struct SetOperator {
    const char* keyword;
    const char* written;
};
// UNION is absent because it may be followed by ALL; ParseSelect reads it separately.
constexpr SetOperator kSetOperators[] = {{"MINUS", "EXCEPT"}, {"INTERSECT", "INTERSECT"}};

} // namespace

// Only the token is folded to upper case, so kw must be given in upper case. The test for the
// terminating zero inside the loop stops a token longer than kw (INTO against IN) before it reads
// past the end, and the last test rejects a token that is only a prefix (IN against INNER). A
// quoted identifier does not match, whatever its text.
bool Parser::IsKw(const char* kw, std::size_t k) const {
    const Token& t = Peek(k);
    if (t.kind != Tk::Ident) return false;
    std::size_t n = t.text.size();
    for (std::size_t i = 0; i < n; ++i)
        if (kw[i] == 0 || std::toupper(static_cast<unsigned char>(t.text[i])) != kw[i]) return false;
    return kw[n] == 0;
}

// Moves on only when the word matches; on false the position is unchanged, so alternatives can be
// tried in turn and optional words such as ALL or ASC can ignore the result.
bool Parser::AcceptKw(const char* kw) {
    if (IsKw(kw)) {
        ++p_;
        return true;
    }
    return false;
}

bool Parser::AcceptOp(const char* op) {
    if (IsOp(op)) {
        ++p_;
        return true;
    }
    return false;
}

void Parser::ExpectKw(const char* kw) {
    if (!AcceptKw(kw)) Unexpected();
}

void Parser::ExpectOp(const char* op) {
    if (!AcceptOp(op)) Unexpected();
}

// The other error helpers end here. Since it throws, code after a failed Expect or Unsupported
// does not run, and the nodes built so far are released by their owning pointers.
void Parser::Fail(const std::string& msg, std::size_t pos) const {
    throw EDatabaseError(msg + " at " + Where(sql_, pos));
}

void Parser::Unexpected() const {
    // The message quotes the source between pos and endPos, not the token's text, so the user sees
    // the piece as it was typed.
    const Token& t = Peek();
    if (t.kind == Tk::End) Fail("SQL syntax error: unexpected end of statement", t.pos);
    Fail("SQL syntax error near '" + sql_.substr(t.pos, t.endPos - t.pos) + "'", t.pos);
}

void Parser::Unsupported(const std::string& construct, std::size_t pos) const {
    Fail("Unsupported SQL construct '" + construct + "'", pos);
}

void Parser::TooDeep(std::size_t pos) const {
    Fail("SQL statement nested too deeply", pos);
}

void Parser::TooLarge(std::size_t pos) const {
    Fail("Expression tree is too large (maximum depth " + std::to_string(kMaxExprDepth) + ")", pos);
}

void Parser::StarMisplaced(const Node& n) const {
    Fail("SQL syntax error near '*'", n.pos);
}

// A list that already holds `items` expressions is about to take one more.
void Parser::CountListItem(std::size_t items) const {
    // Called before the new item is parsed, so a list of exactly kMaxListItems passes and the
    // error points at the first item too many.
    if (items >= kMaxListItems)
        Fail("ORA-01795: maximum number of expressions in a list is " + std::to_string(kMaxListItems), Peek().pos);
}

// The parser's own recursion is bounded so that a hostile text fails with a message instead of exhausting the
// stack; the height of the tree it builds is bounded by Add and Grow.
Parser::Depth::Depth(Parser& parser) : p(parser) {
    // The guard sits in the methods through which the grammar re-enters itself. One pair of
    // parentheses uses two of the 200 levels, one in ParseExpr and one in ParseUnary.
    if (++p.depth_ > 200) p.TooDeep(p.Peek().pos);
}

// ---- the query

std::shared_ptr<Select> Parser::ParseSelect() {
    Depth guard(*this);
    if (IsKw("WITH")) Unsupported("WITH", Peek().pos);
    auto sel = std::make_shared<Select>();
    for (;;) {
        // Tested before the next block is read, so kMaxCompoundTerms blocks are accepted and the
        // error points at the one after them.
        if (static_cast<int>(sel->blocks.size()) == kMaxCompoundTerms)
            Fail("Too many terms in compound SELECT (maximum " + std::to_string(kMaxCompoundTerms) + ")",
                 Peek().pos);
        if (IsOp("(") && (IsKw("SELECT", 1))) {
            // parenthesised block inside a compound: keep it as a subquery block
            std::size_t at = Peek().pos;
            ++p_;
            auto inner = ParseSelect();
            ExpectOp(")");
            // SQLite takes no parentheses around a term of a compound, so the block is stored as
            // SELECT * FROM (inner). For "(A UNION B) MINUS C" the outer query gets two blocks,
            // the star over the inner query and C, and the inner one keeps its own UNION and ORDER
            // BY.
            Block b;
            b.pos = at;
            SelItem star;
            star.expr = std::make_unique<Node>();
            star.expr->kind = Node::Star;
            b.items.push_back(std::move(star));
            FromItem fi;
            fi.sub = inner;
            b.from.push_back(std::move(fi));
            sel->blocks.push_back(std::move(b));
        } else {
            sel->blocks.push_back(ParseBlock());
        }
        if (IsKw("UNION")) {
            ++p_;
            // setOps[i] stands between blocks[i] and blocks[i + 1], so a finished query has one
            // operator fewer than blocks.
            sel->setOps.push_back(AcceptKw("ALL") ? "UNION ALL" : "UNION");
            continue;
        }
        auto op = std::find_if(std::begin(kSetOperators), std::end(kSetOperators),
                               [this](const SetOperator& s) { return IsKw(s.keyword); });
        if (op == std::end(kSetOperators)) break;
        ++p_;
        sel->setOps.push_back(op->written);
    }
    // ParseBlock leaves ORDER unread, because the ordering belongs to the whole compound and not
    // to its last block.
    if (IsKw("ORDER")) {
        ++p_;
        ExpectKw("BY");
        sel->orderBy = ParseOrderList();
    }
    if (IsKw("FOR")) Unsupported("FOR UPDATE", Peek().pos);
    // Has to come last: it reads the blocks and the ORDER BY list, and ParseSubQuery or an
    // enclosing query relies on the heights it stores.
    MeasureSelect(*sel);
    return sel;
}

// The query's height as a tree (bounded for the walks over it) and as SQLite measures it: SQLite gives a query
// the height of its deepest expression outside FROM, and while it resolves a subquery inside an expression the
// heights of the enclosing expressions add up.
void Parser::MeasureSelect(Select& sel) {
    int h = 0;
    // Each expression feeds up to three maxima: the tree height, SQLite's height of the query, and
    // the resolve height, which adds the subqueries nested in the expression. An expression of
    // height 5 holding a subquery that resolves at 3 gives 8.
    auto see = [&](const Node* e, bool inSqliteHeight) {
        if (!e) return;
        h = std::max(h, e->height);
        if (inSqliteHeight) sel.sqliteHeight = std::max(sel.sqliteHeight, e->sqliteHeight);
        sel.resolveHeight = std::max(sel.resolveHeight, e->sqliteHeight + e->nestedHeight);
    };
    for (auto& b : sel.blocks) {
        for (auto& it : b.items)
            see(it.expr.get(), true);
        for (auto& fi : b.from) {
            // A query in FROM raises the tree height and the resolve height but not sqliteHeight,
            // and its resolve height is not added to that of the expressions around it. ON
            // conditions are likewise kept out of sqliteHeight.
            if (fi.sub) {
                h = std::max(h, fi.sub->height);
                sel.resolveHeight = std::max(sel.resolveHeight, fi.sub->resolveHeight);
            }
            see(fi.on.get(), false);
        }
        see(b.where.get(), true);
        for (auto& g : b.groupBy)
            see(g.get(), true);
        see(b.having.get(), true);
    }
    for (auto& o : sel.orderBy)
        see(o.expr.get(), true);
    sel.height = h + kSelectLevels;
    // A query has at least one block by now, so front() is valid; a parenthesised first block
    // carries the position of its parenthesis.
    if (sel.height > kMaxHeight) TooDeep(sel.blocks.front().pos);
    if (sel.resolveHeight > kMaxExprDepth) TooLarge(sel.blocks.front().pos);
}

// Serves both the ORDER BY of a query and that of a window; the caller has already consumed BY.
// nulls becomes 1 for NULLS FIRST and 2 for NULLS LAST, and keeps its default when neither is
// written.
std::vector<Node::Order> Parser::ParseOrderList() {
    std::vector<Node::Order> out;
    do {
        CountListItem(out.size());
        Node::Order o;
        o.expr = ParseExpr();
        if (AcceptKw("DESC"))
            o.desc = true;
        else
            AcceptKw("ASC");
        if (AcceptKw("NULLS")) {
            if (AcceptKw("FIRST"))
                o.nulls = 1;
            else {
                ExpectKw("LAST");
                o.nulls = 2;
            }
        }
        out.push_back(std::move(o));
    } while (AcceptOp(","));
    return out;
}

// An alias may follow: a quoted name, or a word the dialect does not reserve.
bool Parser::AtAlias() const {
    return Peek().kind == Tk::QIdent || (Peek().kind == Tk::Ident && !kReserved.count(Upper(Peek().text)));
}

Block Parser::ParseBlock() {
    Block b;
    b.pos = Peek().pos;
    ExpectKw("SELECT");
    if (AcceptKw("DISTINCT") || AcceptKw("UNIQUE"))
        b.distinct = true;
    else
        AcceptKw("ALL");
    do {
        if (b.items.size() >= kMaxSelectItems)
            Fail("ORA-01792: maximum number of columns in a table or view is " + std::to_string(kMaxSelectItems),
                 Peek().pos);
        SelItem it;
        // from and to are token indexes around the expression alone, with to exclusive and the
        // alias left out: for "a + 1 AS x" they span the three tokens a, + and 1.
        it.from = p_;
        // A bare * is taken here because ParsePrimary refuses it as the start of an expression.
        // t.* comes back from ParseItem as a Star node, which ParseExpr would reject.
        if (IsOp("*")) {
            it.expr = std::make_unique<Node>();
            it.expr->kind = Node::Star;
            it.expr->pos = Peek().pos;
            ++p_;
        } else {
            it.expr = ParseItem();
        }
        it.to = p_;
        if (it.expr->kind == Node::Star && (IsKw("AS") || AtAlias())) Unexpected(); // * and t.* take no alias
        if (AcceptKw("AS")) {
            if (Peek().kind != Tk::Ident && Peek().kind != Tk::QIdent) Unexpected();
        }
        if (AtAlias()) {
            it.alias = Peek().text;
            it.aliasQuoted = Peek().kind == Tk::QIdent;
            ++p_;
        }
        b.items.push_back(std::move(it));
    } while (AcceptOp(","));
    if (IsKw("INTO")) Unsupported("SELECT INTO", Peek().pos);
    ExpectKw("FROM");
    ParseFromList(b.from);
    if (AcceptKw("WHERE")) b.where = ParseExpr();
    if (IsKw("CONNECT") || IsKw("START")) Unsupported("CONNECT BY", Peek().pos);
    if (IsKw("GROUP")) {
        ++p_;
        ExpectKw("BY");
        do {
            CountListItem(b.groupBy.size());
            b.groupBy.push_back(ParseExpr());
        } while (AcceptOp(","));
    }
    if (AcceptKw("HAVING")) b.having = ParseExpr();
    return b;
}

FromItem Parser::ParseTableRef() {
    FromItem fi;
    fi.pos = Peek().pos;
    if (IsOp("(")) {
        ++p_;
        // Only a query may stand in parentheses here; a parenthesised join is a syntax error.
        if (!StartsQuery()) Unexpected();
        fi.sub = ParseSelect();
        ExpectOp(")");
    } else {
        if (Peek().kind != Tk::Ident && Peek().kind != Tk::QIdent) Unexpected();
        for (;;) {
            // parts and quoted grow together, so quoted[i] tells whether parts[i] was written in
            // quotes. A dot is consumed only when a name follows it.
            fi.parts.push_back(Peek().text);
            fi.quoted.push_back(Peek().kind == Tk::QIdent);
            ++p_;
            if (IsOp(".") && (Peek(1).kind == Tk::Ident || Peek(1).kind == Tk::QIdent)) {
                ++p_;
                continue;
            }
            break;
        }
        if (IsOp("@")) Unsupported("database link", Peek().pos);
    }
    AcceptKw("AS");
    if (AtAlias()) {
        fi.alias = Peek().text;
        fi.aliasQuoted = Peek().kind == Tk::QIdent;
        ++p_;
    }
    return fi;
}

// Produces a flat list in written order. The join word and its condition are stored on the
// right-hand table: "a LEFT JOIN b ON c" gives a without a join, then b with join "LEFT JOIN" and
// on = c. A table after a comma has no join set.
void Parser::ParseFromList(std::vector<FromItem>& from) {
    from.push_back(ParseTableRef());
    for (;;) {
        if (AcceptOp(",")) {
            from.push_back(ParseTableRef());
            continue;
        }
        std::string join;
        std::size_t at = Peek().pos;
        if (IsKw("JOIN") || IsKw("INNER")) {
            AcceptKw("INNER");
            join = "JOIN";
        } else if (IsKw("LEFT")) {
            ++p_;
            AcceptKw("OUTER");
            join = "LEFT JOIN";
        } else if (IsKw("CROSS")) {
            ++p_;
            join = "CROSS JOIN";
        } else if (IsKw("RIGHT") || IsKw("FULL") || IsKw("NATURAL")) {
            Unsupported(Upper(Peek().text) + " JOIN", at);
        } else {
            // Anything that is not a join word ends the list and stays unread for ParseBlock,
            // which goes on with WHERE or a later clause.
            break;
        }
        ExpectKw("JOIN");
        FromItem fi = ParseTableRef();
        fi.join = join;
        if (join != "CROSS JOIN") {
            if (IsKw("USING")) Unsupported("JOIN USING", Peek().pos);
            ExpectKw("ON");
            fi.on = ParseExpr();
        }
        from.push_back(std::move(fi));
    }
}

// ---- expressions

NodeP Parser::Make(Node::Kind k, std::size_t pos) {
    auto n = std::make_unique<Node>();
    n->kind = k;
    n->pos = pos;
    return n;
}

// A child of n one level below it.
void Parser::Grow(Node& n, int childHeight) {
    // The height is one above the tallest child, whatever their number: children of 2 and 4 give
    // 5. It only rises, so the limit needs testing only when it changes.
    if (childHeight + 1 > n.height) {
        n.height = childHeight + 1;
        if (n.height > kMaxHeight) TooDeep(n.pos);
    }
}

// SQLite's height of n once it holds child: one level above its deepest
// operand, except where the printed text adds none (parentheses; a call kept as its argument is lowered once
// read) or two (NOT in front of BETWEEN, IN and LIKE); a run of AND or OR is a chain, one level per operand.
void Parser::Measure(Node& n, const Node& child, std::size_t at) {
    int childSqliteHeight = child.sqliteHeight;
    bool run = n.kind == Node::Binary && (n.text == "AND" || n.text == "OR");
    if (run) {
        // Operands of heights 2, 5 and 1 give 2, then 6, then 7, so a long AND list runs into
        // kMaxExprDepth although its tree here stays flat. An empty args marks the first operand,
        // which is why Add must measure before it appends.
        n.sqliteHeight = n.args.empty() ? childSqliteHeight : std::max(n.sqliteHeight, childSqliteHeight) + 1;
    } else {
        // A child of height 3 asks for 4 under +, 3 under parentheses and 5 under NOT LIKE.
        // negated is read here, so it must be set before the first operand is added. IS NOT NULL
        // counts one level like IS NULL.
        int levels = 1;
        if (n.kind == Node::Paren)
            levels = 0;
        else if (n.negated && n.kind != Node::IsNull)
            levels = 2;
        n.sqliteHeight = std::max(n.sqliteHeight, childSqliteHeight + levels);
    }
    // Passed up without an added level: it is the largest resolve height of the subqueries below,
    // and the node's own height is added to it only for the limit test.
    n.nestedHeight = std::max(n.nestedHeight, child.nestedHeight);
    if (n.sqliteHeight + n.nestedHeight > kMaxExprDepth) TooLarge(at);
}

// The usual way to attach an operand. Refusing Star here keeps * and t.* out of operators and
// argument lists; the star of COUNT(*) is therefore appended by ParseCall directly.
void Parser::Add(Node& n, NodeP child) {
    if (child->kind == Node::Star) StarMisplaced(*child);
    Grow(n, child->height);
    Measure(n, *child, child->pos);
    n.args.push_back(std::move(child));
}

NodeP Parser::ParseExpr() {
    Depth guard(*this);
    NodeP n = ParseOr();
    if (n->kind == Node::Star) StarMisplaced(*n);
    return n;
}

// Unlike ParseExpr it lets a lone t.* through, for the select list. A star used as an operand, as
// in "t.* + 1", is still refused by Add.
NodeP Parser::ParseItem() {
    Depth guard(*this);
    return ParseOr();
}

// a OR b OR c is one node with three operands
NodeP Parser::ParseRun(const char* op, NodeP (Parser::*operand)()) {
    NodeP l = (this->*operand)();
    // Without the operator the operand is returned as it is, so no node with a single operand is
    // created.
    if (!IsKw(op)) return l;
    auto n = Make(Node::Binary, Peek().pos);
    n->text = op;
    Add(*n, std::move(l));
    while (AcceptKw(op))
        Add(*n, (this->*operand)());
    return n;
}

NodeP Parser::ParseOr() {
    return ParseRun("OR", &Parser::ParseAnd);
}

NodeP Parser::ParseAnd() {
    return ParseRun("AND", &Parser::ParseNot);
}

NodeP Parser::ParseNot() {
    if (IsKw("NOT")) {
        // NOT calls itself without passing ParseExpr, so a run of NOTs needs a guard of its own.
        // It binds looser than comparisons: NOT a = b negates the whole comparison.
        Depth guard(*this);
        auto n = Make(Node::Unary, Peek().pos);
        ++p_;
        n->text = "NOT";
        Add(*n, ParseNot());
        return n;
    }
    return ParseComparison();
}

// Each turn makes the result so far the left operand of the next comparison. Operands come from
// ParseAdditive, which stops at AND and OR and leaves them to the callers.
NodeP Parser::ParseComparison() {
    NodeP l = ParseAdditive();
    for (;;) {
        std::size_t at = Peek().pos;
        if (Peek().kind == Tk::Op) {
            auto cmp = std::find_if(std::begin(kComparisons), std::end(kComparisons),
                                    [this](const Comparison& c) { return Peek().text == c.op; });
            if (cmp == std::end(kComparisons)) break;
            ++p_;
            if (IsKw("ANY") || IsKw("SOME") || IsKw("ALL")) Unsupported(Upper(Peek().text) + " comparison", Peek().pos);
            auto n = Make(Node::Binary, at);
            n->text = cmp->written;
            Add(*n, std::move(l));
            Add(*n, ParseAdditive());
            l = std::move(n);
            continue;
        }
        bool neg = false;
        // NOT is consumed only when BETWEEN, IN or LIKE follows; otherwise it stays unread.
        if (IsKw("NOT") && (IsKw("BETWEEN", 1) || IsKw("IN", 1) || IsKw("LIKE", 1))) {
            neg = true;
            ++p_;
        }
        if (AcceptKw("BETWEEN")) {
            auto n = Make(Node::Between, at);
            n->negated = neg;
            Add(*n, std::move(l));
            // In "x BETWEEN 1 AND 2 AND y = 3" the lower bound stops at the first AND, which is
            // consumed here, and the upper bound stops at the second, which is left for ParseAnd.
            Add(*n, ParseAdditive());
            ExpectKw("AND");
            Add(*n, ParseAdditive());
            l = std::move(n);
            continue;
        }
        if (AcceptKw("LIKE")) {
            auto n = Make(Node::Like, at);
            n->negated = neg;
            Add(*n, std::move(l));
            Add(*n, ParseAdditive());
            // The escape character is simply a third operand; two operands mean that none was
            // given.
            if (AcceptKw("ESCAPE")) Add(*n, ParseAdditive());
            l = std::move(n);
            continue;
        }
        if (AcceptKw("IN")) {
            auto n = Make(Node::In, at);
            n->negated = neg;
            Add(*n, std::move(l));
            ExpectOp("(");
            if (StartsQuery()) {
                // SQLite holds the query of "x IN (SELECT ...)" in the IN itself: no level of its own
                auto sq = ParseSubQuery(Node::SubQuery, Peek().pos);
                // ParseSubQuery has counted one level for the subquery, and it must be taken back
                // before Add measures it. A query of height 4 comes back as 5, is reset to 4, and
                // the IN ends at 5, or at 6 for NOT IN.
                sq->sqliteHeight = sq->sub->sqliteHeight;
                Add(*n, std::move(sq));
            } else {
                do {
                    // args[0] is the tested expression, so one is subtracted to count list items
                    // only.
                    CountListItem(n->args.size() - 1);
                    Add(*n, ParseExpr());
                } while (AcceptOp(","));
            }
            ExpectOp(")");
            l = std::move(n);
            continue;
        }
        if (IsKw("IS")) {
            ++p_;
            auto n = Make(Node::IsNull, at);
            n->negated = AcceptKw("NOT");
            ExpectKw("NULL");
            Add(*n, std::move(l));
            l = std::move(n);
            continue;
        }
        break;
    }
    return l;
}

// + and - nest to the left; a run of || is one node (its operands are joined in one call)
NodeP Parser::ParseAdditive() {
    NodeP l = ParseMultiplicative();
    while (IsOp("+") || IsOp("-") || IsOp("||")) {
        // Only a bare || node is extended: a || b || c becomes one node with three operands. A
        // parenthesised left side is a Paren node and starts a new one, and a + b || c joins the
        // sum with c, as the three operators share one precedence.
        if (IsOp("||") && l->kind == Node::Binary && l->text == "||") {
            ++p_;
            Add(*l, ParseMultiplicative());
            continue;
        }
        l = Infix(std::move(l), &Parser::ParseMultiplicative);
    }
    return l;
}

NodeP Parser::ParseMultiplicative() {
    NodeP l = ParseUnary();
    // Nests to the left, so a / b / c is read as (a / b) / c.
    while (IsOp("*") || IsOp("/"))
        l = Infix(std::move(l), &Parser::ParseUnary);
    return l;
}

// The operator at hand between l and the operand that follows it.
NodeP Parser::Infix(NodeP l, NodeP (Parser::*operand)()) {
    auto n = Make(Node::Binary, Peek().pos);
    n->text = Peek().text;
    ++p_;
    Add(*n, std::move(l));
    Add(*n, (this->*operand)());
    return n;
}

NodeP Parser::ParseUnary() {
    // Each operand passes here, so this guard counts nested parentheses as well as runs of signs.
    // A sign binds tighter than * and /: -a * b is (-a) * b.
    Depth guard(*this);
    if (IsOp("-") || IsOp("+")) {
        auto n = Make(Node::Unary, Peek().pos);
        n->text = Peek().text;
        ++p_;
        Add(*n, ParseUnary());
        return n;
    }
    return ParsePrimary();
}

// The window of an analytic call: its expressions are no operands of the call in SQLite, but the subqueries
// inside them are resolved with it.
void Parser::ParseOver(Node& n) {
    ExpectOp("(");
    // Raises the tree height and the nested height but leaves sqliteHeight alone, so it cannot go
    // through Measure.
    auto see = [&](const Node& e) {
        Grow(n, e.height);
        n.nestedHeight = std::max(n.nestedHeight, e.nestedHeight);
        if (n.sqliteHeight + n.nestedHeight > kMaxExprDepth) TooLarge(e.pos);
    };
    if (AcceptKw("PARTITION")) {
        ExpectKw("BY");
        do {
            CountListItem(n.partitionBy.size());
            n.partitionBy.push_back(ParseExpr());
            see(*n.partitionBy.back());
        } while (AcceptOp(","));
    }
    if (AcceptKw("ORDER")) {
        ExpectKw("BY");
        n.overOrder = ParseOrderList();
        for (auto& o : n.overOrder)
            see(*o.expr);
    }
    if (IsKw("ROWS") || IsKw("RANGE")) Unsupported("window frame", Peek().pos);
    ExpectOp(")");
    // Set even for an empty OVER (), which the two lists alone could not tell from a plain call.
    n.over = true;
}

NodeP Parser::ParsePrimary() {
    // Unexpected and Fail throw, so no case runs into the next. A (+) is an error here because its
    // one valid place, right after a column name, is handled by ParseName. A quoted identifier
    // skips ParseKeyword, so "NULL" in quotes is a column.
    const Token& t = Peek();
    switch (t.kind) {
    case Tk::Number:
    case Tk::String:
    case Tk::Bind:
        return ParseLiteral();
    case Tk::Op:
        if (t.text == "(") return ParseParenthesised();
        Unexpected();
    case Tk::OuterMark:
        Fail("SQL syntax error: misplaced (+)", t.pos);
    case Tk::End:
        Unexpected();
    case Tk::Ident:
        if (NodeP n = ParseKeyword(Upper(t.text))) return n;
        break;
    case Tk::QIdent:
        break;
    }
    return ParseName();
}

NodeP Parser::ParseLiteral() {
    const Token& t = Peek();
    NodeP n;
    switch (t.kind) {
    case Tk::Number:
        n = Make(Node::Number, t.pos);
        n->text = t.text;
        break;
    case Tk::String:
        // Oracle treats a zero-length string as NULL, so it becomes a Null node.
        n = Make(t.text.empty() ? Node::Null : Node::String, t.pos);
        n->text = t.text;
        break;
    default: // a bind variable
        n = Make(Node::Bind, t.pos);
        n->text = Upper(t.text);
        // Names are folded to upper case and only new ones are counted, so :id and :ID are one
        // bind and repeating it does not use up the limit.
        if (binds_.insert(n->text).second && binds_.size() > static_cast<std::size_t>(kMaxBinds))
            Fail("Too many bind variables (maximum " + std::to_string(kMaxBinds) + ")", t.pos);
        break;
    }
    ++p_;
    return n;
}

// A scalar subquery, a parenthesised expression or a row of them.
NodeP Parser::ParseParenthesised() {
    std::size_t at = Peek().pos;
    ++p_;
    if (StartsQuery()) {
        auto n = ParseSubQuery(Node::SubQuery, at);
        ExpectOp(")");
        return n;
    }
    auto n = Make(Node::Paren, at);
    Add(*n, ParseExpr());
    if (IsOp(",")) {
        // The first operand was measured while the node was a Paren, which adds no level, so the
        // missing one is added now. With a first operand of 3 the row stands at 4, and a second
        // operand of 3 keeps it at 4. The kind must change before the next Add, which measures by
        // it.
        n->kind = Node::List;
        ++n->sqliteHeight; // a row value is a node of its own in SQLite
        while (AcceptOp(",")) {
            CountListItem(n->args.size());
            Add(*n, ParseExpr());
        }
    }
    ExpectOp(")");
    return n;
}

// Expects to stand at the start of the query and leaves the closing parenthesis to the caller. A
// query with height 3 and resolve height 3 gives a node of height 4 with 3 nested, 7 against the
// limit; a comparison around it makes that 8.
NodeP Parser::ParseSubQuery(Node::Kind kind, std::size_t at) {
    auto n = Make(kind, at);
    n->sub = ParseSelect();
    Grow(*n, n->sub->height);
    n->sqliteHeight = n->sub->sqliteHeight + 1;
    n->nestedHeight = n->sub->resolveHeight;
    if (n->sqliteHeight + n->nestedHeight > kMaxExprDepth) TooLarge(at);
    return n;
}

NodeP Parser::ParseExists() {
    std::size_t at = Peek().pos;
    ++p_;
    ExpectOp("(");
    auto n = ParseSubQuery(Node::Exists, at);
    ExpectOp(")");
    return n;
}

// Words that stand for an expression of their own; nullptr for any other word (a name).
NodeP Parser::ParseKeyword(const std::string& u) {
    std::size_t at = Peek().pos;
    // a word that is not followed by "." or "(" (else it names a column or a routine)
    auto alone = [this] { return !IsOp(".", 1) && !IsOp("(", 1); };
    auto word = [&](Node::Kind kind) {
        ++p_;
        return Make(kind, at);
    };
    if (u == "NULL") return word(Node::Null);
    if (u == "CASE") return ParseCase();
    if (u == "EXISTS") return ParseExists();
    if (u == "SYSDATE" && alone()) return word(Node::SysDate);
    if (u == "USER" && alone()) return word(Node::User);
    // DATE opens a literal only when a string follows; otherwise it falls through and is read as a
    // name.
    if (u == "DATE" && Peek(1).kind == Tk::String) {
        auto n = Make(Node::DateLit, at);
        n->text = Peek(1).text;
        n->sqliteHeight = 2; // a call with two literal arguments
        p_ += 2;
        return n;
    }
    if (u == "ROWNUM" || u == "LEVEL" || u == "PRIOR") Unsupported(u, at);
    // Any other reserved word cannot begin an expression, and failing here keeps it from being
    // read as a column. LEFT and RIGHT are let through to ParseName.
    if (kReserved.count(u) && u != "LEFT" && u != "RIGHT") Unexpected();
    return nullptr;
}

// A dotted name: a column, t.*, or a call.
NodeP Parser::ParseName() {
    auto n = Make(Node::Column, Peek().pos);
    for (;;) {
        n->parts.push_back(Peek().text);
        n->quoted.push_back(Peek().kind == Tk::QIdent);
        ++p_;
        if (IsOp(".")) {
            if (Peek(1).kind == Tk::Ident || Peek(1).kind == Tk::QIdent) {
                ++p_;
                continue;
            }
            // The qualifiers stay in parts, so a Star node with parts is t.* and one without is a
            // bare *.
            if (IsOp("*", 1)) {
                p_ += 2;
                n->kind = Node::Star;
                return n;
            }
            Unexpected();
        }
        break;
    }
    if (IsOp("(")) {
        ParseCall(*n);
        return n;
    }
    if (Peek().kind == Tk::OuterMark) {
        n->outer = true;
        ++p_;
    }
    return n;
}

// The arguments of a call; a name without a schema must be a function of the dialect.
void Parser::ParseCall(Node& n) {
    // Names with a schema skip this check; so does a column, since only a name followed by a
    // parenthesis gets here.
    if (n.parts.size() == 1) CheckFunctionName(n, sql_);
    n.kind = Node::Func;
    n.hasParens = true;
    ++p_;
    if (!IsOp(")")) {
        if (AcceptKw("DISTINCT"))
            n.distinct = true;
        else
            AcceptKw("ALL");
        if (IsOp("*") && IsOp(")", 1) && !n.distinct) { // COUNT(*): the only argument
            n.args.push_back(Make(Node::Star, Peek().pos));
            ++p_;
        } else {
            std::size_t most = n.parts.size() == 1 && Upper(n.parts[0]) == "DECODE" ? kMaxDecodeArgs : kMaxFunctionArgs;
            do {
                if (n.args.size() >= most)
                    Fail("ORA-00939: too many arguments for function " +
                             (n.quoted.back() ? n.parts.back() : Upper(n.parts.back())) + " (maximum " +
                             std::to_string(most) + ")",
                         Peek().pos);
                Add(n, ParseExpr());
            } while (AcceptOp(","));
        }
    }
    ExpectOp(")");
    // Add counted one level above the arguments. For a call that adds none, an argument of 3 left
    // the call at 4 and it returns to 3. This must precede ParseOver, which tests the limit with
    // this height.
    if (!n.args.empty() && !AddsLevel(n)) --n.sqliteHeight;
    if (IsKw("OVER")) {
        ++p_;
        ParseOver(n);
    }
    if (IsKw("KEEP") || IsKw("WITHIN")) Unsupported(Upper(Peek().text), Peek().pos);
}

NodeP Parser::ParseCase() {
    auto n = Make(Node::Case, Peek().pos);
    ++p_;
    // Does the measuring of Add for the two expressions kept in fields of their own instead of in
    // args.
    auto part = [&](NodeP e) {
        Grow(*n, e->height);
        Measure(*n, *e, e->pos);
        return e;
    };
    if (!IsKw("WHEN")) n->caseOperand = part(ParseExpr());
    if (!IsKw("WHEN")) Unexpected();
    // args holds pairs, the WHEN part at even indexes and the THEN part at odd ones: "CASE x WHEN
    // 1 THEN 5 WHEN 2 THEN 6 ELSE 7 END" gives args 1, 5, 2, 6 with x in caseOperand and 7 in
    // elseExpr. The test above guarantees at least one pair.
    while (AcceptKw("WHEN")) {
        Add(*n, ParseExpr());
        ExpectKw("THEN");
        Add(*n, ParseExpr());
    }
    if (AcceptKw("ELSE")) n->elseExpr = part(ParseExpr());
    ExpectKw("END");
    return n;
}

} // namespace db::dialect
