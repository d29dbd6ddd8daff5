// Oracle SQL to SQLite: a tokenizer, a parser of statements and query blocks, and a printer that rewrites
// on the parsed structure (schema names, routines, outer joins, Oracle functions and sort order).
#include "platform/db/Oracle.h"
#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace db {
namespace {

// ---------------------------------------------------------------------------------------------------------
// Tokens

enum class Tk { Ident, QIdent, String, Number, Bind, Op, OuterMark, End };

// pos and endPos form a half-open byte range in the source that includes quotes and the colon of a
// bind, while text leaves them out. So sql.substr(pos, endPos - pos) gives back the source
// spelling, which error messages and column names are cut from.
struct Token {
    Tk kind;
    std::string text; // identifiers as written; strings and quoted identifiers without their quotes
    std::size_t pos;
    std::size_t endPos;
};

// The cast to unsigned char matters: a UTF-8 byte stored in a signed char is negative, and
// std::toupper on a negative value other than EOF is undefined.
std::string Upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Where(const std::string& sql, std::size_t pos) {
    int line = 1, col = 1;
    for (std::size_t i = 0; i < pos && i < sql.size(); ++i) {
        if (sql[i] == '\n') {
            ++line;
            col = 1;
        } else if ((static_cast<unsigned char>(sql[i]) & 0xC0) != 0x80) {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Bytes from 0x80 up count as letters, so a UTF-8 name stays in one token without being decoded.
// Digits, $ and # can continue a name but not start it; bind names are read with IsIdentChar from
// their first character, so :1 is a bind.
bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

// Tokens go into a caller's buffer so that its capacity is reused from one statement to the next.
void Tokenize(const std::string& s, std::vector<Token>& out) {
    out.clear();
    out.reserve(s.size() / 4 + 8); // a token takes two characters or more with its blank
    std::size_t i = 0, n = s.size();
    // fail leaves by an exception, and the code after its calls counts on that: past the check for
    // an unterminated comment, e is known to be a real position and not npos.
    auto fail = [&](const std::string& what, std::size_t at) { throw EDatabaseError(what + " at " + Where(s, at)); };
    // a NUL byte ends SQLite's reading of a text: no statement may hold one, not even in a literal
    auto noNul = [&](std::size_t at) {
        if (s[at] == 0) fail("Unexpected character (code 0)", at);
    };
    while (i < n) {
        unsigned char c = s[i];
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // The loop stops on the newline and leaves it to the blank skipping above; a comment
            // that closes the text ends at n.
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            auto e = s.find("*/", i + 2);
            if (e == std::string::npos) fail("Unterminated comment", i);
            i = e + 2;
            continue;
        }
        std::size_t start = i;
        if (c == '\'') {
            std::string v;
            ++i;
            for (;;) {
                if (i >= n) fail("Unterminated string literal", start);
                // A doubled quote stands for one quote and does not end the literal: 'it''s' gives
                // the text it's. The token keeps the unescaped text, and QuoteString doubles the
                // quotes again when the literal is printed.
                if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') {
                        v += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                noNul(i);
                v += s[i++];
            }
            out.push_back({Tk::String, v, start, i});
            continue;
        }
        if (c == '"') {
            std::string v;
            ++i;
            for (;;) {
                if (i >= n) fail("Unterminated quoted identifier", start);
                if (s[i] == '"') {
                    if (i + 1 < n && s[i + 1] == '"') {
                        v += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                noNul(i);
                v += s[i++];
            }
            if (v.empty()) fail("Empty quoted identifier", start);
            out.push_back({Tk::QIdent, v, start, i});
            continue;
        }
        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // digits with one decimal point, then an exponent only when digits follow it
            auto digit = [&](std::size_t k) { return k < n && std::isdigit(static_cast<unsigned char>(s[k])); };
            bool point = false;
            // A second point ends the number: "1.2.3" becomes the tokens 1.2 and .3, which the
            // parser then refuses. The same holds for a bare exponent letter: "1e" is the number 1
            // followed by the name e, while "2E-3" is one number.
            while (digit(i) || (i < n && s[i] == '.' && !point)) {
                point = point || s[i] == '.';
                ++i;
            }
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t k = i + 1;
                if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                if (digit(k)) {
                    i = k;
                    while (digit(i))
                        ++i;
                }
            }
            out.push_back({Tk::Number, s.substr(start, i - start), start, i});
            continue;
        }
        // The next character decides. ":=" fails this test, because = cannot be part of a name,
        // and goes on to the two-character operators below.
        if (c == ':' && i + 1 < n && (IsIdentChar(static_cast<unsigned char>(s[i + 1])))) {
            ++i;
            while (i < n && IsIdentChar(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tk::Bind, s.substr(start + 1, i - start - 1), start, i});
            continue;
        }
        if (IsIdentStart(c)) {
            while (i < n && IsIdentChar(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tk::Ident, s.substr(start, i - start), start, i});
            continue;
        }
        // The outer join mark is made one token here so that the parser need not look for three.
        // "(+1)" does not match, since a digit follows the plus, and its bracket falls through to
        // the ordinary operators.
        if (c == '(') {
            // "(+)" with optional blanks inside
            std::size_t j = i + 1;
            while (j < n && std::isspace(static_cast<unsigned char>(s[j])))
                ++j;
            if (j < n && s[j] == '+') {
                std::size_t k = j + 1;
                while (k < n && std::isspace(static_cast<unsigned char>(s[k])))
                    ++k;
                if (k < n && s[k] == ')') {
                    out.push_back({Tk::OuterMark, "(+)", start, k + 1});
                    i = k + 1;
                    continue;
                }
            }
        }
        // Two-character operators are tried before single ones, else "<=" would split into "<" and
        // "=". The characters | ! ^ and : have no meaning alone, so they are missing from the
        // single list below and fail as unexpected.
        static const char* two[] = {"||", "<>", "!=", "^=", "<=", ">=", ":="};
        bool matched = false;
        for (auto* t : two) {
            if (c == static_cast<unsigned char>(t[0]) && i + 1 < n && s[i + 1] == t[1]) {
                out.push_back({Tk::Op, t, start, i + 2});
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (std::string("(),.;=<>+-*/%").find(static_cast<char>(c)) != std::string::npos) {
            out.push_back({Tk::Op, std::string(1, static_cast<char>(c)), start, i + 1});
            ++i;
            continue;
        }
        // A control character cannot be shown usefully in a message, so its code is given; other
        // characters are quoted as they are.
        if (c < 0x20 || c == 0x7F) fail("Unexpected character (code " + std::to_string(c) + ")", i);
        fail(std::string("Unexpected character '") + static_cast<char>(c) + "'", i);
    }
    // The closing End token is required by the parser: Peek clamps to the last token, so reading
    // ahead at the end of a statement yields End and not memory past the vector.
    out.push_back({Tk::End, "", n, n});
}

// ---------------------------------------------------------------------------------------------------------
// Syntax tree

struct Select;

// One struct serves for every kind of expression, and kind decides which of the fields below carry
// meaning. Nodes own their children through unique_ptr, so an expression is a strict tree and is
// freed with its root.
struct Node {
    enum Kind {
        Null,
        Number,
        String,
        Bind,
        Column,
        Func,
        Unary,
        Binary,
        Between,
        In,
        Like,
        IsNull,
        Exists,
        Case,
        SubQuery,
        Star,
        Paren,
        List,
        SysDate,
        User,
        DateLit
    } kind;
    std::size_t pos = 0;
    std::string text;                        // literal text, bind name, operator, function name
    std::vector<std::string> parts;          // column or routine name parts
    std::vector<bool> quoted;                // per part
    bool outer = false;                      // column marked (+)
    bool negated = false;                    // NOT BETWEEN / NOT IN / NOT LIKE / IS NOT NULL
    bool distinct = false;                   // aggregate DISTINCT
    bool hasParens = false;                  // routine called with parentheses
    // The order is fixed by kind, and the printer relies on it. Between holds value, low and high;
    // Like holds value, pattern and perhaps the escape; In holds the value first, then either one
    // SubQuery or the listed values.
    std::vector<std::unique_ptr<Node>> args; // operands / arguments / CASE whens (cond, result pairs)
    std::unique_ptr<Node> caseOperand;
    std::unique_ptr<Node> elseExpr;
    // A shared_ptr can be declared and destroyed while Select is still an incomplete type, as it
    // is here and in the destructor below; a unique_ptr could not be.
    std::shared_ptr<Select> sub;
    // analytic clause
    bool over = false;
    std::vector<std::unique_ptr<Node>> partitionBy;
    struct Order {
        std::unique_ptr<Node> expr;
        bool desc = false;
        int nulls = 0; // 0 default, 1 first, 2 last
    };
    std::vector<Order> overOrder;
    // A leaf has height 1. The parser raises the value through Grow while it attaches children,
    // and a later change to a child is not passed on to its parent, so a child must be complete
    // before it is attached.
    int height = 1;                  // levels of the tree below and including this node
    // -1 means not asked yet, then 0 or 1. The answer depends on the parameter types given to the
    // printer, so it holds for a tree printed by one Printer. The field is mutable because the
    // question is asked through const references.
    mutable signed char date = -1;   // IsDate of the printer, once known
    mutable signed char number = -1; // IsNumber of the printer, once known

    Node() = default;
    // Nodes are not copied or moved as objects; they change owner through NodeP, which keeps
    // references to them valid while the tree is rearranged.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    // Calls f on each direct child expression (subqueries excluded).
    template <class F> void EachChild(F&& f) const {
        for (auto& a : args)
            f(*a);
        if (caseOperand) f(*caseOperand);
        if (elseExpr) f(*elseExpr);
        for (auto& a : partitionBy)
            f(*a);
        for (auto& o : overOrder)
            f(*o.expr);
    }
};
using NodeP = std::unique_ptr<Node>;

// A tree is taken apart with a work list: a long chain would otherwise be freed by recursion as deep as itself.
Node::~Node() {
    // Leaves return at once and so need no vector. This also ends the work for nodes emptied by
    // the loop below: when they are destroyed they have no children left and come back out here.
    if (args.empty() && !caseOperand && !elseExpr && partitionBy.empty() && overOrder.empty()) return;
    std::vector<NodeP> pending;
    // Moves the direct children of a node onto the list and leaves the node empty. The subquery in
    // sub is not moved, so nested queries are still freed by recursion; that is acceptable because
    // kMaxHeight limits how deep they can nest.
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
        NodeP n = std::move(pending.back());
        pending.pop_back();
        // The node n dies at the end of this round, after its children have moved to the list. The
        // stack therefore stays flat even for a sum of several hundred terms.
        if (n) take(*n);
    }
}

struct SelItem {
    NodeP expr;
    std::string alias;
    bool aliasQuoted = false;
    // Indices into the token vector, not byte positions, with to one past the last token. ExprName
    // joins these tokens to name a column that has no alias.
    std::size_t from = 0, to = 0; // token range of the expression
};

// Either parts or sub is filled, never both: a named table or an inline view. Comma items and
// joined items share one flat list in source order, and join tells how an item is tied to what
// stands before it.
struct FromItem {
    std::vector<std::string> parts; // table name parts
    std::vector<bool> quoted;
    std::shared_ptr<Select> sub;
    std::string alias;
    bool aliasQuoted = false;
    std::string join; // "" for a comma item, else "JOIN", "LEFT JOIN", ...
    // Null for comma items and for CROSS JOIN; the parser demands it for JOIN and LEFT JOIN.
    NodeP on;
    std::size_t pos = 0;
};

// One SELECT without its set operators and without ORDER BY, which belong to the Select around it.
// The pointers where and having are null when the clause is absent.
struct Block {
    bool distinct = false;
    std::vector<SelItem> items;
    std::vector<FromItem> from;
    NodeP where;
    std::vector<NodeP> groupBy;
    NodeP having;
    std::size_t pos = 0;
};

// setOps has one entry fewer than blocks: setOps[i - 1] stands between blocks i - 1 and i. The
// operators are applied from left to right with equal rank, in Oracle as in SQLite, so a flat list
// is enough.
struct Select {
    std::vector<Block> blocks;
    std::vector<std::string> setOps; // between blocks
    std::vector<Node::Order> orderBy;
    int height = 1; // as a node's: the deepest expression inside plus the levels of the query itself
};

// Trees are bounded in height so that every walk over them (printer, rewrites, destructors) stays well within
// the stack; beyond it a statement fails with a message. A query block counts as several levels: printing it
// takes several nested calls. Chains of AND, OR and || are kept flat and do not count by their length.
constexpr int kMaxHeight = 500;
// Worked out for inline views nested in FROM: the innermost "SELECT * FROM t" has height 1 + 4 = 5
// and each further view adds 4. At 124 levels the height is 497 and passes; at 125 it is 501 and
// the statement is refused.
constexpr int kSelectLevels = 4;

// ---------------------------------------------------------------------------------------------------------
// Parser

const std::set<std::string> kReserved = {
    "SELECT",  "FROM",   "WHERE",  "GROUP", "ORDER",  "HAVING", "UNION",   "MINUS",     "INTERSECT", "AND",
    "OR",      "NOT",    "ON",     "JOIN",  "LEFT",   "RIGHT",  "INNER",   "OUTER",     "FULL",      "CROSS",
    "CONNECT", "START",  "BY",     "IS",    "IN",     "LIKE",   "BETWEEN", "AS",        "THEN",      "WHEN",
    "ELSE",    "END",    "CASE",   "INTO",  "VALUES", "SET",    "FOR",     "WITH",      "DISTINCT",  "ALL",
    "NULL",    "EXISTS", "ESCAPE", "NULLS", "ASC",    "DESC",   "OVER",    "PARTITION", "USING",     "RETURNING"};

// A recursive descent parser over tokens that are already complete. Precedence lies in the call
// chain from loosest to tightest: ParseOr, ParseAnd, ParseNot, ParseComparison, ParseAdditive,
// ParseMultiplicative, ParseUnary, ParsePrimary. A failure is thrown as EDatabaseError with its
// position, after which the parser is not used again.
class Parser {
public:
    Parser(const std::string& sql, const std::vector<Token>& toks) : sql_(sql), t_(toks) {}

    // Reading past the end gives the End token again, so callers may look ahead without checking.
    // This needs a vector that is not empty, which Tokenize ensures.
    const Token& Peek(std::size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool AtEnd() const { return Peek().kind == Tk::End; }
    std::size_t Pos() const { return p_; }
    const std::vector<Token>& Tokens() const { return t_; }

    // kw must be given in upper case, as only the token is converted. The comparison builds no
    // string. "sel" against SELECT fails at the final test because kw goes on; "selects" fails in
    // the loop because kw has ended. Quoted identifiers do not match, so "FROM" in quotes remains
    // a name.
    bool IsKw(const char* kw, std::size_t k = 0) const {
        const Token& t = Peek(k);
        if (t.kind != Tk::Ident) return false;
        std::size_t n = t.text.size();
        for (std::size_t i = 0; i < n; ++i)
            if (kw[i] == 0 || std::toupper(static_cast<unsigned char>(t.text[i])) != kw[i]) return false;
        return kw[n] == 0;
    }
    bool IsOp(const char* op, std::size_t k = 0) const {
        const Token& t = Peek(k);
        return t.kind == Tk::Op && t.text == op;
    }
    void Advance() {
        // Stops on End. The places that write ++p_ directly have just recognised a real token, so
        // at least End still follows.
        if (p_ < t_.size() - 1) ++p_;
    }
    bool AcceptKw(const char* kw) {
        if (IsKw(kw)) {
            ++p_;
            return true;
        }
        return false;
    }
    bool AcceptOp(const char* op) {
        if (IsOp(op)) {
            ++p_;
            return true;
        }
        return false;
    }
    [[noreturn]] void Fail(const std::string& msg, std::size_t pos) const {
        throw EDatabaseError(msg + " at " + Where(sql_, pos));
    }
    [[noreturn]] void Unexpected() const {
        const Token& t = Peek();
        if (t.kind == Tk::End) Fail("SQL syntax error: unexpected end of statement", t.pos);
        // The text is cut from the source and not from the token, so a literal appears in the
        // message with its quotes, as the user typed it.
        Fail("SQL syntax error near '" + sql_.substr(t.pos, t.endPos - t.pos) + "'", t.pos);
    }
    [[noreturn]] void Unsupported(const std::string& construct, std::size_t pos) const {
        Fail("Unsupported SQL construct '" + construct + "'", pos);
    }
    void ExpectKw(const char* kw) {
        if (!AcceptKw(kw)) Unexpected();
    }
    void ExpectOp(const char* op) {
        if (!AcceptOp(op)) Unexpected();
    }

    // A query starts here (a parenthesised "(SELECT" is read as a scalar subquery by expressions).
    bool StartsQuery() const { return IsKw("SELECT") || IsKw("WITH"); }

    // Reads a whole query: blocks tied by set operators, then one ORDER BY for the result. It
    // stops at the first token it does not know and leaves it to the caller, which expects a
    // closing bracket, a semicolon or the end there.
    std::shared_ptr<Select> ParseSelect() {
        Depth guard(*this);
        if (IsKw("WITH")) Unsupported("WITH", Peek().pos);
        auto sel = std::make_shared<Select>();
        for (;;) {
            // SQLite takes no brackets around a member of a compound. "SELECT a FROM t MINUS
            // (SELECT a FROM u UNION SELECT a FROM v)" therefore becomes "... EXCEPT SELECT * FROM
            // (... UNION ...) SUBQ1", which keeps the grouping.
            if (IsOp("(") && (IsKw("SELECT", 1))) {
                // parenthesised block inside a compound: keep it as a subquery block
                std::size_t at = Peek().pos;
                ++p_;
                auto inner = ParseSelect();
                ExpectOp(")");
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
                sel->setOps.push_back(AcceptKw("ALL") ? "UNION ALL" : "UNION");
            } else if (AcceptKw("MINUS")) {
                // EXCEPT is SQLite's word for MINUS. The operators are stored in the spelling they
                // are printed in.
                sel->setOps.push_back("EXCEPT");
            } else if (AcceptKw("INTERSECT")) {
                sel->setOps.push_back("INTERSECT");
            } else {
                break;
            }
        }
        if (IsKw("ORDER")) {
            ++p_;
            ExpectKw("BY");
            sel->orderBy = ParseOrderList();
        }
        if (IsKw("FOR")) Unsupported("FOR UPDATE", Peek().pos);
        // The parts of a block are stored directly and not through Add, so their heights have to
        // be gathered here. A clause left out of this walk could carry a tree deeper than the
        // limit past the check.
        int h = 0;
        auto see = [&h](const Node* e) {
            if (e) h = std::max(h, e->height);
        };
        for (auto& b : sel->blocks) {
            for (auto& it : b.items)
                see(it.expr.get());
            for (auto& fi : b.from) {
                if (fi.sub) h = std::max(h, fi.sub->height);
                see(fi.on.get());
            }
            see(b.where.get());
            for (auto& g : b.groupBy)
                see(g.get());
            see(b.having.get());
        }
        for (auto& o : sel->orderBy)
            see(o.expr.get());
        sel->height = h + kSelectLevels;
        if (sel->height > kMaxHeight) TooDeep(sel->blocks.front().pos);
        return sel;
    }

    // Shared by the ORDER BY of a query and that of an OVER clause. When NULLS is not written,
    // nulls stays 0, and the printer chooses Oracle's default according to the direction.
    std::vector<Node::Order> ParseOrderList() {
        std::vector<Node::Order> out;
        do {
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

    Block ParseBlock() {
        Block b;
        b.pos = Peek().pos;
        ExpectKw("SELECT");
        if (AcceptKw("DISTINCT") || AcceptKw("UNIQUE"))
            b.distinct = true;
        else
            AcceptKw("ALL");
        do {
            SelItem it;
            // The token range is noted on both sides of the expression and before the alias is
            // read, so that the alias does not become part of a generated column name.
            it.from = p_;
            if (IsOp("*")) {
                it.expr = std::make_unique<Node>();
                it.expr->kind = Node::Star;
                it.expr->pos = Peek().pos;
                ++p_;
            } else {
                it.expr = ParseItem();
            }
            it.to = p_;
            if (it.expr->kind == Node::Star) { // * and t.* take no alias
                if (IsKw("AS") || Peek().kind == Tk::QIdent ||
                    (Peek().kind == Tk::Ident && !kReserved.count(Upper(Peek().text))))
                    Unexpected();
            }
            if (AcceptKw("AS")) {
                if (Peek().kind != Tk::Ident && Peek().kind != Tk::QIdent) Unexpected();
            }
            // An alias may follow without AS, so an identifier here is an alias unless it is
            // reserved. The reserved list is what stops the FROM in "SELECT a FROM t" from
            // becoming the alias of a.
            if (Peek().kind == Tk::QIdent || (Peek().kind == Tk::Ident && !kReserved.count(Upper(Peek().text)))) {
                it.alias = Peek().text;
                it.aliasQuoted = Peek().kind == Tk::QIdent;
                ++p_;
            }
            b.items.push_back(std::move(it));
        } while (AcceptOp(","));
        // Constructs that cannot be translated are refused by name where they would stand, which
        // gives a clearer message than a syntax error at the next token.
        if (IsKw("INTO")) Unsupported("SELECT INTO", Peek().pos);
        ExpectKw("FROM");
        ParseFromList(b.from);
        if (AcceptKw("WHERE")) b.where = ParseExpr();
        if (IsKw("CONNECT") || IsKw("START")) Unsupported("CONNECT BY", Peek().pos);
        if (IsKw("GROUP")) {
            ++p_;
            ExpectKw("BY");
            do
                b.groupBy.push_back(ParseExpr());
            while (AcceptOp(","));
        }
        if (AcceptKw("HAVING")) b.having = ParseExpr();
        return b;
    }

    // Also reads the target of DELETE, UPDATE and INSERT. SET, VALUES, WHERE and SELECT are in the
    // reserved list, so in "UPDATE t SET" the word SET is not swallowed as an alias of t.
    FromItem ParseTableRef() {
        FromItem fi;
        fi.pos = Peek().pos;
        if (IsOp("(")) {
            ++p_;
            if (!StartsQuery()) Unexpected();
            fi.sub = ParseSelect();
            ExpectOp(")");
        } else {
            if (Peek().kind != Tk::Ident && Peek().kind != Tk::QIdent) Unexpected();
            for (;;) {
                fi.parts.push_back(Peek().text);
                fi.quoted.push_back(Peek().kind == Tk::QIdent);
                ++p_;
                // A dot is consumed only when a name follows it; otherwise it is left standing and
                // the caller reports it as unexpected.
                if (IsOp(".") && (Peek(1).kind == Tk::Ident || Peek(1).kind == Tk::QIdent)) {
                    ++p_;
                    continue;
                }
                break;
            }
            if (IsOp("@")) Unsupported("database link", Peek().pos);
        }
        AcceptKw("AS");
        if (Peek().kind == Tk::QIdent || (Peek().kind == Tk::Ident && !kReserved.count(Upper(Peek().text)))) {
            fi.alias = Peek().text;
            fi.aliasQuoted = Peek().kind == Tk::QIdent;
            ++p_;
        }
        return fi;
    }

    // Appends to one list in source order. A comma item keeps an empty join; a joined item carries
    // the SQLite text of its join, which the printer later puts in front of it.
    void ParseFromList(std::vector<FromItem>& from) {
        from.push_back(ParseTableRef());
        for (;;) {
            if (AcceptOp(",")) {
                from.push_back(ParseTableRef());
                continue;
            }
            std::string join;
            std::size_t at = Peek().pos;
            if (IsKw("JOIN") || IsKw("INNER")) {
                // INNER is optional and is consumed here, while JOIN itself is left for the common
                // ExpectKw below, as in the other branches.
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
                break;
            }
            ExpectKw("JOIN");
            FromItem fi = ParseTableRef();
            fi.join = join;
            // CROSS JOIN has no condition. The other joins must have one, and a missing ON is
            // reported as a syntax error.
            if (join != "CROSS JOIN") {
                if (IsKw("USING")) Unsupported("JOIN USING", Peek().pos);
                ExpectKw("ON");
                fi.on = ParseExpr();
            }
            from.push_back(std::move(fi));
        }
    }

    // expressions
    NodeP Make(Node::Kind k, std::size_t pos) {
        auto n = std::make_unique<Node>();
        n->kind = k;
        n->pos = pos;
        return n;
    }

    [[noreturn]] void TooDeep(std::size_t pos) const { Fail("SQL statement nested too deeply", pos); }

    // The parser's own recursion is bounded so that a hostile text fails with a message instead of exhausting
    // the stack; the height of the tree it builds is bounded by Add and Grow.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser) : p(parser) {
            // When this throws, the destructor does not run and the count stays raised, which does
            // no harm as the parse is over. Brackets cost two levels each, one in ParseExpr and
            // one in ParseUnary: in a select list, 98 nested brackets reach 199 and pass, the 99th
            // reaches 201 and fails.
            if (++p.depth_ > 200) p.TooDeep(p.Peek().pos);
        }
        ~Depth() { --p.depth_; }
    };

    // A child of n one level below it.
    void Grow(Node& n, int childHeight) {
        // Operators that nest to the left add one level each, so a sum can hold 499 plus signs
        // before its height passes 500. A run of AND, OR or || hangs all its operands under one
        // node and has height 2 however many simple operands it has.
        if (childHeight + 1 > n.height) {
            n.height = childHeight + 1;
            if (n.height > kMaxHeight) TooDeep(n.pos);
        }
    }
    void Add(Node& n, NodeP child) {
        // A star is a leaf that ParsePrimary returns for t.*, and this check refuses it as an
        // operand, as in "t.* + 1". COUNT(*) gets its star by a direct push_back that goes around
        // this test.
        if (child->kind == Node::Star) StarMisplaced(*child);
        Grow(n, child->height);
        n.args.push_back(std::move(child));
    }

    [[noreturn]] void StarMisplaced(const Node& n) const { Fail("SQL syntax error near '*'", n.pos); }

    // An expression; t.* only stands as an item of a select list (ParseItem).
    NodeP ParseExpr() {
        // Brackets, arguments and CASE branches come back through here, so the guard counts their
        // nesting. ParseItem does the same but lets a star through to the select list.
        Depth guard(*this);
        NodeP n = ParseOr();
        if (n->kind == Node::Star) StarMisplaced(*n);
        return n;
    }
    NodeP ParseItem() {
        Depth guard(*this);
        return ParseOr();
    }

    // a OR b OR c is one node with three operands
    NodeP ParseOr() {
        // Without an OR the operand is returned unchanged and no node is made. The loop then
        // collects the remaining operands under one node, which keeps long generated conditions
        // shallow.
        NodeP l = ParseAnd();
        if (!IsKw("OR")) return l;
        auto n = Make(Node::Binary, Peek().pos);
        n->text = "OR";
        Add(*n, std::move(l));
        while (AcceptKw("OR"))
            Add(*n, ParseAnd());
        return n;
    }
    NodeP ParseAnd() {
        // The printer's outer join handling relies on this flat form: it splits a WHERE into
        // conditions by reading the operands of a single AND node.
        NodeP l = ParseNot();
        if (!IsKw("AND")) return l;
        auto n = Make(Node::Binary, Peek().pos);
        n->text = "AND";
        Add(*n, std::move(l));
        while (AcceptKw("AND"))
            Add(*n, ParseNot());
        return n;
    }
    NodeP ParseNot() {
        // NOT binds looser than comparison, so NOT a = b negates the whole a = b. The guard is
        // needed because NOT NOT NOT calls this function again without passing through ParseExpr.
        if (IsKw("NOT")) {
            Depth guard(*this);
            auto n = Make(Node::Unary, Peek().pos);
            ++p_;
            n->text = "NOT";
            Add(*n, ParseNot());
            return n;
        }
        return ParseComparison();
    }
    NodeP ParseComparison() {
        NodeP l = ParseAdditive();
        // A loop and not a single test, because a finished comparison can be the left side of
        // another one, such as a = b IS NULL. Each round wraps the result so far as the first
        // operand.
        for (;;) {
            std::size_t at = Peek().pos;
            if (Peek().kind == Tk::Op && (IsOp("=") || IsOp("<>") || IsOp("!=") || IsOp("^=") || IsOp("<") ||
                                          IsOp(">") || IsOp("<=") || IsOp(">="))) {
                std::string op = Peek().text;
                // The three spellings of "not equal" become one here, so the printer tests for <>
                // alone.
                if (op == "!=" || op == "^=") op = "<>";
                ++p_;
                if (IsKw("ANY") || IsKw("SOME") || IsKw("ALL"))
                    Unsupported(Upper(Peek().text) + " comparison", Peek().pos);
                auto n = Make(Node::Binary, at);
                n->text = op;
                Add(*n, std::move(l));
                Add(*n, ParseAdditive());
                l = std::move(n);
                continue;
            }
            bool neg = false;
            std::size_t save = p_;
            // NOT is taken here only with BETWEEN, IN or LIKE right behind it. It is stored as a
            // flag on the node, not as a Unary node around it.
            if (IsKw("NOT") && (IsKw("BETWEEN", 1) || IsKw("IN", 1) || IsKw("LIKE", 1))) {
                neg = true;
                ++p_;
            }
            if (AcceptKw("BETWEEN")) {
                auto n = Make(Node::Between, at);
                n->negated = neg;
                Add(*n, std::move(l));
                // The bounds are read with ParseAdditive, which stops before AND. With ParseExpr
                // the lower bound in "x BETWEEN 1 AND 5" would swallow "1 AND 5" as a condition.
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
                    // The query is wrapped in a SubQuery node so that it can stand among the
                    // operands; Grow runs first, because Add reads the height of the node it is
                    // given.
                    auto sq = Make(Node::SubQuery, Peek().pos);
                    sq->sub = ParseSelect();
                    Grow(*sq, sq->sub->height);
                    Add(*n, std::move(sq));
                } else {
                    do
                        Add(*n, ParseExpr());
                    while (AcceptOp(","));
                }
                ExpectOp(")");
                l = std::move(n);
                continue;
            }
            p_ = save;
            if (IsKw("IS")) {
                ++p_;
                auto n = Make(Node::IsNull, at);
                // AcceptKw returns whether NOT was present, which is exactly the flag. After IS,
                // only NULL is accepted.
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
    NodeP ParseAdditive() {
        NodeP l = ParseMultiplicative();
        while (IsOp("+") || IsOp("-") || IsOp("||")) {
            // A bracketed concatenation is a Paren node and does not match, so only a bare run is
            // extended: a || b || c gives one node with three operands. In a || b + c the run
            // ends, and the whole of it becomes the left operand of the plus.
            if (IsOp("||") && l->kind == Node::Binary && l->text == "||") {
                ++p_;
                Add(*l, ParseMultiplicative());
                continue;
            }
            auto n = Make(Node::Binary, Peek().pos);
            n->text = Peek().text;
            ++p_;
            Add(*n, std::move(l));
            Add(*n, ParseMultiplicative());
            l = std::move(n);
        }
        return l;
    }
    NodeP ParseMultiplicative() {
        NodeP l = ParseUnary();
        while (IsOp("*") || IsOp("/")) {
            auto n = Make(Node::Binary, Peek().pos);
            n->text = Peek().text;
            ++p_;
            Add(*n, std::move(l));
            Add(*n, ParseUnary());
            l = std::move(n);
        }
        return l;
    }
    NodeP ParseUnary() {
        // Signs call this function again without going through ParseExpr, so a long row of them
        // needs its own guard.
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

    // Completes a function node that already has its arguments. The height grows with the
    // partition and order expressions too, since the printer descends into them as well. Window
    // frames are refused.
    void ParseOver(Node& n) {
        ExpectOp("(");
        if (AcceptKw("PARTITION")) {
            ExpectKw("BY");
            do {
                n.partitionBy.push_back(ParseExpr());
                Grow(n, n.partitionBy.back()->height);
            } while (AcceptOp(","));
        }
        if (AcceptKw("ORDER")) {
            ExpectKw("BY");
            n.overOrder = ParseOrderList();
            for (auto& o : n.overOrder)
                Grow(n, o.expr->height);
        }
        if (IsKw("ROWS") || IsKw("RANGE")) Unsupported("window frame", Peek().pos);
        ExpectOp(")");
        n.over = true;
    }

    NodeP ParsePrimary() {
        // The reference stays valid while p_ advances, as the token vector is not changed during
        // parsing.
        const Token& t = Peek();
        std::size_t at = t.pos;
        switch (t.kind) {
        case Tk::Number: {
            auto n = Make(Node::Number, at);
            n->text = t.text;
            ++p_;
            return n;
        }
        case Tk::String: {
            // In Oracle an empty string literal is NULL, while SQLite keeps the two apart, so ''
            // becomes a Null node here. Later code can then treat both spellings alike, for
            // instance DECODE(x, '', 1, 2).
            auto n = Make(t.text.empty() ? Node::Null : Node::String, at);
            n->text = t.text;
            ++p_;
            return n;
        }
        case Tk::Bind: {
            auto n = Make(Node::Bind, at);
            // Bind names do not depend on case. In upper case :id and :ID meet in the same
            // parameter, and the name matches the keys of the printer's type table.
            n->text = Upper(t.text);
            ++p_;
            return n;
        }
        case Tk::Op:
            if (t.text == "(") {
                ++p_;
                // The keyword after the bracket separates a scalar subquery from an ordinary
                // bracket. The latter starts as Paren and turns into List when a comma follows the
                // first expression.
                if (StartsQuery()) {
                    auto n = Make(Node::SubQuery, at);
                    n->sub = ParseSelect();
                    Grow(*n, n->sub->height);
                    ExpectOp(")");
                    return n;
                }
                auto n = Make(Node::Paren, at);
                Add(*n, ParseExpr());
                if (IsOp(",")) {
                    n->kind = Node::List;
                    while (AcceptOp(","))
                        Add(*n, ParseExpr());
                }
                ExpectOp(")");
                return n;
            }
            Unexpected();
        case Tk::OuterMark:
            // A mark in a proper place is consumed together with its column at the end of this
            // function, so one that arrives here does not follow a column.
            Fail("SQL syntax error: misplaced (+)", at);
        case Tk::End:
            Unexpected();
        case Tk::Ident:
        case Tk::QIdent:
            break;
        }
        // Only unquoted words are tested as keywords; "USER" in quotes goes on as an ordinary
        // name.
        if (t.kind == Tk::Ident) {
            std::string u = Upper(t.text);
            if (u == "NULL") {
                ++p_;
                return Make(Node::Null, at);
            }
            if (u == "CASE") return ParseCase();
            if (u == "EXISTS") {
                ++p_;
                ExpectOp("(");
                auto n = Make(Node::Exists, at);
                n->sub = ParseSelect();
                Grow(*n, n->sub->height);
                ExpectOp(")");
                return n;
            }
            // A dot or a bracket behind the word means that it is a qualifier or a routine name,
            // and it then takes the path for names below. USER follows the same rule.
            if (u == "SYSDATE" && !IsOp(".", 1) && !IsOp("(", 1)) {
                ++p_;
                return Make(Node::SysDate, at);
            }
            if (u == "USER" && !IsOp(".", 1) && !IsOp("(", 1)) {
                ++p_;
                return Make(Node::User, at);
            }
            // DATE counts as the start of a literal only in front of a string; otherwise it can be
            // the name of a column.
            if (u == "DATE" && Peek(1).kind == Tk::String) {
                auto n = Make(Node::DateLit, at);
                n->text = Peek(1).text;
                p_ += 2;
                return n;
            }
            if (u == "ROWNUM" || u == "LEVEL" || u == "PRIOR") Unsupported(u, at);
            // A reserved word here means that an operand is missing, as in "a = AND b". LEFT and
            // RIGHT are let through as names, though they also begin joins.
            if (kReserved.count(u) && u != "LEFT" && u != "RIGHT") Unexpected();
        }
        // dotted name, maybe a call
        auto n = Make(Node::Column, at);
        for (;;) {
            n->parts.push_back(Peek().text);
            n->quoted.push_back(Peek().kind == Tk::QIdent);
            ++p_;
            if (IsOp(".")) {
                if (Peek(1).kind == Tk::Ident || Peek(1).kind == Tk::QIdent) {
                    ++p_;
                    continue;
                }
                // For t.* the qualifier stays in parts and the kind becomes Star; a bare * has no
                // parts. The printer tells the two apart by that.
                if (IsOp("*", 1)) {
                    p_ += 2;
                    n->kind = Node::Star;
                    return n;
                }
                Unexpected();
            }
            break;
        }
        // The bracket turns the name read so far into a call; the parts are kept, so a schema or
        // package prefix is still known when the routine is printed.
        if (IsOp("(")) {
            n->kind = Node::Func;
            n->hasParens = true;
            ++p_;
            if (!IsOp(")")) {
                if (AcceptKw("DISTINCT"))
                    n->distinct = true;
                else
                    AcceptKw("ALL");
                if (IsOp("*") && IsOp(")", 1) && !n->distinct) { // COUNT(*): the only argument
                    n->args.push_back(Make(Node::Star, Peek().pos));
                    ++p_;
                } else {
                    do
                        Add(*n, ParseExpr());
                    while (AcceptOp(","));
                }
            }
            ExpectOp(")");
            if (IsKw("OVER")) {
                ++p_;
                ParseOver(*n);
            }
            if (IsKw("KEEP") || IsKw("WITHIN")) Unsupported(Upper(Peek().text), Peek().pos);
            return n;
        }
        // The mark is accepted only straight after a column name and becomes a flag on it.
        // BlockText uses the flag to find the outer-joined table, and the mark itself is not
        // printed.
        if (Peek().kind == Tk::OuterMark) {
            n->outer = true;
            ++p_;
        }
        return n;
    }

    NodeP ParseCase() {
        auto n = Make(Node::Case, Peek().pos);
        ++p_;
        // Anything other than WHEN after CASE is the operand of the simple form. The test below
        // then demands at least one WHEN in both forms.
        if (!IsKw("WHEN")) {
            n->caseOperand = ParseExpr();
            Grow(*n, n->caseOperand->height);
        }
        if (!IsKw("WHEN")) Unexpected();
        // args grows by two in each round, condition then result, so its size is even; the printer
        // walks it in steps of two.
        while (AcceptKw("WHEN")) {
            Add(*n, ParseExpr());
            ExpectKw("THEN");
            Add(*n, ParseExpr());
        }
        if (AcceptKw("ELSE")) {
            n->elseExpr = ParseExpr();
            Grow(*n, n->elseExpr->height);
        }
        ExpectKw("END");
        return n;
    }

private:
    // The text and the tokens are held by reference and must outlive the parser.
    const std::string& sql_;
    const std::vector<Token>& t_;
    std::size_t p_ = 0;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Printer

std::string QuoteIdent(const std::string& s) {
    // Quotes inside are doubled, so a name that contains one cannot end its own quoting.
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

std::string QuoteString(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

// An unquoted name as SQLite reads it: bare when it is a plain word that SQLite does not reserve (TO, KEY, IF
// and others are names in Oracle), else quoted; SQLite matches quoted names without regard to case as well.
std::string Name(const std::string& s) {
    // Names with $ or # are legal in Oracle but not plain here, so V$X is printed as "V$X" in
    // quotes while emp_no stays bare. An empty name or one that starts with a digit is quoted as
    // well.
    bool plain = !s.empty() && !std::isdigit(static_cast<unsigned char>(s[0]));
    for (unsigned char c : s)
        plain = plain && (std::isalnum(c) || c == '_');
    if (plain && sqlite3_keyword_check(s.data(), static_cast<int>(s.size()))) plain = false;
    return plain ? s : QuoteIdent(s);
}

struct Scope {
    // alias (upper-cased for unquoted names) -> whether it names an inline view
    std::map<std::string, bool> names;
};

struct MappedFunction {
    // With an empty name the call shrinks to its bracketed argument: TO_CLOB(x) is printed as (x).
    std::string name; // SQLite function ("" keeps the argument as it is)
    std::size_t minArgs, maxArgs;
};

// Argument counts are checked against these limits before anything reaches SQLite. The minimum of
// 2 for GREATEST and LEAST is essential, because SQLite's max and min with one argument are
// aggregates.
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
    {"CHR", {"char", 1, 1}},
    {"COALESCE", {"coalesce", 2, 255}},
    {"NULLIF", {"nullif", 2, 2}},
    {"POWER", {"pow", 2, 2}},
    {"SQRT", {"sqrt", 1, 1}},
    {"TO_CLOB", {"", 1, 1}},
};

// Functions that may carry OVER and that are printed under their own name in lower case. A name in
// kMappedFunctions is looked up first and is refused with OVER.
const std::set<std::string> kAggregates = {"COUNT",      "SUM",  "MIN",        "MAX",  "AVG",         "ROW_NUMBER",
                                           "RANK",       "LAG",  "DENSE_RANK", "LEAD", "FIRST_VALUE", "LAST_VALUE"};

// Functions whose result cannot be a date, so + and - on them can be printed as plain operators.
// MIN, MAX, TRUNC and ROUND are absent because they can return a date; arithmetic on them is left
// to ora_add and ora_sub.
const std::set<std::string> kNumericFunctions = {"COUNT", "SUM",   "AVG",        "LENGTH", "INSTR",      "TO_NUMBER",
                                                 "MOD",   "ABS",   "SIGN",       "CEIL",   "FLOOR",      "ROW_NUMBER",
                                                 "RANK",  "POWER", "DENSE_RANK", "SQRT"};

// Turns the tree into SQLite text from the leaves up. Besides the text it fills the Translation
// with parameter names and quoted aliases while it prints, so a subtree must not be printed just
// to try it out. The scopes on scopes_ tell a table qualifier from a schema or package name.
class Printer {
public:
    Printer(const std::string& sql, const std::vector<std::pair<std::string, TFieldType>>& types, Translation& tr)
        : sql_(sql), tr_(tr) {
        for (auto& [name, type] : types)
            types_[Upper(name)] = type;
    }

    [[noreturn]] void Fail(const std::string& msg, std::size_t pos) const {
        throw EDatabaseError(msg + " at " + Where(sql_, pos));
    }

    std::string Param(const std::string& name) {
        // emplace leaves an existing entry alone, so a repeated bind gets its old number: :a, :b,
        // :A give ?1, ?2, ?1. Numbers follow the order of printing, which can differ from the
        // source: joins move conditions, date sums swap operands, and C++ leaves the order of call
        // arguments open. Only paramNames tells which value belongs to which number.
        auto [it, added] = paramIndex_.emplace(name, tr_.paramNames.size() + 1);
        if (added) tr_.paramNames.push_back(name);
        return "?" + std::to_string(it->second);
    }

    static std::string Flatten(const std::vector<std::string>& parts, const std::vector<bool>& quoted) {
        // A single name keeps its case. Several parts are joined into one name, since schemas do
        // not exist as such in the SQLite text: HR.Emp becomes hr__emp. One quoted part is enough
        // for the whole name to be quoted, as its case and characters are then kept.
        if (parts.size() == 1) return quoted[0] ? QuoteIdent(parts[0]) : Name(parts[0]);
        std::string r;
        bool anyQuoted = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) r += "__";
            r += quoted[i] ? parts[i] : Lower(parts[i]);
            anyQuoted = anyQuoted || quoted[i];
        }
        return anyQuoted ? QuoteIdent(r) : Name(r);
    }

    // The form in which names are compared: unquoted ones in upper case, quoted ones as written.
    // Scopes, outer join tables and their lookups must use the same form.
    static std::string Key(const std::string& name, bool quoted) { return quoted ? name : Upper(name); }

    // Is this qualifier an alias or table of the scopes in force? Returns 0 unknown, 1 table, 2 inline view.
    int Resolve(const std::string& q, bool quoted) const {
        // The search runs from the innermost query outwards, so an inner alias hides an outer one
        // of the same name, and a correlated subquery still finds the tables around it.
        std::string k = Key(q, quoted);
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            auto f = it->names.find(k);
            if (f != it->names.end()) return f->second ? 2 : 1;
        }
        return 0;
    }

    // Each node is asked once: the answers are kept on the node, so a chain is walked once and not at each level.
    bool IsDate(const Node& n) const {
        if (n.date < 0) n.date = DateKind(n) ? 1 : 0;
        return n.date == 1;
    }
    bool IsNumber(const Node& n) const {
        if (n.number < 0) n.number = NumberKind(n) ? 1 : 0;
        return n.number == 1;
    }

    // True means known to be a date from the expression alone. False also covers "cannot tell": a
    // plain column gives false even if it holds dates, which is why Binary goes on to ask IsNumber
    // before it prints a plain sum.
    bool DateKind(const Node& n) const {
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
            // A qualified name is a routine of some schema or package, so it is not taken for the
            // built-in function of the same name.
            if (n.parts.size() != 1) return false;
            std::string f = Upper(n.parts[0]);
            if (f == "TO_DATE" || f == "ADD_MONTHS" || f == "LAST_DAY") return true;
            // TRUNC works on dates and on numbers, so the argument decides. NVL, GREATEST and
            // LEAST are likewise judged by their first argument.
            if (f == "TRUNC" && !n.args.empty()) return IsDate(*n.args[0]);
            if ((f == "NVL" || f == "GREATEST" || f == "LEAST") && !n.args.empty()) return IsDate(*n.args[0]);
            return false;
        }
        case Node::Binary:
            // A date plus or minus a number is a date, while a date minus a date is a number of
            // days: SYSDATE - 1 gives true, SYSDATE - TO_DATE(:a) gives false.
            if (n.text == "+") return IsDate(*n.args[0]) || IsDate(*n.args[1]);
            if (n.text == "-") return IsDate(*n.args[0]) && !IsDate(*n.args[1]);
            return false;
        default:
            return false;
        }
    }

    // Expressions that can never be dates: their + and - are plain arithmetic.
    bool NumberKind(const Node& n) const {
        switch (n.kind) {
        case Node::Number:
        case Node::Null:
            return true;
        case Node::Bind:
            // A bind not declared as ftDateTime counts as a number here, so :n + 1 is printed with
            // a plain operator.
            return !IsDate(n);
        case Node::Paren:
        case Node::Unary:
            // A Paren node has empty text and passes the question on to its content; a sign does
            // the same. NOT yields a truth value, which is no date.
            return n.text == "NOT" || IsNumber(*n.args[0]);
        case Node::Binary:
            if (n.text == "*" || n.text == "/") return true;
            if (n.text == "+" || n.text == "-") return IsNumber(*n.args[0]) && IsNumber(*n.args[1]);
            return false;
        case Node::Func: {
            if (n.parts.size() != 1) return false;
            return kNumericFunctions.count(Upper(n.parts[0])) > 0;
        }
        default:
            return false;
        }
    }

    // A comparison of a date against something that may be a DD/MM/YYYY text: Oracle converts the text.
    std::string DateOperand(const Node& n) {
        // Printed as they are: known dates, NULL, binds, unqualified columns and columns of a
        // table in scope. The rest is wrapped in ora_as_date, including string literals and
        // columns of an inline view, whose values may be texts made by TO_CHAR.
        if (IsDate(n)) return Expr(n);
        if (n.kind == Node::Column && n.parts.size() >= 1) {
            if (n.parts.size() == 1 || Resolve(n.parts[n.parts.size() - 2], n.quoted[n.parts.size() - 2]) == 1)
                return Expr(n); // a table column holds dates already
        }
        if (n.kind == Node::Null || n.kind == Node::Bind) return Expr(n);
        return "ora_as_date(" + Expr(n) + ")";
    }

    // The start index lets In skip the tested value in args[0] and print only the list.
    std::string Args(const Node& n, std::size_t from = 0) {
        std::string r;
        for (std::size_t i = from; i < n.args.size(); ++i) {
            if (i > from) r += ", ";
            r += Expr(*n.args[i]);
        }
        return r;
    }

    // Joins the parts of the name with two underscores and adds a call even when no arguments were
    // written: HR.PKG.GET_X(1) gives hr__pkg__get_x(1), and a bare PKG.NEXT_ID gives
    // pkg__next_id(). The database must offer its routines under these names.
    std::string Routine(const Node& n) {
        std::string name;
        for (std::size_t i = 0; i < n.parts.size(); ++i) {
            if (i) name += "__";
            name += n.quoted[i] ? n.parts[i] : Lower(n.parts[i]);
        }
        return Name(name) + "(" + Args(n) + ")";
    }

    // The printer recurses once per level of the tree: each kind of node is printed by a function of its own
    // (kept out of line) so that the frames on that path stay small.
#define PRINT_STEP [[gnu::noinline]] std::string

    [[noreturn, gnu::noinline]] void WrongArgs(const std::string& f, std::size_t pos) const {
        Fail("Wrong number of arguments to " + f, pos);
    }
    [[noreturn, gnu::noinline]] void StarArgument(const Node& n) const { Fail("SQL syntax error near '*'", n.pos); }
    void NoStarArguments(const Node& n) const {
        for (auto& a : n.args)
            if (a->kind == Node::Star) StarArgument(*a);
    }

    PRINT_STEP Decode(const Node& n) {
        // The first argument is tested against pairs of value and result, and a single one left
        // over is the default. DECODE(a, 1, 'x', 'y') has four arguments: the pair at 1 and 2
        // gives WHEN a IS 1 THEN 'x', and index 3 gives ELSE 'y'. IS replaces = because DECODE
        // treats two NULLs as equal.
        auto argc = n.args.size();
        if (argc < 3) WrongArgs("DECODE", n.pos);
        std::string x = Expr(*n.args[0]);
        std::string r = "CASE";
        std::size_t i = 1;
        for (; i + 1 < argc; i += 2) {
            r += " WHEN " + x;
            if (n.args[i]->kind == Node::Null) {
                r += " IS NULL";
            } else {
                r += " IS ";
                r += Expr(*n.args[i]);
            }
            r += " THEN ";
            r += Expr(*n.args[i + 1]);
        }
        if (i < argc) {
            r += " ELSE ";
            r += Expr(*n.args[i]);
        }
        return r + " END";
    }

    // Prints aggregates with and without OVER. The star of COUNT(*) is written out here, and an
    // empty argument list is fine for functions such as ROW_NUMBER.
    PRINT_STEP Analytic(const Node& n, const std::string& f) {
        std::string r = Lower(f) + "(" + (n.distinct ? "DISTINCT " : "");
        for (std::size_t i = 0; i < n.args.size(); ++i) {
            if (i) r += ", ";
            r += n.args[i]->kind == Node::Star ? std::string("*") : Expr(*n.args[i]);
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

    PRINT_STEP Func(const Node& n) {
        // A qualified name goes straight to the database routine, before the built-in names are
        // looked at, so PKG.SUBSTR is not mistaken for SUBSTR.
        if (n.parts.size() > 1) {
            if (n.over || n.distinct) Fail("Unsupported SQL construct 'analytic routine'", n.pos);
            NoStarArguments(n);
            return Routine(n);
        }
        std::string f = Upper(n.parts[0]);
        auto argc = n.args.size();
        if (n.over && !kAggregates.count(f)) Fail("Unsupported SQL construct 'analytic " + f + "'", n.pos);
        if (f == "DECODE") return Decode(n);
        if (f == "NVL") {
            // Oracle's NVL takes exactly two arguments, while coalesce would accept more, so the
            // count must be checked here.
            if (argc != 2) WrongArgs(f, n.pos);
            return "coalesce(" + Args(n) + ")";
        }
        if (f == "NVL2") {
            if (argc != 3) WrongArgs(f, n.pos);
            std::string r = "CASE WHEN " + Expr(*n.args[0]) + " IS NOT NULL THEN ";
            r += Expr(*n.args[1]);
            r += " ELSE ";
            r += Expr(*n.args[2]);
            return r + " END";
        }
        auto m = kMappedFunctions.find(f);
        if (m != kMappedFunctions.end()) {
            if (argc < m->second.minArgs || argc > m->second.maxArgs) WrongArgs(f, n.pos);
            if (n.distinct || n.over) Fail("SQL syntax error near '" + n.parts[0] + "'", n.pos);
            return m->second.name + ("(" + Args(n)) + ")";
        }
        if (kAggregates.count(f)) {
            // With two or more arguments SQLite's min and max are scalar functions, so a wrong
            // call would run and return something else instead of failing.
            if ((f == "MIN" || f == "MAX") && argc != 1) WrongArgs(f, n.pos);
            return Analytic(n, f);
        }
        if (n.over) Fail("Unsupported SQL construct 'analytic " + f + "'", n.pos);
        NoStarArguments(n);
        // a schema-less routine of the database
        std::string r = n.quoted[0] ? QuoteIdent(n.parts[0]) : Name(Lower(n.parts[0]));
        r += n.distinct ? "(DISTINCT " : "(";
        r += Args(n);
        return r + ")";
    }

    std::string Column(const Node& n) {
        if (n.parts.size() >= 3) return Routine(n); // package routine without parentheses
        // With FROM emp e, e.name is found in scope and stays a column, while seq.NEXTVAL has no
        // such table and becomes seq__nextval(). A quoted second part or a (+) mark keeps the name
        // a column.
        if (n.parts.size() == 2 && !n.quoted[1] && Resolve(n.parts[0], n.quoted[0]) == 0 && !n.outer)
            return Routine(n); // schema routine without parentheses: its qualifier is no alias in scope
        std::string r;
        for (std::size_t i = 0; i < n.parts.size(); ++i) {
            if (i) r += ".";
            r += n.quoted[i] ? QuoteIdent(n.parts[i]) : Name(n.parts[i]);
        }
        return r;
    }

    PRINT_STEP Unary(const Node& n) {
        // always a blank after the sign: "- -1" written as "--1" would start a comment in SQLite
        return n.text + " " + Expr(*n.args[0]);
    }

    PRINT_STEP Like(const Node& n) {
        std::string r = Expr(*n.args[0]) + (n.negated ? " NOT LIKE " : " LIKE ");
        r += Expr(*n.args[1]);
        if (n.args.size() > 2) {
            r += " ESCAPE ";
            r += Expr(*n.args[2]);
        }
        return r;
    }

    PRINT_STEP Between(const Node& n) {
        const Node &x = *n.args[0], &lo = *n.args[1], &hi = *n.args[2];
        // As soon as either bound is known to be a date, the value and both bounds go through
        // DateOperand, so a bound written as DD/MM/YYYY text is converted before it is compared.
        bool dates = IsDate(lo) || IsDate(hi);
        std::string r = dates ? DateOperand(x) : Expr(x);
        r += n.negated ? " NOT BETWEEN " : " BETWEEN ";
        r += dates ? DateOperand(lo) : Expr(lo);
        r += " AND ";
        r += dates ? DateOperand(hi) : Expr(hi);
        return r;
    }

    PRINT_STEP In(const Node& n) {
        std::string r = Expr(*n.args[0]) + (n.negated ? " NOT IN (" : " IN (");
        // "x IN ((SELECT ...))" would compare with the first row only: the subquery goes in bare.
        if (n.args.size() == 2 && n.args[1]->kind == Node::SubQuery)
            r += SelectText(*n.args[1]->sub);
        else
            r += Args(n, 1);
        return r + ")";
    }

    PRINT_STEP Case(const Node& n) {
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
        }
        if (n.elseExpr) {
            r += " ELSE ";
            r += Expr(*n.elseExpr);
        }
        return r + " END";
    }

    // A run of operands joined by one operator: AND, OR, or || (one call for the whole run).
    PRINT_STEP Run(const Node& n) {
        // No brackets are added around AND and OR operands: an AND inside an OR binds tighter
        // anyway, and an OR inside an AND can only come from a Paren node, which prints its own.
        // Dates in a concatenation pass through ora_to_char, so that they appear as text in
        // Oracle's manner.
        bool concat = n.text == "||";
        std::string r = concat ? "ora_concat(" : "";
        std::string sep = concat ? ", " : " " + n.text + " ";
        for (std::size_t i = 0; i < n.args.size(); ++i) {
            if (i) r += sep;
            const Node& part = *n.args[i];
            if (concat && IsDate(part)) {
                r += "ora_to_char(";
                r += Expr(part);
                r += ")";
            } else {
                r += Expr(part);
            }
        }
        if (concat) r += ")";
        return r;
    }

    // Two operands and a call or an operator between them.
    std::string Call(const char* f, const Node& l, const Node& r, bool negateRight = false) {
        // negateRight turns a subtraction into an addition: SYSDATE - 7 is printed as
        // ora_date_add(ora_sysdate(), -(7)). The inner brackets make the minus apply to the whole
        // right operand and keep two signs from meeting as "--".
        std::string s = f;
        s += "(";
        s += Expr(l);
        s += negateRight ? ", -(" : ", ";
        s += Expr(r);
        s += negateRight ? "))" : ")";
        return s;
    }
    std::string Infix(const std::string& left, const std::string& op, const std::string& right) {
        std::string s = left;
        s += " ";
        s += op;
        s += " ";
        s += right;
        return s;
    }

    PRINT_STEP Binary(const Node& n) {
        if (n.text == "||" || n.text == "AND" || n.text == "OR") return Run(n);
        const Node &l = *n.args[0], &rr = *n.args[1];
        if (n.text == "+" || n.text == "-") {
            // Both operands dates: the difference is a number of days and a sum is an error. One
            // operand a date: the other is a number of days to add or take away. Neither known to
            // be a date: the code below decides between a plain operator and a call that looks at
            // the values.
            bool ld = IsDate(l), rd = IsDate(rr);
            if (ld && rd) {
                if (n.text == "+") Fail("Invalid date arithmetic: date + date", n.pos);
                return Call("ora_date_diff", l, rr);
            }
            if (ld) return Call("ora_date_add", l, rr, n.text == "-");
            if (rd) {
                if (n.text == "-") Fail("Invalid date arithmetic: number - date", n.pos);
                // The operands are swapped so that the date comes first, as ora_date_add is called
                // with it in the other cases too; 1 + SYSDATE thus gives the same call as SYSDATE
                // + 1.
                return Call("ora_date_add", rr, l);
            }
            // a column or an expression that may hold a date: decided on the value
            if (!IsNumber(l) || !IsNumber(rr)) return Call(n.text == "+" ? "ora_add" : "ora_sub", l, rr);
        }
        if (n.text == "=" || n.text == "<>" || n.text == "<" || n.text == ">" || n.text == "<=" || n.text == ">=") {
            // Conversion is needed only when exactly one side is known to be a date: in
            // TRUNC(SYSDATE) = '01/02/2024' the text is wrapped in ora_as_date. With two dates, or
            // none known, the plain comparison below is right.
            bool ld = IsDate(l), rd = IsDate(rr);
            if (ld != rd) return Infix(ld ? Expr(l) : DateOperand(l), n.text, rd ? Expr(rr) : DateOperand(rr));
        }
        // Division goes through a function because SQLite's own / on two integers drops the
        // fraction: 1 / 2 would give 0, where Oracle gives 0.5.
        if (n.text == "/") return Call("ora_div", l, rr);
        return Infix(Expr(l), n.text, Expr(rr));
    }

    PRINT_STEP Wrapped(const char* before, const std::string& inner, const char* after) {
        std::string r = before;
        r += inner;
        r += after;
        return r;
    }

    // Hands each kind to its printer and returns the finished text. Brackets in the source are
    // Paren nodes and are printed again, so operators need no further ones to keep their grouping.
    std::string Expr(const Node& n) {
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
            // BlockText sets allowOuter_ while it prints the ON conditions made from (+). A mark
            // met at another time, for example in a select list, could not be translated and is
            // refused, not silently dropped.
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
            return Wrapped("", Expr(*n.args[0]), n.negated ? " IS NOT NULL" : " IS NULL");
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

    std::string OrderList(const std::vector<Node::Order>& list) {
        std::string r;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) r += ", ";
            r += Expr(*list[i].expr);
            r += list[i].desc ? " DESC" : "";
            // Oracle sorts NULL as the highest value, SQLite as the lowest. The place is therefore
            // written out each time: last for ascending and first for descending order, unless the
            // statement names it.
            int nulls = list[i].nulls ? list[i].nulls : (list[i].desc ? 1 : 2);
            r += nulls == 1 ? " NULLS FIRST" : " NULLS LAST";
        }
        return r;
    }

    // ---- outer joins

    static void Conjuncts(Node* n, std::vector<Node*>& out) {
        // One level is enough, because the parser keeps a chain of ANDs in a single node. An AND
        // inside brackets is a Paren and stays one condition. The pointers belong to the tree,
        // which must outlive the list.
        if (n->kind == Node::Binary && n->text == "AND") {
            for (auto& a : n->args)
                out.push_back(a.get());
        } else {
            out.push_back(n);
        }
    }

    static void ColumnRefs(const Node& n, std::vector<const Node*>& out) {
        // Collects every column below a condition's operands, marked or not, so that BlockText can
        // see which tables the condition ties together.
        if (n.kind == Node::Column) {
            out.push_back(&n);
            return;
        }
        for (auto& a : n.args)
            ColumnRefs(*a, out);
        if (n.caseOperand) ColumnRefs(*n.caseOperand, out);
        if (n.elseExpr) ColumnRefs(*n.elseExpr, out);
        // subqueries have their own scope: a (+) inside them belongs to them
    }

    static std::string ItemKey(const FromItem& fi) {
        // The alias replaces the table name: in FROM emp e only E can be used as a qualifier.
        // Without an alias the last part of the name counts, so hr.emp is known as EMP.
        if (!fi.alias.empty()) return Key(fi.alias, fi.aliasQuoted);
        if (fi.parts.empty()) return std::string(); // an inline view without alias: nothing can name it
        return Key(fi.parts.back(), fi.quoted.back());
    }

    std::string FromItemText(const FromItem& fi) {
        std::string r;
        if (fi.sub) {
            r = "(" + SelectText(*fi.sub) + ")";
        } else {
            // DUAL does not exist in SQLite and is replaced by a query of one row with its column
            // DUMMY. This applies to the unquoted single name only; a table of that name in a
            // schema is printed like other tables.
            std::string u = fi.parts.size() == 1 && !fi.quoted[0] ? Upper(fi.parts[0]) : "";
            if (u == "DUAL")
                r = "(SELECT 'X' AS DUMMY)";
            else
                r = Flatten(fi.parts, fi.quoted);
        }
        // An item whose printed form differs from its name needs an alias: hr.emp becomes hr__emp
        // emp, so that emp.name still finds it. An inline view without an alias gets a numbered
        // one of the form SUBQ1.
        if (!fi.alias.empty())
            r += " " + (fi.aliasQuoted ? QuoteIdent(fi.alias) : Name(fi.alias));
        else if (fi.sub || fi.parts.size() > 1 || Upper(fi.parts[0]) == "DUAL")
            r += " " + (fi.sub ? std::string("SUBQ") + std::to_string(++anon_)
                               : (fi.quoted.back() ? QuoteIdent(fi.parts.back()) : Name(fi.parts.back())));
        return r;
    }

    std::string BlockText(Block& b) {
        // The scope must be on the stack before any expression is printed, because Column asks it
        // whether a qualifier is a table; without it e.name would be printed as the call
        // e__name().
        Scope scope;
        for (auto& fi : b.from)
            scope.names[ItemKey(fi)] = fi.sub != nullptr;
        scopes_.push_back(scope);

        // find (+) conditions
        std::vector<Node*> conj;
        if (b.where) Conjuncts(b.where.get(), conj);
        // Old outer joins are turned into LEFT JOIN. For FROM a, b WHERE a.id = b.id(+) AND a.x =
        // 1, onConds[B] receives the first condition, deps[B] receives A, and rest keeps the
        // second. The result is FROM a LEFT JOIN b ON a.id = b.id WHERE (a.x = 1).
        std::map<std::string, std::vector<Node*>> onConds;
        std::map<std::string, std::set<std::string>> deps;
        std::vector<Node*> rest;
        for (Node* c : conj) {
            std::vector<const Node*> refs;
            ColumnRefs(*c, refs);
            std::set<std::string> marked, others;
            for (auto* r : refs) {
                std::string q;
                // Only a name of two parts tells its table. An unqualified column is an error when
                // it is marked, since the table to join is then unknown; unmarked it is simply not
                // counted as a dependency.
                if (r->parts.size() == 2) q = Key(r->parts[0], r->quoted[0]);
                if (r->outer) {
                    if (q.empty()) Fail("Unsupported SQL construct '(+)' on an unqualified column", r->pos);
                    marked.insert(q);
                } else if (!q.empty()) {
                    others.insert(q);
                }
            }
            if (marked.empty()) {
                rest.push_back(c);
                continue;
            }
            if (marked.size() > 1) Fail("ORA-01468: a predicate may reference only one outer-joined table", c->pos);
            const std::string& x = *marked.begin();
            // The marked table must stand in the FROM of this very block; a table of an enclosing
            // query cannot be joined here.
            if (!scope.names.count(x)) Fail("ORA-00904: unknown table in outer join '" + x + "'", c->pos);
            onConds[x].push_back(c);
            // A dependency is recorded for tables of this block only. Those of an enclosing query
            // are visible in the ON condition anyway, and waiting for them would block the
            // ordering below for ever.
            for (auto& o : others)
                if (o != x && scope.names.count(o)) deps[x].insert(o);
        }
        // The two styles cannot be combined in one block, in Oracle either. It also means that the
        // reordering below has no ANSI joins to keep in sequence.
        bool hasAnsi = std::any_of(b.from.begin(), b.from.end(), [](const FromItem& f) { return !f.join.empty(); });
        if (hasAnsi && !onConds.empty())
            Fail("ORA-25156: old style outer join (+) cannot be used with ANSI joins", b.pos);

        std::string r = "SELECT ";
        if (b.distinct) r += "DISTINCT ";
        for (std::size_t i = 0; i < b.items.size(); ++i) {
            auto& it = b.items[i];
            if (i) r += ", ";
            r += Expr(*it.expr);
            if (!it.alias.empty()) {
                if (it.aliasQuoted) {
                    r += " AS " + QuoteIdent(it.alias);
                    // The name is reported to the caller because its case was chosen on purpose,
                    // while unquoted aliases are printed in upper case, as Oracle names its result
                    // columns.
                    tr_.quotedAliases.push_back(it.alias);
                } else {
                    r += " AS " + QuoteIdent(rtl::AnsiUpperCase(it.alias));
                }
            } else if (it.expr->kind != Node::Column && it.expr->kind != Node::Star) {
                // Without this SQLite would name the column after the rewritten text, for example
                // ora_add(a, 1). The name is made from the source instead, so that programs find
                // the column under the name Oracle gives it.
                r += " AS " + QuoteIdent(ExprName(it));
            }
        }
        r += " FROM ";
        // With no (+) the items keep their source order, and each is printed with its own join
        // text and ON condition.
        if (onConds.empty()) {
            for (std::size_t i = 0; i < b.from.size(); ++i) {
                auto& fi = b.from[i];
                if (i) r += fi.join.empty() ? ", " : " " + fi.join + " ";
                r += FromItemText(fi);
                if (fi.on) r += " ON " + Expr(*fi.on);
            }
        } else {
            // Tables that carry no mark come first, as a comma list. They are the base onto which
            // the marked ones are joined, and there must be at least one.
            std::set<std::string> emitted;
            bool first = true;
            for (auto& fi : b.from) {
                if (onConds.count(ItemKey(fi))) continue;
                r += (first ? "" : ", ") + FromItemText(fi);
                first = false;
                emitted.insert(ItemKey(fi));
            }
            if (first) Fail("ORA-01416: two tables cannot be outer-joined to each other", b.pos);
            std::vector<FromItem*> pending;
            for (auto& fi : b.from)
                if (onConds.count(ItemKey(fi))) pending.push_back(&fi);
            while (!pending.empty()) {
                // Takes the first table whose partners have all been printed, as an ON condition
                // may only name tables to its left. For FROM c, b, a WHERE a.id = b.id(+) AND b.id
                // = c.id(+), a is the base, c must wait for b, and the joins come out as b, then
                // c. When none is ready, the tables wait for each other in a circle.
                auto it = std::find_if(pending.begin(), pending.end(), [&](FromItem* fi) {
                    for (auto& d : deps[ItemKey(*fi)])
                        if (!emitted.count(d)) return false;
                    return true;
                });
                if (it == pending.end()) Fail("ORA-01416: two tables cannot be outer-joined to each other", b.pos);
                FromItem* fi = *it;
                std::string k = ItemKey(*fi);
                r += " LEFT JOIN " + FromItemText(*fi) + " ON ";
                // Switched on just for the ON text and off again below, so that a mark elsewhere
                // in the block is still refused.
                allowOuter_ = true;
                auto& cs = onConds[k];
                for (std::size_t i = 0; i < cs.size(); ++i)
                    r += (i ? " AND " : "") + std::string(cs.size() > 1 ? "(" : "") + Expr(*cs[i]) +
                         (cs.size() > 1 ? ")" : "");
                allowOuter_ = false;
                emitted.insert(k);
                pending.erase(it);
            }
        }
        if (!rest.empty()) {
            r += " WHERE ";
            // Without outer joins nothing was taken out of the condition and it is printed whole.
            // Otherwise only the remaining conditions are joined; those moved to ON must not
            // appear here, as they would throw away the rows without a partner.
            if (onConds.empty()) {
                r += Expr(*b.where);
            } else {
                for (std::size_t i = 0; i < rest.size(); ++i)
                    r += (i ? " AND " : "") + std::string("(") + Expr(*rest[i]) + ")";
            }
        }
        if (!b.groupBy.empty()) {
            r += " GROUP BY ";
            for (std::size_t i = 0; i < b.groupBy.size(); ++i)
                r += (i ? ", " : "") + Expr(*b.groupBy[i]);
        }
        if (b.having) r += " HAVING " + Expr(*b.having);
        scopes_.pop_back();
        return r;
    }

    std::string ExprName(const SelItem& it) {
        // Oracle names an unaliased expression after its text, upper-cased, without blanks
        std::string name;
        // Joining the tokens leaves out the blanks and comments between them: "a + 1" is named A+1
        // and "count( * )" is named COUNT(*). Blanks inside a literal belong to its token and
        // stay. The result is cut to 30 bytes.
        for (std::size_t i = it.from; i < it.to && i < toks_->size(); ++i) {
            const Token& t = (*toks_)[i];
            name += sql_.substr(t.pos, t.endPos - t.pos);
        }
        name = Upper(name);
        if (name.size() > 30) name.resize(30);
        return name;
    }

    std::string SelectText(Select& s) {
        // Prints the blocks in sequence with their set operators. Needs the Select as non-const,
        // because BlockText collects pointers into its WHERE trees, though it does not change
        // them.
        std::string r;
        for (std::size_t i = 0; i < s.blocks.size(); ++i) {
            if (i) r += " " + s.setOps[i - 1] + " ";
            r += BlockText(s.blocks[i]);
        }
        if (!s.orderBy.empty()) {
            // ORDER BY sees the first block's sources (for plain queries)
            if (s.blocks.size() == 1) {
                // BlockText has already removed its scope at this point, so the same one is built
                // again for ORDER BY; without it ORDER BY e.name would turn into a routine call.
                // For a compound no single block's tables apply, and none are pushed.
                Scope scope;
                for (auto& fi : s.blocks[0].from)
                    scope.names[ItemKey(fi)] = fi.sub != nullptr;
                scopes_.push_back(scope);
                r += " ORDER BY " + OrderList(s.orderBy);
                scopes_.pop_back();
            } else {
                r += " ORDER BY " + OrderList(s.orderBy);
            }
        }
        return r;
    }

    // Like FromItemText, a qualified target gets its last part as an alias: DELETE FROM hr.emp
    // gives hr__emp AS emp, so conditions written with emp.x remain valid.
    std::string TableTarget(const FromItem& fi) {
        std::string r = Flatten(fi.parts, fi.quoted);
        if (!fi.alias.empty())
            r += " AS " + (fi.aliasQuoted ? QuoteIdent(fi.alias) : Name(fi.alias));
        else if (fi.parts.size() > 1)
            r += " AS " + (fi.quoted.back() ? QuoteIdent(fi.parts.back()) : Name(fi.parts.back()));
        return r;
    }

    // Must run before the expressions of the statement are printed, so that names qualified with
    // the target are read as columns and not as routines.
    void PushTarget(const FromItem& fi) {
        Scope sc;
        sc.names[ItemKey(fi)] = false;
        scopes_.push_back(sc);
    }

    // Must be set before a query is printed: ExprName follows this pointer to name unaliased
    // expressions.
    const std::vector<Token>* toks_ = nullptr;
    bool allowOuter_ = false;

private:
    const std::string& sql_;
    Translation& tr_;
    std::map<std::string, TFieldType> types_;
    std::unordered_map<std::string, std::size_t> paramIndex_; // bind name -> its ?N
    std::vector<Scope> scopes_;
    // Counts through the whole translation and not per block, so the made-up names differ between
    // nested queries too.
    int anon_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Statements

std::string Statement(Parser& p, Printer& pr, bool inBlock) {
    // Parses and prints one statement and leaves the semicolon to the caller. Within a block the
    // same printer serves all the statements, so parameter numbers run on: a bind used in two
    // statements keeps one number, and paramNames covers the whole block.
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
        // The target comes into scope before the condition is printed. The expression tree is a
        // temporary freed at the end of the line, which is fine because Expr returns a string of
        // its own.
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
            std::string col = p.Peek().kind == Tk::QIdent ? QuoteIdent(p.Peek().text) : Name(p.Peek().text);
            p.Advance();
            // SQLite's SET takes bare column names, so an alias before the column is read and
            // dropped; only the last name is printed.
            if (p.IsOp(".")) { // alias.column
                p.Advance();
                if (p.Peek().kind != Tk::Ident && p.Peek().kind != Tk::QIdent) p.Unexpected();
                col = p.Peek().kind == Tk::QIdent ? QuoteIdent(p.Peek().text) : Name(p.Peek().text);
                p.Advance();
            }
            p.ExpectOp("=");
            r += (first ? "" : ", ") + col + " = " + pr.Expr(*p.ParseExpr());
            first = false;
        } while (p.AcceptOp(","));
        if (p.AcceptKw("WHERE")) r += " WHERE " + pr.Expr(*p.ParseExpr());
        return r;
    }
    if (p.AcceptKw("INSERT")) {
        p.ExpectKw("INTO");
        FromItem fi = p.ParseTableRef();
        std::string r = "INSERT INTO " + pr.TableTarget(fi);
        // The word after the bracket decides: anything but SELECT makes it a column list.
        if (p.IsOp("(") && !p.IsKw("SELECT", 1)) {
            p.AcceptOp("(");
            r += " (";
            bool first = true;
            do {
                const Token& t = p.Peek();
                if (t.kind != Tk::Ident && t.kind != Tk::QIdent) p.Unexpected();
                r += (first ? "" : ", ") + (t.kind == Tk::QIdent ? QuoteIdent(t.text) : Name(t.text));
                first = false;
                p.Advance();
            } while (p.AcceptOp(","));
            p.ExpectOp(")");
            r += ")";
        }
        // The target is not brought into scope here, since values cannot refer to its columns. A
        // qualified name such as seq.NEXTVAL is therefore printed as a routine call.
        if (p.AcceptKw("VALUES")) {
            p.ExpectOp("(");
            r += " VALUES (";
            bool first = true;
            do {
                r += (first ? "" : ", ") + pr.Expr(*p.ParseExpr());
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
        // The empty statement of PL/SQL yields an empty text, which the caller leaves out of its
        // list.
        if (p.AcceptKw("NULL")) return "";
        // procedure call
        const Token& t = p.Peek();
        if (t.kind != Tk::Ident && t.kind != Tk::QIdent) p.Unexpected();
        // A procedure call is read like a function call and may lack brackets. Routine prints it
        // directly, without the table of built-in functions: hr.pkg.run(:a, 1) gives SELECT
        // hr__pkg__run(?1, 1), as SQLite runs functions only within a statement.
        auto call = p.ParsePrimary();
        if (call->kind != Node::Func && call->kind != Node::Column) p.Unsupported("PL/SQL statement", at);
        if (p.IsOp(":=")) p.Unsupported("PL/SQL assignment", p.Peek().pos);
        return "SELECT " + pr.Routine(*call);
    }
    p.Unsupported(p.Peek().kind == Tk::Ident ? Upper(p.Peek().text) : p.Peek().text, at);
}

// The token buffer of this thread: its capacity serves the next statement, unless a huge text left it huge.
struct TokenBuffer {
    // Refers to one buffer per thread, and Tokenize clears it. Two TokenBuffer objects must
    // therefore not be in use at once on a thread: the second would wipe the tokens that the first
    // one's parser still reads.
    std::vector<Token>& tokens;
    TokenBuffer() : tokens(Buffer()) {}
    ~TokenBuffer() {
        // Swapping with an empty vector gives the memory back; clear alone would keep the capacity
        // for the life of the thread.
        if (tokens.capacity() > 65536) std::vector<Token>().swap(tokens);
    }
    static std::vector<Token>& Buffer() {
        static thread_local std::vector<Token> buffer;
        return buffer;
    }
};

} // namespace

std::vector<std::string> ScanParamNames(const std::string& sql) {
    std::vector<std::string> names;
    // Spares the tokenizer for statements without a colon. A colon found here may still stand in a
    // literal or a comment, which only the tokens can tell.
    if (sql.find(':') == std::string::npos) return names;
    TokenBuffer buf;
    auto& toks = buf.tokens;
    try {
        Tokenize(sql, toks);
    } catch (const EDatabaseError&) {
        return names; // the statement fails with its own message when it runs
    }
    // Names are compared without case but returned as first written, in source order: ":id, :ID,
    // :x" gives id and x. The paramNames of a translation differ in both respects: they are in
    // upper case and in order of printing.
    std::unordered_set<std::string> seen;
    for (auto& t : toks)
        if (t.kind == Tk::Bind && seen.insert(Upper(t.text)).second) names.push_back(t.text);
    return names;
}

// The whole text is tokenized first, so a bad character anywhere fails before any parsing. The
// first words then choose between SET ROLE, a PL/SQL block and a single statement. Each path
// checks that nothing is left over, so a second statement after the semicolon is refused and not
// ignored.
Translation TranslateOracle(const std::string& sql, const std::vector<std::pair<std::string, TFieldType>>& paramTypes) {
    Translation tr;
    TokenBuffer buf;
    auto& tokens = buf.tokens;
    Tokenize(sql, tokens);
    Parser p(sql, tokens);
    Printer pr(sql, paramTypes, tr);
    pr.toks_ = &p.Tokens();
    // Reached for a text of blanks and comments as well, since those produce no tokens.
    if (p.AtEnd()) throw EDatabaseError("Empty SQL statement");

    if (p.IsKw("SET") && p.IsKw("ROLE", 1)) {
        p.AcceptKw("SET");
        p.AcceptKw("ROLE");
        const Token& role = p.Peek();
        if (role.kind != Tk::Ident && role.kind != Tk::QIdent) p.Unexpected();
        // An unquoted role name is folded to upper case as Oracle does with names, while a quoted
        // one keeps its case.
        std::string roleName = role.kind == Tk::QIdent ? role.text : Upper(role.text);
        p.Advance();
        std::string secret;
        if (p.AcceptKw("IDENTIFIED")) {
            p.ExpectKw("BY");
            const Token& s = p.Peek();
            // The word after BY is taken as written, with its case kept. A string literal in
            // single quotes is not accepted here.
            if (s.kind != Tk::Ident && s.kind != Tk::QIdent && s.kind != Tk::Number) p.Unexpected();
            secret = s.text;
            p.Advance();
        }
        p.AcceptOp(";");
        if (!p.AtEnd()) p.Unexpected();
        tr.kind = Translation::SetRole;
        tr.secret = secret;
        tr.sql = "SELECT set_role(" + QuoteString(roleName) + ", " + QuoteString(secret) + ")";
        tr.statements.push_back(tr.sql);
        return tr;
    }

    if (p.IsKw("BEGIN") || p.IsKw("DECLARE")) {
        if (p.IsKw("DECLARE")) p.Unsupported("DECLARE", p.Peek().pos);
        p.AcceptKw("BEGIN");
        tr.kind = Translation::Block;
        while (!p.IsKw("END")) {
            if (p.AtEnd()) p.Unexpected();
            // These words have to be refused before Statement sees them. Several are not reserved,
            // so COMMIT; would otherwise be read as a procedure without arguments and become
            // SELECT commit().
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
        // The joined text is for callers that want the block as one string; statements holds the
        // same parts one by one. A block with nothing but NULL; leaves both empty.
        for (std::size_t i = 0; i < tr.statements.size(); ++i)
            tr.sql += (i ? "; " : "") + tr.statements[i];
        return tr;
    }

    // Has to be decided before Statement consumes the tokens, and with the same test that
    // Statement uses to recognise a query.
    bool query = p.StartsQuery() || (p.IsOp("(") && p.IsKw("SELECT", 1));
    tr.sql = Statement(p, pr, false);
    p.AcceptOp(";");
    if (!p.AtEnd()) p.Unexpected();
    tr.kind = query ? Translation::Query : Translation::Command;
    tr.statements.push_back(tr.sql);
    return tr;
}

} // namespace db
