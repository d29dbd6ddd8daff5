// The tokenizer of the Oracle dialect.
// Takes a statement's text; gives its tokens one at a time, each with its byte range in the text: words,
// quoted identifiers and string literals (without their quotes, doubled quotes undone), numbers, bind variables,
// the outer-join mark (+) and operators. Blanks and comments are skipped. A text it cannot read (an unterminated
// literal or comment, a stray or NUL character) fails with EDatabaseError naming the line and column.
#pragma once

#include "platform/db/DB.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace db::dialect {

// The longest string literal a statement may hold, in bytes (Oracle's limit for SQL).
constexpr std::size_t kMaxLiteralBytes = 4000;

enum class Tk { Ident, QIdent, String, Number, Bind, Op, OuterMark, End };

struct Token {
    Tk kind = Tk::End;
    std::string text; // words as written; literals and quoted identifiers without their quotes; binds without ':'
    std::size_t pos = 0;
    std::size_t endPos = 0;
};

std::string Upper(std::string s);
std::string Lower(std::string s);

// "line L, column C" of a byte offset (columns count characters, not bytes).
std::string Where(const std::string& sql, std::size_t pos);

// Reads the tokens of text[from, to) in order; after the last one, an End token at `to`, as often as asked.
class Lexer {
public:
    explicit Lexer(const std::string& text, std::size_t from = 0, std::size_t to = std::string::npos);
    void Next(Token& out);

private:
    [[noreturn]] void Fail(const std::string& what, std::size_t at) const;
    void SkipBlanksAndComments();
    void Quoted(Token& out, char quote);
    void Number(Token& out);
    void Word(Token& out, Tk kind, std::size_t from);
    bool OuterMark(Token& out);
    void Operator(Token& out);

    const std::string& s_;
    std::size_t i_, n_;
};

// The tokens of one statement, read from its text only as far as the parser has asked: a statement that fails
// early has not been read to its end. Tokens keep their place (references stay valid) until the stream goes.
class TokenStream {
public:
    explicit TokenStream(const std::string& text);
    ~TokenStream();
    TokenStream(const TokenStream&) = delete;
    TokenStream& operator=(const TokenStream&) = delete;

    const Token& At(std::size_t i) const; // the End token for any index past it
    const std::string& Text() const { return text_; }

private:
    static constexpr std::size_t kChunk = 256;
    using Chunk = std::unique_ptr<Token[]>;

    const std::string& text_;
    mutable Lexer lexer_;
    mutable std::vector<Chunk> chunks_; // the statement's tokens, made as they are read
    mutable std::size_t count_ = 0;
    mutable bool ended_ = false;
};

} // namespace db::dialect
