// The printer of the Oracle dialect.
// Takes the syntax tree and the rewrites' decisions; gives SQLite's text: schema names flattened, routines as
// calls, the dialect's functions as the driver's SQLite functions, (+) conditions as LEFT JOINs, date arithmetic
// as calls, unaliased expressions named as Oracle names them, NULLs ordered as Oracle orders them, and bind
// variables as numbered parameters (their names collected in the Translation). A text that would pass SQLite's
// length limit fails as it grows, with EDatabaseError.
#pragma once

#include "platform/db/Oracle.h"
#include "platform/db/dialect/OracleRewrites.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace db::dialect {

std::string QuoteIdent(const std::string& s);
std::string QuoteString(const std::string& s);
// an unquoted name as the back end reads it
std::string Name(const std::string& s, SqlTarget target = SqlTarget::Sqlite);
// a quoted name as the back end reads it
std::string QuotedName(const std::string& s, SqlTarget target = SqlTarget::Sqlite);
// the name a result column whose alias was written unquoted comes back with
std::string FoldedName(const std::string& s, SqlTarget target = SqlTarget::Sqlite);

class Printer {
public:
    Printer(const TokenStream& tokens, const std::vector<std::pair<std::string, TFieldType>>& types,
            Translation& tr, SqlTarget target = SqlTarget::Sqlite);

    std::string SelectText(Select& s);
    std::string Expr(const Node& n);
    std::string Routine(const Node& n);
    std::string TableTarget(const FromItem& fi);
    void PushTarget(const FromItem& fi); // the target of DELETE or UPDATE, in scope for what follows

    std::string Nm(const std::string& s) const { return Name(s, target_); }       // an unquoted name
    std::string Qn(const std::string& s) const { return QuotedName(s, target_); } // a quoted name
    SqlTarget Target() const { return target_; }

    // Fails once a text being built passes SQLite's length limit.
    void Room(const std::string& text, std::size_t pos) const;
    void Room(std::size_t size, std::size_t pos) const;

private:
    [[noreturn]] void Fail(const std::string& msg, std::size_t pos) const;
    [[noreturn]] void WrongArgs(const std::string& f, std::size_t pos) const;
    [[noreturn]] void StarArgument(const Node& n) const;
    void NoStarArguments(const Node& n) const;

    std::string Param(const std::string& name);
    std::string Flatten(const std::vector<std::string>& parts, const std::vector<bool>& quoted) const;
    int Resolve(const std::string& q, bool quoted) const;
    std::string DateOperand(const Node& n);
    std::string Args(const Node& n, std::size_t from = 0);
    std::string AgainstColumn(const Node& column, const Node& text);

    // BoundNumber: against a bind given a number, which converts a text on the other side as a number would
    enum class Compared { AsTheyAre, Numbers, Texts, BoundNumber };
    std::string Operand(const Node& n, Compared as);
    Compared ComparedAs(const Node& n, std::size_t from = 0) const;
    bool TableColumn(const Node& n) const;

    char ChoiceType(const Node& n) const;
    std::string Choice(const Node& n, char as);
    std::string Choices(const Node& n);
    std::string Marked(const Node& a);
    std::string ServerArg(const Node& a, char kind);
    std::string ServerCall(const Node& n, const std::string& f, const std::string& name);
    std::string Decode(const Node& n);
    std::string Extreme(const Node& n, const std::string& f);
    std::string Analytic(const Node& n, const std::string& f);
    std::string Func(const Node& n);
    std::string Column(const Node& n);
    bool IsRowId(const Node& n) const;
    std::string Unary(const Node& n);
    std::string Like(const Node& n);
    std::string Between(const Node& n);
    std::string In(const Node& n);
    std::string Case(const Node& n);
    std::string Run(const Node& n);
    std::string Call(const char* f, const Node& l, const Node& r, bool negateRight = false);
    std::string Binary(const Node& n);
    std::string Wrapped(const char* before, const std::string& inner, const char* after);
    std::string OrderList(const std::vector<Node::Order>& list);

    std::string FromItemText(const FromItem& fi);
    std::string BlockText(Block& b, bool resultBlock);
    char ExpressionType(const Node& n) const;
    char TypeSource(const Node& n, const Block& b, std::string& table, std::string& column) const;
    char ColumnSource(const Node& e, const Block& b, std::string& table, std::string& column) const;
    std::string ExprName(const SelItem& it);

    const TokenStream& tokens_;
    SqlTarget target_;
    const std::string& sql_;
    Translation& tr_;
    Typing typing_;
    std::unordered_map<std::string, std::size_t> paramIndex_; // bind name -> its ?N
    std::vector<Scope> scopes_;
    int anon_ = 0;
    int selects_ = 0; // queries begun: the first is the statement's own
    // What the server's planner spends on the statement's compound queries: for each, its terms squared times its
    // columns (it grows so, in time and memory), summed over the statement.
    double compoundCost_ = 0;
    bool allowOuter_ = false;
};

} // namespace db::dialect
