// The printer of the Oracle dialect.
// Takes the syntax tree and the rewrites' decisions; gives the text a back end runs: routines as calls, the
// dialect's functions as the functions the back end carries (ora_*), (+) conditions as LEFT JOINs, date arithmetic
// as calls, unaliased expressions named as Oracle names them, NULLs ordered as Oracle orders them, and bind
// variables as numbered parameters (their names collected in the Translation). A text that would pass the length
// limit fails as it grows, with EDatabaseError.
//
// The printing is shared; what a back end writes its own way is a small set of hooks, each back end's printer in
// a file of its own: SqlitePrinter.cpp (the embedded file) and PgPrinter.cpp (the server). MakePrinter picks one.
#pragma once

#include "platform/db/Oracle.h"
#include "platform/db/dialect/OracleRewrites.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace db::dialect {

std::string QuoteIdent(const std::string& s);
std::string QuoteString(const std::string& s);

class Printer;
using PrinterTypes = std::vector<std::pair<std::string, TFieldType>>;
// The printer of a back end (SQLite unless told).
std::unique_ptr<Printer> MakePrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr,
                                     SqlTarget target = SqlTarget::Sqlite);
std::unique_ptr<Printer> MakeSqlitePrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr);
std::unique_ptr<Printer> MakePgPrinter(const TokenStream& tokens, const PrinterTypes& types, Translation& tr);

class Printer {
public:
    virtual ~Printer() = default;

    std::string SelectText(Select& s);
    std::string Expr(const Node& n);
    std::string Routine(const Node& n);
    std::string TableTarget(const FromItem& fi);
    void PushTarget(const FromItem& fi); // the target of DELETE or UPDATE, in scope for what follows
    void PopTarget();                    // out of scope once its statement is printed

    std::string Nm(const std::string& s) const { return Name(s); }       // an unquoted name
    std::string Qn(const std::string& s) const { return QuotedName(s); } // a quoted name

    // Fails once a text being built passes the length limit.
    void Room(const std::string& text, std::size_t pos) const;
    void Room(std::size_t size, std::size_t pos) const;

protected:
    Printer(const TokenStream& tokens, const PrinterTypes& types, Translation& tr);

    // ---- what each back end writes its own way

    // An unquoted name as the back end reads it.
    virtual std::string Name(const std::string& s) const = 0;
    // A quoted name as the back end reads it.
    virtual std::string QuotedName(const std::string& s) const = 0;
    // The name a result column whose alias was written unquoted comes back with.
    virtual std::string FoldedName(const std::string& s) const = 0;
    // The name a result column named by QuotedName(name) comes back with.
    virtual std::string ReturnedName(const std::string& name) const = 0;
    // The select item's text after an alias written unquoted (name: the alias folded).
    virtual std::string UnquotedAlias(const std::string& alias, const std::string& name) const = 0;
    // The marker of the n-th bind variable (from 1).
    virtual std::string ParamMarker(std::size_t n) const = 0;
    // A table or view named with its schema (two parts or more).
    virtual std::string SchemaObject(const std::vector<std::string>& parts, const std::vector<bool>& quoted) const = 0;
    // The name a routine of the host's packages is called by; `kept` the name as the back end keeps it.
    virtual std::string RoutineName(const Node& n, std::string& kept) const = 0;
    // A compound query about to be printed (the back end may refuse one too costly for it).
    virtual void CompoundQuery(const Select& s) = 0;
    // How ROWID is read (it comes back named rowid); none where the back end has a column of that name.
    virtual std::optional<std::string> RowAddress() const = 0;
    // Equality that holds between two NULLs too (DECODE's).
    virtual const char* NullSafeEquals() const = 0;
    // Whether a table's column compares with a number bind as the column's type says (else it is converted).
    virtual bool ColumnsCompareByType() const = 0;
    // NULL as a number, where numbers are compared or computed.
    virtual std::string NumberNull() const = 0;
    // n as its text, where Oracle converts it to one.
    virtual std::string AsText(const Node& n) = 0;
    // An argument the back end may not be able to type on its own (NULL, a literal, a text bind).
    virtual std::string Marked(const Node& a) = 0;
    // The first argument of an aggregate f.
    virtual std::string AggregateArg(const Node& a, const std::string& f) = 0;
    // A function of the dialect that the rewrites map to a function of the back end (with the casts its
    // arguments need there), but GREATEST, LEAST and NULLIF.
    virtual std::string MappedCall(const Node& n, const std::string& f, const MappedFunction& m) = 0;
    // GREATEST or LEAST.
    virtual std::string Extreme(const Node& n, const std::string& f, const MappedFunction& m) = 0;
    // The text LIKE matches.
    virtual std::string LikeSubject(const Node& x) = 0;
    // An operand of || as the concatenation takes it, and the concatenation of those (n: the run).
    virtual std::string ConcatPart(const Node& part) = 0;
    virtual std::string Concatenation(std::vector<std::string>& parts, const Node& n) = 0;
    // A text literal or a text bind compared with a column: converted to the column's type (a date, a number) as
    // the database holds it.
    virtual std::string TextAgainstColumn(const Node& column, const Node& text) = 0;
    // COALESCE and NULLIF: the first argument as printed (`value`), given to check that `column`, whose type only
    // the database knows, is of the kind `known` of the other arguments (0: none known; `knownFirst`: one of them
    // comes before it) or of the column `first`'s (ORA-00932); and an argument of a kind the statement tells, as
    // the back end must write it there.
    virtual std::string KindChecked(const std::string& value, const Node& column, char known, bool knownFirst,
                                    const Node* first) = 0;
    virtual std::string OfKnownKind(const Node& n) { return Expr(n); }
    // The FROM list of a block with (+) conditions: its tables and the LEFT JOINs (LeftJoin) in their places.
    virtual void OuterJoinedFrom(std::string& r, OuterJoins& joins) = 0;

    // ---- shared by the printers
    [[noreturn]] void Fail(const std::string& msg, std::size_t pos) const;
    [[noreturn]] void WrongArgs(const std::string& f, std::size_t pos) const;
    [[noreturn]] void StarArgument(const Node& n) const;
    void NoStarArguments(const Node& n) const;

    void LeftJoin(std::string& r, FromItem* fi, OuterJoins& joins);
    std::string FlatName(const Node& n) const;
    std::string CallMapped(const MappedFunction& m, const Node& n); // m's name called with n's arguments

    std::string Param(const std::string& name);
    std::string Flatten(const std::vector<std::string>& parts, const std::vector<bool>& quoted) const;
    int Resolve(const std::string& q, bool quoted) const;
    std::string DateOperand(const Node& n);
    std::string Args(const Node& n, std::size_t from = 0);
    std::string AgainstColumn(const Node& column, const Node& text);
    bool ColumnTable(const Node& n, std::string& table, std::string& column) const;

    // BoundNumber: against a bind given a number, which converts a text on the other side as a number would
    enum class Compared { AsTheyAre, Numbers, Texts, BoundNumber };
    std::string Operand(const Node& n, Compared as);
    Compared ComparedAs(const Node& n, std::size_t from = 0) const;
    bool TableColumn(const Node& n) const;

    char ChoiceType(const Node& n) const;
    std::string Choice(const Node& n, char as);
    std::string Choices(const Node& n);
    void SameKinds(const Node& n) const;
    std::string OneKind(const Node& n);
    std::string Decode(const Node& n);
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
    const std::string& sql_;
    Translation& tr_;
    Typing typing_;
    std::unordered_map<std::string, std::size_t> paramIndex_; // bind name -> its ?N
    std::vector<Scope> scopes_;
    int anon_ = 0;
    int selects_ = 0; // queries begun: the first is the statement's own
    bool allowOuter_ = false;
};

} // namespace db::dialect
