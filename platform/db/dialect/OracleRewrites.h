// The rewrites of the Oracle dialect, decided on the syntax tree for both back ends.
// Takes parsed nodes and query blocks; gives the decisions the printers write out: which of the back end's
// functions stands for each function of the dialect (and that no other name is called), which expressions are
// dates (date arithmetic and comparisons with texts become calls), and how (+) conditions become LEFT JOINs in
// the order their tables depend on each other. Nothing here writes SQL text.
#pragma once

#include "platform/db/dialect/OracleParser.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace db::dialect {

// ---- functions

struct MappedFunction {
    std::string name; // the back end's function ("" keeps the argument as it is)
    std::size_t minArgs, maxArgs;
};

// The dialect's function that maps one to one onto a function of the back end, or nullptr.
const MappedFunction* FindMapped(const std::string& upperName);
bool IsAggregate(const std::string& upperName);   // aggregates and window functions
bool IsNumericFunction(const std::string& upperName);

// A call without a schema names a function of the dialect, or fails with ORA-00904 naming it and its place.
void CheckFunctionName(const Node& call, const std::string& sql);
[[noreturn]] void UnknownName(const Node& call, const std::string& sql);

// Whether the printed call is a call of its own in SQLite (one that keeps its argument is not).
bool AddsLevel(const Node& call);

// ---- dates and numbers

// The type of each expression as far as the statement tells: dates (date parameters, SYSDATE, date literals,
// date functions and date arithmetic) and expressions that can never be dates. Each node is asked once: the
// answers are kept on the node, so a chain is walked once and not at each level.
class Typing {
public:
    explicit Typing(const std::vector<std::pair<std::string, TFieldType>>& paramTypes);
    bool IsDate(const Node& n) const;
    bool IsNumber(const Node& n) const;
    // Known from the statement alone to give a number, or a text (never a column, bind or NULL): where the two
    // meet in a comparison Oracle converts the text to a number.
    bool IsNumeric(const Node& n) const;
    bool IsText(const Node& n) const;
    bool IsNumberBind(const Node& n) const; // a bind given a number
    bool IsTextBind(const Node& n) const;   // a bind given a text

private:
    bool DateKind(const Node& n) const;
    bool NumberKind(const Node& n) const;
    std::map<std::string, TFieldType> types_;
};

// ---- names in scope

struct Scope {
    // alias (upper-cased for unquoted names) -> whether it names an inline view
    std::map<std::string, bool> names;
    // alias -> the name of the table it names, its parts joined by "__" (lower case where unquoted); none for an
    // inline view
    std::map<std::string, std::string> tables;
};

std::string Key(const std::string& name, bool quoted);
std::string ItemKey(const FromItem& fi); // the name a FROM item goes by ("" for an inline view without alias)
Scope BlockScope(const Block& b);
std::string TableName(const FromItem& fi);

// ---- outer joins

// A block's (+) conditions: the tables they outer-join, each with its conditions, in the order to join them.
struct OuterJoins {
    std::map<std::string, std::vector<Node*>> on; // outer-joined table -> its conditions
    std::vector<Node*> rest;                       // the other conjuncts of WHERE
    std::vector<FromItem*> inner;                  // the tables that are not outer-joined, in FROM order
    std::vector<FromItem*> outer;                  // the outer-joined ones, each after those it depends on
    std::map<std::string, std::set<std::string>> deps; // outer-joined table -> the tables its conditions name
    bool circular = false;                         // no order exists (or every table is outer-joined)
    bool empty() const { return on.empty(); }
};

// Raises EDatabaseError (ORA-01468, ORA-00904, ORA-25156) for (+) conditions Oracle refuses.
OuterJoins PlanOuterJoins(Block& b, const Scope& scope, const std::string& sql);

} // namespace db::dialect
