// The parser of the Oracle dialect.
// Takes the tokens of a statement; gives its syntax tree: query blocks (select list, FROM items with aliases
// and joins, WHERE, GROUP BY, HAVING), compounds with their ORDER BY, and expressions with their operators,
// calls, CASE, subqueries and (+) marks. Names stay as written; nothing is rewritten here.
//
// The parser also holds the statement to the limits the driver keeps on both back ends while it reads (SQLite's,
// the tighter), so that a hostile text fails at the place it passes one, before a large tree is built: the depth
// SQLite gives the printed expressions, the terms of a compound SELECT, the functions the dialect knows. Errors are EDatabaseError naming the line and column.
#pragma once

#include "platform/db/dialect/OracleTokenizer.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace db::dialect {

// SQLite's limits as the driver sets them on every connection; the translator refuses what passes them.
constexpr int kMaxExprDepth = 1000;          // SQLITE_LIMIT_EXPR_DEPTH
constexpr int kMaxCompoundTerms = 500;       // SQLITE_LIMIT_COMPOUND_SELECT
constexpr int kMaxServerCompoundCost = 1'000'000; // on the server: terms squared times columns, over a statement
constexpr int kMaxSqlLength = 4'000'000;     // SQLITE_LIMIT_SQL_LENGTH, in bytes, before and after translation
constexpr int kMaxValueLength = 32 << 20;    // SQLITE_LIMIT_LENGTH: the longest text or blob value
constexpr int kMaxBinds = 32766;             // SQLITE_LIMIT_VARIABLE_NUMBER: distinct bind names of a statement

// Oracle's own limits, counted while the statement is read so that nothing grows past them.
constexpr std::size_t kMaxListItems = 1000;     // expressions of an IN list or a row (ORA-01795)
constexpr std::size_t kMaxSelectItems = 1000;   // columns of a select list (ORA-01792)
constexpr std::size_t kMaxFunctionArgs = 127;   // arguments of a function SQLite calls (SQLITE_MAX_FUNCTION_ARG)
constexpr std::size_t kMaxDecodeArgs = 255;     // arguments of DECODE (written out as CASE)

// Trees are bounded in height so that every walk over them (printer, rewrites, destructors) stays well within
// the stack; beyond it a statement fails with a message. A query block counts as several levels: printing it
// takes several nested calls. Chains of AND, OR and || are kept flat and do not count by their length.
constexpr int kMaxHeight = 500;
constexpr int kSelectLevels = 4;

struct Select;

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
    std::vector<std::unique_ptr<Node>> args; // operands / arguments / CASE whens (cond, result pairs)
    std::unique_ptr<Node> caseOperand;
    std::unique_ptr<Node> elseExpr;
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
    int height = 1;                  // levels of the tree below and including this node
    int sqliteHeight = 1;            // the height SQLite gives the printed expression (never more than it does)
    int nestedHeight = 0;            // what resolving the subqueries inside adds to it in SQLite
    mutable signed char date = -1;   // IsDate of the rewrites, once known
    mutable signed char number = -1; // IsNumber of the rewrites, once known

    Node() = default;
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

struct SelItem {
    NodeP expr;
    std::string alias;
    bool aliasQuoted = false;
    std::size_t from = 0, to = 0; // token range of the expression
};

struct FromItem {
    std::vector<std::string> parts; // table name parts
    std::vector<bool> quoted;
    std::shared_ptr<Select> sub;
    std::string alias;
    bool aliasQuoted = false;
    std::string join; // "" for a comma item, else "JOIN", "LEFT JOIN", ...
    NodeP on;
    std::size_t pos = 0;
};

struct Block {
    bool distinct = false;
    std::vector<SelItem> items;
    std::vector<FromItem> from;
    NodeP where;
    std::vector<NodeP> groupBy;
    NodeP having;
    std::size_t pos = 0;
};

struct Select {
    std::vector<Block> blocks;
    std::vector<std::string> setOps; // between blocks
    std::vector<Node::Order> orderBy;
    int height = 1;        // as a node's: the deepest expression inside plus the levels of the query itself
    int sqliteHeight = 0;  // SQLite's height of the query: its deepest expression outside FROM
    int resolveHeight = 0; // the deepest SQLite reaches resolving the query's expressions and subqueries
};

class Parser {
public:
    explicit Parser(const TokenStream& tokens) : sql_(tokens.Text()), t_(tokens) {}

    const Token& Peek(std::size_t k = 0) const { return t_.At(p_ + k); }
    bool AtEnd() const { return Peek().kind == Tk::End; }
    std::size_t Pos() const { return p_; }
    const TokenStream& Tokens() const { return t_; }

    bool IsKw(const char* kw, std::size_t k = 0) const;
    bool IsOp(const char* op, std::size_t k = 0) const {
        const Token& t = Peek(k);
        return t.kind == Tk::Op && t.text == op;
    }
    void Advance() {
        if (!AtEnd()) ++p_;
    }
    bool AcceptKw(const char* kw);
    bool AcceptOp(const char* op);
    void ExpectKw(const char* kw);
    void ExpectOp(const char* op);

    [[noreturn]] void Fail(const std::string& msg, std::size_t pos) const;
    [[noreturn]] void Unexpected() const;
    [[noreturn]] void Unsupported(const std::string& construct, std::size_t pos) const;

    // A query starts here (a parenthesised "(SELECT" is read as a scalar subquery by expressions).
    bool StartsQuery() const { return IsKw("SELECT") || IsKw("WITH"); }

    std::shared_ptr<Select> ParseSelect();
    FromItem ParseTableRef();
    NodeP ParseExpr();   // an expression; t.* only stands as an item of a select list
    NodeP ParsePrimary(); // also a PL/SQL block's procedure call

private:
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser);
        ~Depth() { --p.depth_; }
    };

    [[noreturn]] void TooDeep(std::size_t pos) const;
    [[noreturn]] void TooLarge(std::size_t pos) const;
    [[noreturn]] void StarMisplaced(const Node& n) const;
    void CountListItem(std::size_t items) const;

    NodeP Make(Node::Kind k, std::size_t pos);
    void Grow(Node& n, int childHeight);
    void Add(Node& n, NodeP child);
    void Measure(Node& n, const Node& child, std::size_t at);
    void MeasureSelect(Select& sel);

    std::vector<Node::Order> ParseOrderList();
    Block ParseBlock();
    void ParseFromList(std::vector<FromItem>& from);
    bool AtAlias() const;

    NodeP ParseItem();
    NodeP ParseRun(const char* op, NodeP (Parser::*operand)());
    NodeP Infix(NodeP l, NodeP (Parser::*operand)());
    NodeP ParseOr();
    NodeP ParseAnd();
    NodeP ParseNot();
    NodeP ParseComparison();
    NodeP ParseAdditive();
    NodeP ParseMultiplicative();
    NodeP ParseUnary();
    void ParseOver(Node& n);
    NodeP ParseLiteral();
    NodeP ParseParenthesised();
    NodeP ParseKeyword(const std::string& upper);
    NodeP ParseName();
    void ParseCall(Node& n);
    NodeP ParseCase();
    NodeP ParseExists();
    NodeP ParseSubQuery(Node::Kind kind, std::size_t at);

    const std::string& sql_;
    const TokenStream& t_;
    std::size_t p_ = 0;
    int depth_ = 0;
    std::unordered_set<std::string> binds_; // distinct bind names read so far
};

} // namespace db::dialect
