/*
 * Cuts a statement's text into tokens in one forward pass, each token made when it is first asked
 * for. A Lexer keeps a cursor and an end bound: Next skips blanks and comments, looks at one or
 * two bytes to choose a reader, and that reader fills the token and leaves the cursor just past
 * it. TokenStream calls Next until it holds the index asked for and keeps what it has read, so a
 * parser may look back or ahead freely. Both hold a reference to the text, which must outlive them
 * and stay unchanged.
 */
#include "platform/db/dialect/OracleTokenizer.h"

#include <cctype>
#include <cstring>

namespace db::dialect {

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

namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 name stays in one piece; digits, $ and # may
// only follow the first character.
bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}
bool IsDigit(unsigned char c) {
    return std::isdigit(c) != 0;
}

// Operators, the two-character ones first.
constexpr const char* kTwoCharOperators[] = {"||", "<>", "!=", "^=", "<=", ">=", ":="};
constexpr const char kOneCharOperators[] = "(),.;=<>+-*/%";

} // namespace

Lexer::Lexer(const std::string& text, std::size_t from, std::size_t to)
    : s_(text), i_(from), n_(to < text.size() ? to : text.size()) {}

void Lexer::Fail(const std::string& what, std::size_t at) const {
    throw EDatabaseError(what + " at " + Where(s_, at));
}

void Lexer::SkipBlanksAndComments() {
    while (i_ < n_) {
        unsigned char c = s_[i_];
        if (std::isspace(c)) {
            ++i_;
        } else if (c == '-' && i_ + 1 < n_ && s_[i_ + 1] == '-') {
            while (i_ < n_ && s_[i_] != '\n')
                ++i_;
        } else if (c == '/' && i_ + 1 < n_ && s_[i_ + 1] == '*') {
            auto e = s_.find("*/", i_ + 2);
            // find looks through the whole text, so a comment closed only beyond the lexer's own
            // end is unterminated too.
            if (e == std::string::npos || e + 2 > n_) Fail("Unterminated comment", i_);
            i_ = e + 2;
        } else {
            return;
        }
    }
}

// A string literal or a quoted identifier; a doubled quote stands for one. A NUL byte ends SQLite's reading of
// a text: no statement may hold one, not even in a literal.
void Lexer::Quoted(Token& out, char quote) {
    // The opening quote's place is kept for pos and for errors about the whole token. 'it''s'
    // gives the text it's, while pos to endPos spans all 7 bytes.
    std::size_t start = i_++;
    out.kind = quote == '\'' ? Tk::String : Tk::QIdent;
    for (;;) {
        if (i_ >= n_) Fail(quote == '\'' ? "Unterminated string literal" : "Unterminated quoted identifier", start);
        if (s_[i_] == quote) {
            if (i_ + 1 < n_ && s_[i_ + 1] == quote) {
                out.text += quote;
                i_ += 2;
                continue;
            }
            ++i_;
            break;
        }
        if (s_[i_] == 0) Fail("Unexpected character (code 0)", i_);
        if (quote == '\'' && out.text.size() >= kMaxLiteralBytes) Fail("ORA-01704: string literal too long", start);
        out.text += s_[i_++];
    }
    if (out.kind == Tk::QIdent && out.text.empty()) Fail("Empty quoted identifier", start);
    out.pos = start;
    out.endPos = i_;
}

// Digits with one decimal point, then an exponent only when digits follow it.
void Lexer::Number(Token& out) {
    std::size_t start = i_;
    auto digit = [&](std::size_t k) { return k < n_ && IsDigit(static_cast<unsigned char>(s_[k])); };
    bool point = false;
    while (digit(i_) || (i_ < n_ && s_[i_] == '.' && !point)) {
        point = point || s_[i_] == '.';
        ++i_;
    }
    if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
        // k looks ahead while i_ stays on the e: "12e+x" gives the number 12 and leaves e to start
        // the next word.
        std::size_t k = i_ + 1;
        if (k < n_ && (s_[k] == '+' || s_[k] == '-')) ++k;
        if (digit(k)) {
            i_ = k;
            while (digit(i_))
                ++i_;
        }
    }
    out.kind = Tk::Number;
    out.text.assign(s_, start, i_ - start);
    out.pos = start;
    out.endPos = i_;
}

// A word, or a bind variable's name (from is where its ':' stands).
void Lexer::Word(Token& out, Tk kind, std::size_t from) {
    // For a bind the caller has already stepped over the colon: :id at offset 5 gets pos 5, text
    // id and endPos 8.
    std::size_t start = i_;
    while (i_ < n_ && IsIdentChar(static_cast<unsigned char>(s_[i_])))
        ++i_;
    out.kind = kind;
    out.text.assign(s_, start, i_ - start);
    out.pos = from;
    out.endPos = i_;
}

// "(+)" with optional blanks inside.
bool Lexer::OuterMark(Token& out) {
    auto blanks = [&](std::size_t k) {
        while (k < n_ && std::isspace(static_cast<unsigned char>(s_[k])))
            ++k;
        return k;
    };
    // The cursor moves only on a full match, so after false the bracket is still there for
    // Operator to read.
    std::size_t j = blanks(i_ + 1);
    if (j >= n_ || s_[j] != '+') return false;
    std::size_t k = blanks(j + 1);
    if (k >= n_ || s_[k] != ')') return false;
    out.kind = Tk::OuterMark;
    out.text = "(+)";
    out.pos = i_;
    out.endPos = k + 1;
    i_ = k + 1;
    return true;
}

void Lexer::Operator(Token& out) {
    unsigned char c = s_[i_];
    out.kind = Tk::Op;
    out.pos = i_;
    for (const char* op : kTwoCharOperators) {
        if (c == static_cast<unsigned char>(op[0]) && i_ + 1 < n_ && s_[i_ + 1] == op[1]) {
            out.text = op;
            i_ += 2;
            out.endPos = i_;
            return;
        }
    }
    // strchr also finds the string's closing NUL, so a zero byte must be ruled out first.
    if (c != 0 && std::strchr(kOneCharOperators, c)) {
        out.text.assign(1, static_cast<char>(c));
        out.endPos = ++i_;
        return;
    }
    if (c < 0x20 || c == 0x7F) Fail("Unexpected character (code " + std::to_string(c) + ")", i_);
    Fail(std::string("Unexpected character '") + static_cast<char>(c) + "'", i_);
}

void Lexer::Next(Token& out) {
    // Quoted appends to the text, so a reused token has to start empty.
    out.text.clear();
    SkipBlanksAndComments();
    if (i_ >= n_) {
        out.kind = Tk::End;
        out.pos = out.endPos = n_;
        return;
    }
    unsigned char c = s_[i_];
    if (c == '\'' || c == '"') return Quoted(out, static_cast<char>(c));
    if (IsDigit(c) || (c == '.' && i_ + 1 < n_ && IsDigit(static_cast<unsigned char>(s_[i_ + 1]))))
        return Number(out);
    // In ":=" the second character cannot belong to a name, so the pair falls through to Operator.
    if (c == ':' && i_ + 1 < n_ && IsIdentChar(static_cast<unsigned char>(s_[i_ + 1]))) {
        std::size_t at = i_++;
        return Word(out, Tk::Bind, at);
    }
    if (IsIdentStart(c)) return Word(out, Tk::Ident, i_);
    if (c == '(' && OuterMark(out)) return;
    Operator(out);
}

TokenStream::TokenStream(const std::string& text) : text_(text), lexer_(text) {}

TokenStream::~TokenStream() = default;

const Token& TokenStream::At(std::size_t i) const {
    while (count_ <= i && !ended_) {
        // Token 256 opens the second chunk at slot 0. When the vector grows, only the pointers
        // move, so references to earlier tokens hold.
        if (count_ / kChunk >= chunks_.size()) chunks_.push_back(std::make_unique<Token[]>(kChunk));
        Token& t = chunks_[count_ / kChunk][count_ % kChunk];
        lexer_.Next(t);
        ended_ = t.kind == Tk::End;
        ++count_;
    }
    // The loop has read at least one token by now, and an index still out of reach means the last
    // one is End.
    if (i >= count_) i = count_ - 1;
    return chunks_[i / kChunk][i % kChunk];
}

} // namespace db::dialect
