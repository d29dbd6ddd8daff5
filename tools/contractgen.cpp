// contractgen: turns the contract description of a service unit into C++ (classes, element classes, accessors,
// destructors, member tables, the service interface and the unit's registration sequence).
//
//   contractgen --unit WSCargas --out DIR [--use Unit=include/header.h=contract/dir]... FILE.contract...
//
// Writes DIR/<unit>.h, DIR/<unit>_<file stem>.cpp for every description file and DIR/<unit>_Register.cpp.
// The format is described in services/README.md.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Thrown through Fail and caught in main as std::exception, which prints the text after
// "contractgen: " and ends with exit status 1. The first error in a description therefore stops
// the run.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends the run with "where: what", where the first part is usually "file:line" of the description.
// [[noreturn]] lets callers such as Resolver::Get go on after the check as if the bad case were
// excluded, without a dummy return.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Error(where + ": " + what);
}

// Type names that have no entry in Model::types. Callers test this set before they call
// Resolver::Get, which fails on a builtin. A name added here must also be added to CppType and
// MemberKind, otherwise both fall through to Get and fail; Storage treats a builtin it doesn't
// name as a scalar.
const std::set<std::string> kBuiltins = {"string",  "int",     "short",    "unsignedByte", "long",        "double",
                                         "boolean", "decimal", "dateTime", "anyType",      "IXMLDocument"};

// Words that can't, or had better not, stand as a plain C++ identifier. The last line adds words
// that are special only in certain places, such as override and module.
const std::set<std::string> kKeywords = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",      "override",  "final",      "import",    "module"};

// A member called "class" gets the accessor class_(). Only the C++ spelling changes: member tables
// and registration calls quote the original name, so the wire text keeps it. Fields and setters
// need no such treatment, since their prefixes F and Set already make them differ from a keyword.
std::string Ident(const std::string& name) {
    return kKeywords.count(name) ? name + "_" : name;
}

// ASCII identifier for a wire text: accented Latin letters lose their accent, anything else becomes '_'.
std::string AsciiIdent(const std::string& text) {
    // The keys are compared byte for byte with the description's text, so this source and the
    // descriptions must both be UTF-8 with precomposed letters. A letter that isn't listed becomes
    // '_'.
    static const std::map<std::string, std::string> fold = {
        {"á", "a"}, {"à", "a"}, {"â", "a"}, {"ã", "a"}, {"ä", "a"}, {"é", "e"}, {"ê", "e"}, {"è", "e"},
        {"í", "i"}, {"ó", "o"}, {"ô", "o"}, {"õ", "o"}, {"ö", "o"}, {"ú", "u"}, {"ü", "u"}, {"ç", "c"},
        {"ñ", "n"}, {"Á", "A"}, {"À", "A"}, {"Â", "A"}, {"Ã", "A"}, {"É", "E"}, {"Ê", "E"}, {"Í", "I"},
        {"Ó", "O"}, {"Ô", "O"}, {"Õ", "O"}, {"Ú", "U"}, {"Ç", "C"}, {"Ñ", "N"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '_';
            ++i;
            continue;
        }
        // The lead byte gives the length of the UTF-8 sequence, so one character yields one
        // replacement rather than one per byte. "São" is 'S', then the two bytes 0xC3 0xA3 found
        // in the table as "a", then 'o', which gives "Sao". A three-byte sign such as the euro
        // gives a single '_'.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        auto it = fold.find(text.substr(i, len));
        out += it != fold.end() ? it->second : "_";
        i += len;
    }
    // An identifier can't be empty or begin with a digit: "1-Sim" has become "1_Sim" by now and
    // ends as "_1_Sim". The empty test comes first because out[0] is read after it. Ident then
    // handles a value such as "new", which becomes "new_".
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out = "_" + out;
    return Ident(out);
}

// Builds a C++ string literal. Escaping the quote and the backslash is enough for description
// texts, because they come from lines cut into words and hold no line break; UTF-8 bytes pass
// unchanged. [ReturnName="X"] comes out as "[ReturnName=\"X\"]".
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct Member {
    std::string name;
    std::string type;
    // Bits set by ParseFlags: 1 optional, 2 unbounded, 4 nillable, 8 unqualified, 128 ref. Bit 1
    // is the one that changes the generated class, adding the _Specified field and accessor; the
    // whole number goes into the member table for the run time.
    unsigned flags = 0;
    std::string where;
};

enum class Kind { Class, Enum, Array };

// One struct serves the three kinds, and the kind decides which fields count: a class uses
// element, members and base, an enumeration uses values, an array uses itemType, itemName and
// itemRegistered. The fields of the other kinds stay at their defaults.
struct Type {
    Kind kind;
    std::string name;    // C++ name inside the unit's namespace
    std::string unit;    // unit that defines it
    std::string xml;     // XML name
    std::string element; // element class (classes)
    std::string nsRole;  // datacontract | arrays
    // With the role uri this is the whole namespace; with the other two roles it is a path that
    // the generated code hands to a function of ::services, see NsExpr.
    std::string nsPath;
    std::vector<Member> members;
    std::vector<std::string> values;
    std::string itemType;
    std::string itemName;
    bool itemRegistered = true; // array: members register their item element name ('unregistered': they do not)
    std::string base;           // class: the type class it extends
    // Turns off Validate's check that the members stand in code-point order, for a class whose
    // members must keep the order of the description.
    bool declaredOrder = false;
    bool shared = false;
    std::string file; // description file stem (local types)
    std::string where;
};

struct Param {
    std::string name;
    std::string type;
    // Decides something just for builtins other than string: such a parameter is registered when
    // it is nillable and left out otherwise. Strings and the unit's types are registered with or
    // without it.
    bool nillable = false;
    bool unqualified = false;
    // A mode that isn't empty turns the C++ parameter into a reference. The registration calls
    // don't carry it.
    std::string mode; // "", "inout" or "out"
};

struct Operation {
    std::string name;
    std::vector<Param> params;
    std::string result; // empty: the operation returns nothing
    // When empty, RegisterSource uses the operation's name followed by "Result", so GetLoad
    // returns GetLoadResult.
    std::string returnName;
    bool unqualified = false;
    std::string where;
};

struct Interface {
    std::string name;
    std::string guid;
    std::string encoding = "utf-8";
    // Appended to the service namespace when the SOAPAction template is registered. Empty means
    // that no template is registered, unless emptyAction is set.
    std::string action;
    std::string style = "document";
    std::string ns; // empty: the service namespace
    // Cleared by no-method-info. RegisterSource then writes neither method nor parameter calls for
    // the interface, and Validate accepts operations without a result.
    bool methodInfo = true;
    bool emptyAction = false; // action="": an empty SOAPAction template is registered
    std::vector<Operation> ops;
    std::string where;
};

struct UsedUnit {
    std::string name;
    std::string header;
};

// One step of an explicit registration sequence: a type (a class with its element class), a class alone or the
// element class of a class registered earlier.
struct Step {
    // ClassOnly and ElementOnly let a sequence put other registrations between a class and its
    // element class. Validate makes sure that both halves come, in that order.
    enum Part { Full, ClassOnly, ElementOnly } part = Full;
    std::string name;
    std::string where;
};

// Filled by ParseFile, first from the used units and then from the unit's own files, and read-only
// from Validate onwards. Types of used units are in the types map too, so code that writes output
// for this unit has to filter by Type::unit.
struct Model {
    std::string unit;
    // A map on purpose to the rest of the code: its elements don't move when others are inserted,
    // so ParseFile can hold a pointer to the type it is filling and Resolver can hand out pointers
    // and references.
    std::map<std::string, Type> types; // key: unit + "." + name
    // Two forms of entry. A local declaration is the plain key "Unit.Type"; a register line is
    // "Unit.Type@file:line", so that a later error can name the line. Looking up the second form
    // unchanged in types finds nothing, which is how Header and TypesSource pass over register
    // lines.
    std::vector<std::string> order;    // registration order (keys), local declarations and register lines
    std::vector<std::string> files;    // stems of the local description files, in order
    std::vector<Interface> interfaces;
    std::vector<UsedUnit> uses;
    bool hasSequence = false;
    std::vector<Step> sequence; // when given, the whole registration order of the types
};

// Cuts at runs of blanks and tabs, so no word in the result is empty and a blank line gives an
// empty vector. Callers rely on this when they read the first character of a word without a test.
std::vector<std::string> Split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

bool StartsWith(const std::string& s, const std::string& p) {
    return s.rfind(p, 0) == 0;
}

// key=value attribute of a declaration line
bool Attr(const std::string& word, const std::string& key, std::string& value) {
    // The value is everything after the first '=' behind the key, so it may itself hold '='. When
    // the key doesn't match, value is left untouched, which lets callers try one key after another
    // with the same variable.
    if (!StartsWith(word, key + "=")) return false;
    value = word.substr(key.size() + 1);
    return true;
}

// Combines the flag words from position from onwards: "optional nillable" gives 1 | 4 = 5. A '-'
// adds nothing; it exists so that a member without flags still has the three words ParseFile asks
// for. An unknown word fails instead of being dropped, so a misspelt flag doesn't silently change
// the contract.
unsigned ParseFlags(const std::vector<std::string>& words, size_t from, const std::string& where) {
    unsigned flags = 0;
    for (size_t i = from; i < words.size(); ++i) {
        const auto& w = words[i];
        if (w == "-") continue;
        if (w == "optional")
            flags |= 1;
        else if (w == "unbounded")
            flags |= 2;
        else if (w == "nillable")
            flags |= 4;
        else if (w == "unqualified")
            flags |= 8;
        else if (w == "ref")
            flags |= 128;
        else
            Fail(where, "unknown flag '" + w + "'");
    }
    return flags;
}

// Strips a leading "Unit." of the unit itself.
std::string LocalName(const std::string& name, const std::string& unit) {
    // In unit WSCargas, "WSCargas.Foo" becomes "Foo". A name with another unit's prefix keeps its
    // dot, and ParseFile takes that dot as the sign of a type declared in the wrong unit.
    if (StartsWith(name, unit + ".")) return name.substr(unit.size() + 1);
    return name;
}

// Reads line by line: an unindented line opens a declaration, and the indented lines below it
// belong to that declaration. With local false the file describes a used unit, and just its types
// are kept, for lookups; its uses, register, sequence and interface declarations are passed over
// because that unit generates them itself.
void ParseFile(Model& model, const fs::path& path, const std::string& unit, bool local) {
    std::ifstream in(path);
    if (!in) Fail(path.string(), "cannot be read");
    std::string stem = path.stem().string();
    if (local) model.files.push_back(stem);
    // Set by a namespace line and valid for the types below it until the next one. Both start
    // empty with each file, so a namespace doesn't carry over from one file to another.
    std::string nsRole, nsPath;
    // The class or enumeration that takes the indented lines, pointing into model.types. At most
    // one of block, intf, skipBlock and inSequence is set at a time.
    Type* block = nullptr;
    Interface* intf = nullptr;
    bool skipBlock = false; // an interface of a used unit: its operations are not ours
    bool inSequence = false;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string where = path.filename().string() + ":" + std::to_string(lineNo);
        // Descriptions saved with CRLF line ends would otherwise keep the '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A comment starts with '#' at the start of a line or after a blank ("action=#%operationName%" is no comment).
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.erase(hash);
                break;
            }
        auto words = Split(line);
        if (words.empty()) continue;
        // Reading line[0] is valid here because a line without words, and so also an empty one,
        // has been left above. A line holding just a comment is gone by now too, so it doesn't
        // close the open block, whatever its indentation.
        bool indented = line[0] == ' ' || line[0] == '\t';
        if (indented) {
            if (skipBlock) continue;
            if (inSequence) {
                std::string text = line;
                // Commas and semicolons count as blanks, so "A, B:class; B:element" gives three
                // steps. Names are not looked up here, since a step may name a type declared
                // further down; Validate does it.
                std::replace(text.begin(), text.end(), ',', ' ');
                std::replace(text.begin(), text.end(), ';', ' ');
                for (auto& w : Split(text)) {
                    Step st;
                    st.where = where;
                    auto colon = w.find(':');
                    // Without a colon, find returns npos and substr takes the whole word, which
                    // leaves the step at Full.
                    st.name = w.substr(0, colon);
                    if (colon != std::string::npos) {
                        std::string part = w.substr(colon + 1);
                        if (part == "class")
                            st.part = Step::ClassOnly;
                        else if (part == "element")
                            st.part = Step::ElementOnly;
                        else
                            Fail(where, "a sequence step is Name, Name:class or Name:element, not '" + w + "'");
                    }
                    model.sequence.push_back(st);
                }
            } else if (block && block->kind == Kind::Class) {
                if (words.size() < 3) Fail(where, "a member needs a name, a type and flags ('-' for none)");
                Member m{words[0], words[1], ParseFlags(words, 2, where), where};
                block->members.push_back(m);
            } else if (block && block->kind == Kind::Enum) {
                // Values are words, several to a line if wanted, so a value can't contain a blank.
                // Their order gives the enumerators' numbers.
                for (auto& w : words)
                    block->values.push_back(w);
            } else if (intf) {
                // Operation([inout|out] name: Type [nillable|unqualified], ...)[: Result [return=Name] [unqualified]]
                std::string text;
                // Joining the words with single blanks means the pieces cut out below don't depend
                // on how the line was spaced.
                for (auto& w : words)
                    text += (text.empty() ? "" : " ") + w;
                // The first '(' and the last ')' enclose the parameters; what follows the last one
                // is the result.
                auto open = text.find('('), close = text.rfind(')');
                if (open == std::string::npos || close == std::string::npos || close < open)
                    Fail(where, "an operation is written Name(param: Type, ...): Result");
                Operation op;
                op.where = where;
                op.name = text.substr(0, open);
                auto rest = Split(text.substr(close + 1));
                if (!rest.empty()) {
                    // Both spellings of the result are accepted. "): Load" splits into ":" and
                    // "Load", and the first word is removed; "):Load" arrives as ":Load" and loses
                    // its first character. A lone ":" leaves rest empty and is refused by the next
                    // check.
                    if (rest[0] != ":" && rest[0][0] == ':')
                        rest[0] = rest[0].substr(1);
                    else if (rest[0] == ":")
                        rest.erase(rest.begin());
                    else
                        Fail(where, "an operation's result is written ': Type'");
                    if (rest.empty()) Fail(where, "operation without a result type");
                    op.result = rest[0];
                    for (size_t i = 1; i < rest.size(); ++i) {
                        std::string v;
                        if (Attr(rest[i], "return", v))
                            op.returnName = v;
                        else if (rest[i] == "unqualified")
                            op.unqualified = true;
                        else
                            Fail(where, "unknown result attribute '" + rest[i] + "'");
                    }
                }
                std::string params = text.substr(open + 1, close - open - 1);
                std::stringstream ps(params);
                std::string p;
                // Empty parentheses give no piece at all, so the operation has no parameters.
                while (std::getline(ps, p, ',')) {
                    auto colon = p.find(':');
                    if (colon == std::string::npos) Fail(where, "parameter '" + p + "' has no type");
                    auto nw = Split(p.substr(0, colon));
                    auto tw = Split(p.substr(colon + 1));
                    // Left of the colon stands either the name or a mode and the name. "inout
                    // total: decimal" gives the words inout and total, hence the name total, the
                    // mode inout and the type decimal.
                    bool modeOk = nw.size() == 1 || (nw.size() == 2 && (nw[0] == "inout" || nw[0] == "out"));
                    if (!modeOk || tw.empty())
                        Fail(where, "parameter '" + p + "' is written [inout|out] name: Type [nillable|unqualified]");
                    Param param{nw.back(), tw[0], false, false, nw.size() == 2 ? nw[0] : ""};
                    for (size_t i = 1; i < tw.size(); ++i) {
                        if (tw[i] == "nillable")
                            param.nillable = true;
                        else if (tw[i] == "unqualified")
                            param.unqualified = true;
                        else
                            Fail(where, "parameter '" + p + "' has an unknown flag '" + tw[i] + "'");
                    }
                    op.params.push_back(param);
                }
                intf->ops.push_back(op);
            } else {
                // Also reached by an indented line below an array, since an array is complete on
                // its own line and sets no block.
                Fail(where, "indented line outside a class, enum or interface");
            }
            continue;
        }
        // An unindented line closes whatever was open before its keyword is looked at, so indented
        // lines can't end up in an earlier declaration.
        block = nullptr;
        intf = nullptr;
        skipBlock = false;
        inSequence = false;
        const std::string& kw = words[0];
        if (kw == "namespace") {
            if (words.size() != 3 || (words[1] != "datacontract" && words[1] != "arrays" && words[1] != "uri"))
                Fail(where, "namespace datacontract|arrays /path, or namespace uri <whole namespace>");
            nsRole = words[1];
            nsPath = words[2];
        } else if (kw == "uses") {
            // A used unit may itself use units that were not given on this command line, so its
            // own uses lines are not checked. For a local file the line is a check that --use
            // named the unit; it loads nothing.
            if (!local) continue;
            if (words.size() != 2) Fail(where, "uses Unit");
            bool known = std::any_of(model.uses.begin(), model.uses.end(),
                                     [&](const UsedUnit& u) { return u.name == words[1]; });
            if (!known) Fail(where, "unit " + words[1] + " is used but was not given to the generator (--use)");
        } else if (kw == "sequence") {
            // skipBlock makes the indented lines that follow disappear too; without it they would
            // end in the error for stray indented lines. The interface branch does the same.
            if (!local) {
                skipBlock = true;
                continue;
            }
            if (words.size() != 1) Fail(where, "sequence stands alone; its steps follow on indented lines");
            // The flag sits in the model, so the limit holds across all description files of the
            // unit, not for one file.
            if (model.hasSequence) Fail(where, "a unit has one sequence");
            model.hasSequence = true;
            inSequence = true;
        } else if (kw == "register") {
            if (!local) continue;
            if (words.size() != 2) Fail(where, "register Unit.Type");
            auto dot = words[1].find('.');
            if (dot == std::string::npos) Fail(where, "register names a type of another unit as Unit.Type");
            std::string key = words[1];
            // The type itself is looked up in RegisterSource, and the location after '@' lets that
            // error point back to this line.
            model.order.push_back(key + "@" + where);
        } else if (kw == "enum" || kw == "array" || kw == "class") {
            if (words.size() < 2) Fail(where, kw + " without a name");
            if (nsRole.empty()) Fail(where, "no namespace line before the first type");
            Type t;
            t.kind = kw == "enum" ? Kind::Enum : kw == "array" ? Kind::Array : Kind::Class;
            t.name = LocalName(words[1], unit);
            if (t.name.find('.') != std::string::npos) Fail(where, "a type is declared in its own unit");
            t.unit = unit;
            // The XML name equals the type's name unless xml= gives another.
            t.xml = t.name;
            t.nsRole = nsRole;
            t.nsPath = nsPath;
            t.file = stem;
            t.where = where;
            size_t i = 2;
            // Attributes may come in any order. "of" is the one that uses two words, which is why
            // it moves i past the item type; as the last word of the line it is refused as
            // unknown.
            for (; i < words.size(); ++i) {
                std::string v;
                if (Attr(words[i], "xml", v))
                    t.xml = v;
                else if (Attr(words[i], "element", v))
                    t.element = v;
                else if (Attr(words[i], "item", v))
                    t.itemName = v;
                else if (Attr(words[i], "extends", v))
                    t.base = v;
                else if (t.kind == Kind::Array && words[i] == "unregistered")
                    t.itemRegistered = false;
                else if (words[i] == "declared-order")
                    t.declaredOrder = true;
                else if (words[i] == "shared")
                    t.shared = true;
                else if (t.kind == Kind::Array && words[i] == "of" && i + 1 < words.size()) {
                    t.itemType = words[++i];
                } else
                    Fail(where, "unknown attribute '" + words[i] + "'");
            }
            // A class has to say whether it has an element class, so forgetting it is an error.
            // The '-' is cleared after this check: cleared before, "none" could not be told from
            // "not given". The item name of arrays below follows the same order.
            if (t.kind == Kind::Class && t.element.empty()) Fail(where, "class without element= ('-' for none)");
            if (t.element == "-") t.element.clear();
            if (t.kind != Kind::Class && !t.base.empty()) Fail(where, "only a class extends another");
            if (t.kind == Kind::Array && (t.itemType.empty() || t.itemName.empty()))
                Fail(where, "array without 'of ItemType' or item=");
            // item=- : a byte stream, its bytes are the element's content
            if (t.kind == Kind::Array && t.itemName == "-") {
                if (t.itemType != "unsignedByte") Fail(where, "only an array of unsignedByte goes without item name");
                t.itemName.clear();
            }
            std::string key = unit + "." + t.name;
            if (model.types.count(key)) Fail(where, "type " + t.name + " declared twice");
            auto [it, _] = model.types.emplace(key, t);
            // Types of used units stay out of the order. They are written to the registration when
            // a register line or a sequence step names them.
            if (local) model.order.push_back(key);
            // The pointer goes to the copy stored in the map, not to t, because the indented lines
            // that follow must reach the model.
            if (t.kind != Kind::Array) block = &it->second;
        } else if (kw == "interface") {
            if (!local) {
                skipBlock = true;
                continue;
            }
            Interface f;
            f.where = where;
            if (words.size() < 2) Fail(where, "interface without a name");
            f.name = words[1];
            for (size_t i = 2; i < words.size(); ++i) {
                std::string v;
                if (Attr(words[i], "guid", v))
                    f.guid = v;
                else if (Attr(words[i], "encoding", v))
                    f.encoding = v;
                else if (Attr(words[i], "action", v)) {
                    // Written as action="" the value is two quote characters. It is kept apart
                    // from a missing attribute: the empty template is registered, while a missing
                    // attribute registers none.
                    f.emptyAction = v == "\"\"";
                    f.action = f.emptyAction ? "" : v;
                } else if (Attr(words[i], "style", v))
                    f.style = v;
                else if (Attr(words[i], "namespace", v))
                    f.ns = v;
                else if (words[i] == "no-method-info")
                    f.methodInfo = false;
                else
                    Fail(where, "unknown attribute '" + words[i] + "'");
            }
            // '-' stands for an empty encoding, which is passed on to RegisterInterface as "".
            // Without the attribute the encoding stays utf-8.
            if (f.encoding == "-") f.encoding.clear();
            if (f.style != "document" && f.style != "rpc" && f.style != "none")
                Fail(where, "style is document, rpc or none");
            model.interfaces.push_back(f);
            // The pointer into the vector would become invalid with the next push_back, but that
            // needs another interface line, and such a line resets intf first.
            intf = &model.interfaces.back();
        } else {
            Fail(where, "unknown declaration '" + kw + "'");
        }
    }
}

// ---- resolution --------------------------------------------------------------------------------------------------

struct Resolver {
    const Model& model;

    // A dotted name is the map key itself and is looked up as it stands. A plain name means the
    // own unit first, then the used units in the order of their --use options, and the first hit
    // wins. Returns nullptr when there is none, for callers that have another idea or a better
    // message.
    const Type* Find(const std::string& name) const {
        auto dot = name.find('.');
        if (dot != std::string::npos) {
            auto it = model.types.find(name);
            return it == model.types.end() ? nullptr : &it->second;
        }
        auto it = model.types.find(model.unit + "." + name);
        if (it != model.types.end()) return &it->second;
        for (const auto& u : model.uses) {
            auto jt = model.types.find(u.name + "." + name);
            if (jt != model.types.end()) return &jt->second;
        }
        return nullptr;
    }
    // For places where the type must exist. A builtin fails as an internal error, because reaching
    // this point with one means that the caller left out its kBuiltins test.
    const Type& Get(const std::string& name, const std::string& where) const {
        if (kBuiltins.count(name)) Fail(where, "internal: builtin looked up as a type");
        const Type* t = Find(name);
        if (!t) Fail(where, "unknown type '" + name + "'");
        return *t;
    }
    // A name written in a type of another unit means that unit's type first.
    const Type& GetFrom(const Type& owner, const std::string& name, const std::string& where) const {
        // If unit A and the unit being generated both declare Address, a member of A's class
        // written "Address" means A's. Plain Get would pick the local one. A name that A doesn't
        // declare falls back to the usual search.
        if (owner.unit != model.unit && name.find('.') == std::string::npos) {
            auto it = model.types.find(owner.unit + "." + name);
            if (it != model.types.end()) return it->second;
        }
        return Get(name, where);
    }
    // The leading "::" starts the name at the global namespace, so a member or nested name that
    // happens to match can't capture it.
    std::string Qual(const Type& t) const { return "::" + t.unit + "::" + t.name; }
    // The class of this unit whose element class bears the name (results of bindings that return element classes).
    const Type* FindByElement(const std::string& name) const {
        for (const auto& [key, t] : model.types)
            if (t.unit == model.unit && t.kind == Kind::Class && t.element == name) return &t;
        return nullptr;
    }
    std::string QualElement(const Type& t) const { return "::" + t.unit + "::" + t.element; }

    // The type used for fields, return values and setter arguments. Classes are held through
    // unique_ptr; enumerations and arrays are held by value under their own names. Header cuts the
    // object type out of the text "std::unique_ptr<...>" by position, so the form of that text
    // matters.
    std::string CppType(const std::string& type, const std::string& where) const {
        if (type == "string") return "std::string";
        if (type == "int") return "int32_t";
        if (type == "short") return "int16_t";
        if (type == "unsignedByte") return "uint8_t";
        if (type == "long") return "int64_t";
        if (type == "double") return "double";
        if (type == "boolean") return "bool";
        if (type == "decimal") return "std::unique_ptr<::soap::TXSDecimal>";
        if (type == "dateTime") return "std::unique_ptr<::soap::TXSDateTime>";
        if (type == "anyType") return "::rtl::Variant";
        if (type == "IXMLDocument") return "std::shared_ptr<::soap::IXMLDocument>";
        // A declared type wins over an element class of the same name; the element name is tried
        // when nothing else matches, and Get then reports a name that fits neither.
        if (!Find(type))
            if (const Type* e = FindByElement(type)) return "std::unique_ptr<::" + e->unit + "::" + e->element + ">";
        const Type& t = Get(type, where);
        if (t.kind == Kind::Class) return "std::unique_ptr<" + Qual(t) + ">";
        return Qual(t);
    }
    // The text becomes an enumerator of ::soap::TMemberKind in the generated tables. TypesSource
    // calls it for an array's items too, which can't give "Array" because Validate refuses arrays
    // of arrays.
    std::string MemberKind(const std::string& type, const std::string& where) const {
        static const std::map<std::string, std::string> k = {{"string", "String"},
                                                             {"int", "Integer"},
                                                             {"short", "Short"},
                                                             {"unsignedByte", "Byte"},
                                                             {"long", "Int64"},
                                                             {"double", "Double"},
                                                             {"boolean", "Boolean"},
                                                             {"decimal", "Decimal"},
                                                             {"dateTime", "DateTime"},
                                                             {"anyType", "Variant"},
                                                             {"IXMLDocument", "XmlDocument"}};
        auto it = k.find(type);
        if (it != k.end()) return it->second;
        const Type& t = Get(type, where);
        return t.kind == Kind::Class ? "Object" : t.kind == Kind::Enum ? "Enum" : "Array";
    }
    // The item type is resolved from the array's own unit, since the array may come from a used
    // unit that writes its item names without prefix.
    bool IsObjectArray(const Type& t) const {
        return t.kind == Kind::Array && !kBuiltins.count(t.itemType) &&
               GetFrom(t, t.itemType, t.where).kind == Kind::Class;
    }
    // "object" (unique_ptr member), "objarray", "value" (string/variant/scalar array), "scalar"
    std::string Storage(const std::string& type, const std::string& where) const {
        if (type == "decimal" || type == "dateTime") return "object";
        // A document is held by a counted reference, not owned.
        if (type == "string" || type == "anyType" || type == "IXMLDocument") return "value";
        if (kBuiltins.count(type)) return "scalar";
        const Type& t = Get(type, where);
        if (t.kind == Kind::Class) return "object";
        if (t.kind == Kind::Enum) return "scalar";
        return IsObjectArray(t) ? "objarray" : "value";
    }
    // Returns C++ source text, not the namespace itself. The uri form is wrapped in
    // std::string(...) because RegisterSource places the expression between two string literals
    // with +, and adding literals to one another would not compile.
    std::string NsExpr(const Type& t) const {
        if (t.nsRole == "uri") return "std::string(" + Quote(t.nsPath) + ")";
        return t.nsRole == "arrays" ? "::services::SerializerArraysNamespace(" + Quote(t.nsPath) + ")"
                                    : "::services::DataContractNamespace(" + Quote(t.nsPath) + ")";
    }
    const Type* Base(const Type& t) const { return t.base.empty() ? nullptr : &Get(t.base, t.where); }
    // Members of a class with those of the classes it extends first.
    std::vector<Member> AllMembers(const Type& t) const {
        std::vector<Member> all;
        if (const Type* b = Base(t)) all = AllMembers(*b);
        all.insert(all.end(), t.members.begin(), t.members.end());
        return all;
    }
};

// Runs before anything is written, so a refused description leaves the output directory as it was.
// It checks the types declared in this unit; the types of used units serve as targets for names.
void Validate(const Model& model, const Resolver& r) {
    // Classes, element classes, enumerations and arrays share this one namespace in the generated
    // C++, so an element class may not bear the name of an array either.
    std::set<std::string> names; // C++ names of the unit's namespace
    for (const auto& [key, type] : model.types) {
        const Type& t = type; // a lambda below takes it
        if (t.unit != model.unit) continue;
        auto add = [&](const std::string& n) {
            if (!names.insert(n).second) Fail(t.where, "name " + n + " is used twice in unit " + model.unit);
        };
        add(t.name);
        if (t.kind == Kind::Class) {
            if (!t.element.empty()) add(t.element);
            std::set<std::string> seen;
            if (!t.base.empty()) {
                const Type* b = r.Find(t.base);
                if (!b || b->kind != Kind::Class || b->unit != t.unit)
                    Fail(t.where, t.base + " is no class of this unit");
                // The header writes the classes in model.order, and C++ needs a base class defined
                // before the class that extends it. Comparing with >= also refuses a class that
                // extends itself.
                auto self = std::find(model.order.begin(), model.order.end(), key);
                auto at = std::find(model.order.begin(), model.order.end(), b->unit + "." + b->name);
                if (at >= self) Fail(t.where, "the base " + t.base + " is declared after " + t.name);
                // Starting with the inherited names makes a member that repeats one of them fail
                // below as declared twice.
                for (const auto& m : r.AllMembers(*b))
                    seen.insert(m.name);
            }
            for (size_t i = 0; i < t.members.size(); ++i) {
                const auto& m = t.members[i];
                if (!seen.insert(m.name).second) Fail(m.where, "member " + m.name + " declared twice");
                // The accessor bears the member's name: equal to the class it would read as a
                // constructor, and the other two are functions that Header writes into each class.
                if (m.name == t.name || m.name == "StaticClass" || m.name == "ClassType")
                    Fail(m.where, "member name " + m.name + " clashes with the class");
                if (!kBuiltins.count(m.type)) r.Get(m.type, m.where);
                // The comparison goes by bytes, which for UTF-8 is code-point order, so "Zona"
                // stands before "area" as capitals come first. Just the class's own members are
                // compared, not the inherited ones. declared-order switches the check off.
                if (!t.declaredOrder && i > 0 && !(t.members[i - 1].name < m.name))
                    Fail(m.where, "members of " + t.name + " stand in code-point order of their names; " + m.name +
                                      " comes before " + t.members[i - 1].name);
            }
            // A second pass, because the clashing name may come later in the list. Members Peso
            // and SetPeso would both produce a function SetPeso.
            for (const auto& m : t.members)
                if (seen.count("Set" + m.name)) Fail(m.where, "member Set" + m.name + " clashes with a setter");
        } else if (t.kind == Kind::Enum) {
            if (t.values.empty()) Fail(t.where, "enumeration without values");
            std::set<std::string> ids, texts;
            // Different texts can still meet in one identifier: "São" and "Sao" both give Sao, and
            // the enum would have two enumerators of that name. Repeated texts are tested first so
            // that they get the clearer message.
            for (const auto& v : t.values) {
                if (!texts.insert(v).second) Fail(t.where, "value " + v + " listed twice");
                if (!ids.insert(AsciiIdent(v)).second) Fail(t.where, "two values map to identifier " + AsciiIdent(v));
            }
        } else {
            if (!kBuiltins.count(t.itemType)) {
                const Type& it = r.Get(t.itemType, t.where);
                if (it.kind == Kind::Array) Fail(t.where, "arrays of arrays are not supported");
            } else if (t.itemType == "decimal" || t.itemType == "dateTime" || t.itemType == "IXMLDocument") {
                Fail(t.where, "arrays of decimal, dateTime or IXMLDocument are not supported");
            }
        }
    }
    // A sequence replaces the order of declarations for registration, so it must name everything.
    // Register lines, recognized by their '@', would have no place in it.
    if (model.hasSequence) {
        for (const auto& key : model.order)
            if (key.find('@') != std::string::npos)
                Fail(key.substr(key.find('@') + 1), "register lines and a sequence do not go together");
        // whole holds enumerations and arrays, cls the classes whose class half has come, elem
        // those whose element half has come. A plain step fills both cls and elem: "X" alone is
        // complete, "X:class, X:element" is complete, and "X:class, X" fails because the class
        // comes twice.
        std::set<std::string> whole, cls, elem;
        for (const auto& st : model.sequence) {
            const Type& t = r.Get(st.name, st.where);
            std::string key = t.unit + "." + t.name;
            if (t.kind != Kind::Class) {
                if (st.part != Step::Full) Fail(st.where, st.name + " is no class");
                if (!whole.insert(key).second) Fail(st.where, st.name + " stands twice in the sequence");
                continue;
            }
            if (st.part != Step::ElementOnly && !cls.insert(key).second)
                Fail(st.where, "class " + st.name + " stands twice in the sequence");
            if (st.part == Step::ElementOnly && !cls.count(key))
                Fail(st.where, "the element class of " + st.name + " comes before its class");
            if (st.part != Step::ClassOnly && !elem.insert(key).second)
                Fail(st.where, "the element class of " + st.name + " stands twice in the sequence");
        }
        // Compares the unit's own types with the sets. A class declared with element=- passes the
        // second test through a plain step, which enters it in elem as well.
        for (const auto& [key, t] : model.types) {
            if (t.unit != model.unit) continue;
            if (t.kind != Kind::Class ? !whole.count(key) : !cls.count(key))
                Fail(t.where, "type " + t.name + " is missing from the sequence");
            if (t.kind == Kind::Class && !elem.count(key))
                Fail(t.where, "the element class of " + t.name + " is missing from the sequence");
        }
        // Catches classes of used units named with :class but without their element step, since
        // the loop above looks at the unit's own types alone.
        for (const auto& key : cls)
            if (!elem.count(key)) Fail(model.unit, "the element class of " + key + " is never registered");
    }
    for (const auto& f : model.interfaces) {
        std::set<std::string> ops;
        for (const auto& op : f.ops) {
            if (!ops.insert(op.name).second) Fail(op.where, "operation " + op.name + " declared twice");
            // With method info, RegisterSource describes the return value of each operation and
            // would look up an empty type name.
            if (op.result.empty() && f.methodInfo)
                Fail(op.where, "an operation without a result needs an interface with no-method-info");
            // A result may also name an element class of this unit, which Find doesn't know;
            // CppType accepts the same names.
            if (!op.result.empty() && !kBuiltins.count(op.result) && !r.FindByElement(op.result))
                r.Get(op.result, op.where);
            for (const auto& p : op.params)
                if (!kBuiltins.count(p.type)) r.Get(p.type, op.where);
        }
    }
}

// ---- output ------------------------------------------------------------------------------------------------------

void WriteIfChanged(const fs::path& path, const std::string& text) {
    // Leaves a file with the same content untouched, so its time stamp stays and a build doesn't
    // recompile what depends on it. Both streams are binary, so the comparison sees exactly the
    // bytes that would be written. A file that doesn't exist yet fails to open and goes straight
    // to the writing below.
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::stringstream old;
        old << in.rdbuf();
        if (old.str() == text) return;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) Fail(path.string(), "cannot be written");
}

// Input parameters lend their value: classes, decimal and dateTime go as a const pointer, so
// ownership stays with the caller. With a mode, the parameter is a reference to the holding type,
// such as std::unique_ptr<X>&, and the implementation can replace the object.
std::string ParamCpp(const Resolver& r, const Param& p, const std::string& where) {
    // In-out and out parameters come back to the caller through a reference.
    if (!p.mode.empty()) return r.CppType(p.type, where) + "&";
    if (p.type == "string") return "const std::string&";
    if (p.type == "decimal") return "const ::soap::TXSDecimal*";
    if (p.type == "dateTime") return "const ::soap::TXSDateTime*";
    if (p.type == "anyType") return "const ::rtl::Variant&";
    if (kBuiltins.count(p.type)) return r.CppType(p.type, where);
    const Type& t = r.Get(p.type, where);
    if (t.kind == Kind::Class) return "const " + r.Qual(t) + "*";
    if (t.kind == Kind::Enum) return r.Qual(t);
    return "const " + r.Qual(t) + "&";
}

// Writes the declarations in an order that C++ can read: forward declarations of the classes,
// enumerations, arrays, the classes in full, then the interfaces. An array of objects needs just
// the forward declaration, and a class holding enumerations or arrays by value needs them before
// it.
std::string Header(const Model& model, const Resolver& r) {
    std::ostringstream h;
    const std::string& U = model.unit;
    h << "// Contracts of unit " << U << ", generated from its description; edit the description, not this file.\n"
      << "#pragma once\n\n#include <cstdint>\n#include <memory>\n#include <string>\n#include <vector>\n\n"
      << "#include \"platform/rtl/Variant.h\"\n#include \"platform/soap/Invokable.h\"\n"
      << "#include \"platform/soap/Remotable.h\"\n";
    for (const auto& u : model.uses)
        h << "#include \"" << u.header << "\"\n";
    h << "\nnamespace " << U << " {\n\n";
    std::vector<const Type*> local;
    // The unit's own types in declaration order. Register lines drop out here because their '@'
    // entries match no key.
    for (const auto& key : model.order) {
        auto it = model.types.find(key);
        if (it != model.types.end() && it->second.unit == U) local.push_back(&it->second);
    }
    for (const Type* t : local)
        if (t->kind == Kind::Class) {
            h << "class " << t->name << ";\n";
            if (!t->element.empty()) h << "class " << t->element << ";\n";
        }
    h << "\n";
    for (const Type* t : local) {
        if (t->kind != Kind::Enum) continue;
        h << "enum class " << t->name << " : int32_t {";
        // The enumerators count from 0 in the order listed, the same order in which TypesSource
        // writes their wire texts. Changing one of the two loops alone would pair numbers with the
        // wrong texts.
        for (size_t i = 0; i < t->values.size(); ++i)
            h << (i ? ", " : " ") << AsciiIdent(t->values[i]);
        h << " };\nconst ::soap::TTypeInfo& TypeInfo_" << t->name << "();\ninline const ::soap::TTypeInfo& TypeInfoOf("
          << t->name << ") { return TypeInfo_" << t->name << "(); }\n\n";
    }
    for (const Type* t : local) {
        if (t->kind != Kind::Array) continue;
        h << "using " << t->name << " = std::vector<" << r.CppType(t->itemType, t->where) << ">;\n"
          << "const ::soap::TTypeInfo& TypeInfo_" << t->name << "();\n";
    }
    h << "\n";
    for (const Type* t : local) {
        if (t->kind != Kind::Class) continue;
        // A destructor is declared when a member holds objects. TypesSource works out the same
        // condition to define it, so the two must stay alike, or the destructor would be declared
        // without a definition or the reverse. Inherited members are left to the base's
        // destructor.
        bool owns = false;
        for (const auto& m : t->members) {
            auto s = r.Storage(m.type, m.where);
            owns = owns || s == "object" || s == "objarray";
        }
        const Type* base = r.Base(*t);
        h << "class " << t->name << " : public " << (base ? r.Qual(*base) : "::soap::TRemotable") << " {\npublic:\n";
        if (owns) h << "    ~" << t->name << "() override;\n";
        h << "    static const ::soap::TRemotableClass& StaticClass();\n"
          << "    const ::soap::TRemotableClass& ClassType() const override { return StaticClass(); }\n\n";
        for (const auto& m : t->members) {
            std::string id = Ident(m.name), f = "F" + m.name, cpp = r.CppType(m.type, m.where);
            std::string s = r.Storage(m.type, m.where);
            bool opt = m.flags & 1;
            // Setting an optional member marks it as specified whatever the value, an empty one
            // included. The setters written by TypesSource do the same.
            std::string mark = opt ? " " + f + "_Specified = true;" : "";
            if (s == "object") {
                // "std::unique_ptr<" has 16 characters and the closing '>' is one more, hence 17.
                // "std::unique_ptr<::A::B>" has 23, so 6 characters from position 16 give
                // "::A::B".
                std::string elem = cpp.substr(16, cpp.size() - 17); // inside std::unique_ptr<...>
                h << "    " << elem << "* " << id << "() const { return " << f << ".get(); }\n"
                  << "    // Stores the object and hands back the one held before.\n"
                  << "    " << cpp << " Set" << m.name << "(" << cpp << " value);\n";
            } else if (s == "objarray") {
                h << "    const " << cpp << "& " << id << "() const { return " << f << "; }\n"
                  << "    // Stores the items and hands back the ones held before.\n"
                  << "    " << cpp << " Set" << m.name << "(" << cpp << " value);\n";
            } else if (s == "value") {
                h << "    const " << cpp << "& " << id << "() const { return " << f << "; }\n"
                  << "    void Set" << m.name << "(" << cpp << " value) { " << f << " = std::move(value);" << mark
                  << " }\n";
            } else {
                h << "    " << cpp << " " << id << "() const { return " << f << "; }\n"
                  << "    void Set" << m.name << "(" << cpp << " value) { " << f << " = value;" << mark << " }\n";
            }
            if (opt) h << "    bool " << m.name << "_Specified() const { return " << f << "_Specified; }\n";
        }
        h << "\nprivate:\n";
        for (const auto& m : t->members) {
            std::string cpp = r.CppType(m.type, m.where), s = r.Storage(m.type, m.where);
            // Scalars have no constructor to clear them, so they get {} and start at zero, false
            // or the first enumerator. The other types start empty by themselves.
            h << "    " << cpp << " F" << m.name << (s == "scalar" ? "{}" : "") << ";\n";
            if (m.flags & 1) h << "    bool F" << m.name << "_Specified = false;\n";
        }
        h << "};\n\n";
        if (t->element.empty()) continue;
        // The element class adds no members; it exists to have a class record of its own. It
        // follows its class directly because it needs the complete definition.
        h << "class " << t->element << " : public " << t->name << " {\npublic:\n"
          << "    static const ::soap::TRemotableClass& StaticClass();\n"
          << "    const ::soap::TRemotableClass& ClassType() const override { return StaticClass(); }\n};\n\n";
    }
    for (const auto& f : model.interfaces) {
        h << "class " << f.name << " : public ::soap::IInvokable {\npublic:\n"
          << "    static const ::soap::TInterfaceInfo& InterfaceInfo();\n";
        for (const auto& op : f.ops) {
            h << "    virtual " << (op.result.empty() ? "void" : r.CppType(op.result, op.where)) << " " << op.name
              << "(";
            for (size_t i = 0; i < op.params.size(); ++i)
                h << (i ? ", " : "") << ParamCpp(r, op.params[i], op.where) << " " << Ident(op.params[i].name);
            h << ") = 0;\n";
        }
        h << "};\n\n";
    }
    h << "// The unit's initialization: registers the interfaces and types once per load (a counter makes later\n"
      << "// calls do nothing); Finalize counts it back and unregisters nothing.\n"
      << "void Initialize();\nvoid Finalize();\nint InitializationCount();\n\n} // namespace " << U << "\n";
    return h.str();
}

// Writes one source for one description file, picking the types by the file stem that ParseFile
// stored. UNIT_HEADER is a placeholder that main replaces by the real include path.
std::string TypesSource(const Model& model, const Resolver& r, const std::string& file) {
    std::ostringstream c;
    const std::string& U = model.unit;
    c << "// Generated from " << file << ".contract of unit " << U << ".\n";
    c << "#include \"UNIT_HEADER\"\n\nnamespace " << U << " {\n\n";
    for (const auto& key : model.order) {
        auto it = model.types.find(key);
        if (it == model.types.end() || it->second.unit != U || it->second.file != file) continue;
        const Type& t = it->second;
        if (t.kind == Kind::Enum) {
            // The info is a static inside a function, so it is built at the first call. Code in
            // another source can ask for it during start-up without depending on the order in
            // which sources are initialized.
            c << "const ::soap::TTypeInfo& TypeInfo_" << t.name << "() {\n    static const ::soap::TTypeInfo info{"
              << "::soap::TTypeInfo::Kind::Enumeration, " << Quote(t.name) << ", " << Quote(t.xml) << ", {";
            for (size_t i = 0; i < t.values.size(); ++i)
                c << (i ? ", " : "") << Quote(t.values[i]);
            c << "}};\n    return info;\n}\n\n";
        } else if (t.kind == Kind::Array) {
            std::string kind = r.MemberKind(t.itemType, t.where);
            // At most one of the two is filled: the class for object items, the type info for
            // enumeration items, none for builtins. They are addresses of functions, not calls, so
            // building one table doesn't build another and types may refer to each other in a
            // circle.
            std::string cls = "nullptr", en = "nullptr";
            if (!kBuiltins.count(t.itemType)) {
                const Type& it2 = r.Get(t.itemType, t.where);
                if (it2.kind == Kind::Class)
                    cls = "&" + r.Qual(it2) + "::StaticClass";
                else
                    en = "&::" + it2.unit + "::TypeInfo_" + it2.name;
            }
            c << "const ::soap::TTypeInfo& TypeInfo_" << t.name << "() {\n    static const ::soap::TTypeInfo info{"
              << "::soap::TTypeInfo::Kind::Array, " << Quote(t.name) << ", " << Quote(t.xml)
              << ", {}, ::soap::TMemberKind::" << kind << ", " << cls << ", " << en << ", " << Quote(t.itemName)
              << "};\n    return info;\n}\n\n";
        } else {
            bool owns = false;
            for (const auto& m : t.members) {
                auto s = r.Storage(m.type, m.where);
                owns = owns || s == "object" || s == "objarray";
            }
            // setters of objects and object arrays
            for (const auto& m : t.members) {
                std::string s = r.Storage(m.type, m.where);
                if (s != "object" && s != "objarray") continue;
                std::string cpp = r.CppType(m.type, m.where);
                // The old value is moved out before the new one goes in, and then returned. The
                // caller thus becomes the owner of the former object and may keep it; ignoring the
                // result destroys it.
                c << cpp << " " << t.name << "::Set" << m.name << "(" << cpp << " value) {\n    " << cpp
                  << " previous = std::move(F" << m.name << ");\n    F" << m.name << " = std::move(value);\n";
                if (m.flags & 1) c << "    F" << m.name << "_Specified = true;\n";
                c << "    return previous;\n}\n\n";
            }
            if (owns) {
                // Fixes the order in which held objects die: first the object arrays in member
                // order, each from front to back, then the single objects in member order. Left to
                // C++, the fields would go in reverse order of declaration. Each object is moved
                // into a local first, so the field is already empty while the object's destructor
                // runs.
                c << t.name << "::~" << t.name << "() {\n";
                for (const auto& m : t.members)
                    if (r.Storage(m.type, m.where) == "objarray")
                        c << "    for (auto& item : F" << m.name << ") {\n        auto owned = std::move(item);\n"
                          << "    }\n    F" << m.name << ".clear();\n";
                for (const auto& m : t.members)
                    if (r.Storage(m.type, m.where) == "object")
                        c << "    {\n        auto owned = std::move(F" << m.name << ");\n    }\n";
                c << "}\n\n";
            }
            const Type* base = r.Base(t);
            c << "const ::soap::TRemotableClass& " << t.name << "::StaticClass() {\n";
            // The table and the alias Self are left out for a class without members, since C++ has
            // no array of size zero. The factory further down has to name the class directly in
            // that case.
            if (!t.members.empty())
                c << "    using Self = " << t.name << ";\n    static const ::soap::TMemberInfo members[] = {\n";
            for (const auto& m : t.members) {
                std::string kind = r.MemberKind(m.type, m.where), f = "F" + m.name;
                std::string cls = "nullptr", info = "nullptr";
                // A class member fills cls, an enumeration or array fills info. An array of
                // objects fills both: info describes the array and cls its item class, resolved
                // from the array's own unit.
                if (!kBuiltins.count(m.type)) {
                    const Type& mt = r.Get(m.type, m.where);
                    if (mt.kind == Kind::Class)
                        cls = "&" + r.Qual(mt) + "::StaticClass";
                    else
                        info = "&::" + mt.unit + "::TypeInfo_" + mt.name;
                    if (mt.kind == Kind::Array && !kBuiltins.count(mt.itemType)) {
                        const Type& it2 = r.GetFrom(mt, mt.itemType, mt.where);
                        if (it2.kind == Kind::Class) cls = "&" + r.Qual(it2) + "::StaticClass";
                    }
                }
                c << "        {" << Quote(m.name) << ", ::soap::TMemberKind::" << kind << ", " << Quote(m.type) << ", "
                  << m.flags << ", " << cls << ", " << info << ",\n";
                if (m.flags & 1)
                    c << "         [](const ::soap::TRemotable& o) { return static_cast<const Self&>(o)." << f
                      << "_Specified; },\n";
                else
                    c << "         nullptr,\n";
                // The functions of a row read an item, reset the member with {} and fill it with a
                // sample value. They cast to Self without a test, so a row fits objects of this
                // class or one derived from it. Both writing functions go through the setter, so
                // an optional member counts as specified afterwards.
                c << "         [](const ::soap::TRemotable& o, const ::soap::TMemberInfo& m, std::string_view item) {\n"
                  << "             return ::soap::ElementOf(m, static_cast<const Self&>(o)." << f << ", item);\n"
                  << "         },\n"
                  << "         [](::soap::TRemotable& o) { static_cast<Self&>(o).Set" << m.name << "({}); },\n"
                  << "         [](::soap::TRemotable& o, const ::soap::TMemberInfo& m, int depth) {\n"
                  << "             auto& self = static_cast<Self&>(o);\n"
                  << "             self.Set" << m.name << "(::soap::Sample<decltype(self." << f << ")>(m, depth));\n"
                  << "         }},\n";
            }
            std::string table = "members";
            if (!t.members.empty()) c << "    };\n";
            // The base's table already contains what the base inherits, so one level is enough
            // here: 3 inherited rows and 2 own ones give 5, in that order. The static is filled
            // once, at the first call.
            if (base) {
                // The members of the classes it extends come first.
                c << "    static const std::vector<::soap::TMemberInfo> all = [] {\n        const auto& inherited = "
                  << r.Qual(*base) << "::StaticClass().members;\n"
                  << "        std::vector<::soap::TMemberInfo> v(inherited.begin(), inherited.end());\n";
                if (!t.members.empty()) c << "        v.insert(v.end(), std::begin(members), std::end(members));\n";
                c << "        return v;\n    }();\n";
                table = "all";
            } else if (t.members.empty()) {
                table = "std::span<const ::soap::TMemberInfo>()";
            }
            // The class record: name, parent, factory, member table and whether the class's own
            // members hold objects. The parent is given as a function, the base class if there is
            // one and TRemotable otherwise.
            c << "    static const ::soap::TRemotableClass cls{" << Quote(t.name) << ", &"
              << (base ? r.Qual(*base) : "::soap::TRemotable")
              << "::StaticClass,\n        [] { return std::unique_ptr<::soap::TRemotable>(new "
              << (t.members.empty() ? t.name : "Self") << "); }, " << table << ", " << (owns ? "true" : "false")
              << "};\n    return cls;\n}\n\n";
            // The element class gets a record with the type class as parent and shares its member
            // table, as it adds no members.
            if (t.element.empty()) continue;
            c << "const ::soap::TRemotableClass& " << t.element << "::StaticClass() {\n"
              << "    static const ::soap::TRemotableClass cls{" << Quote(t.element) << ", &" << t.name
              << "::StaticClass,\n        [] { return std::unique_ptr<::soap::TRemotable>(new " << t.element << "); }, "
              << t.name << "::StaticClass().members, " << (owns ? "true" : "false") << "};\n    return cls;\n}\n\n";
        }
    }
    c << "} // namespace " << U << "\n";
    return c.str();
}

// Writes the interface descriptions and the function Register, which handles the interfaces first
// and then the types, either in the order of the sequence or in that of declarations and register
// lines.
std::string RegisterSource(const Model& model, const Resolver& r) {
    std::ostringstream c;
    const std::string& U = model.unit;
    c << "// Registration sequence of unit " << U << ", generated from its description.\n"
      << "#include \"UNIT_HEADER\"\n\n#include <string>\n\n#include \"platform/soap/Registry.h\"\n"
      << "#include \"services/Namespaces.h\"\n\nnamespace " << U << " {\n\n";
    for (const auto& f : model.interfaces) {
        c << "const ::soap::TInterfaceInfo& " << f.name
          << "::InterfaceInfo() {\n    static const ::soap::TInterfaceInfo"
          << " info{" << Quote(f.name) << ", " << Quote(f.guid) << ", {";
        for (size_t i = 0; i < f.ops.size(); ++i)
            c << (i ? ", " : "") << Quote(f.ops[i].name);
        c << "}};\n    return info;\n}\n\n";
    }
    // The two void casts keep the compiler quiet about an unused variable when a unit has no
    // interface or no type.
    c << "namespace {\nint g_initCount = 0;\n\nvoid Register() {\n"
      << "    auto& inv = ::soap::InvRegistry();\n    auto& rem = ::soap::RemClassRegistry();\n"
      << "    (void)inv;\n    (void)rem;\n";
    for (const auto& f : model.interfaces) {
        // Each interface gets a block of its own, so the names intf and service can repeat.
        // Without namespace= the common service namespace is used.
        c << "    {\n        const auto& intf = " << f.name << "::InterfaceInfo();\n"
          << "        const std::string service(" << (f.ns.empty() ? "::services::ServiceNamespace()" : Quote(f.ns))
          << ");\n"
          << "        inv.RegisterInterface(intf, service, " << Quote(f.encoding) << ", \"\", \"\");\n";
        // The SOAPAction template follows the interface's namespace.
        if (f.emptyAction) c << "        inv.RegisterDefaultSOAPAction(intf, \"\");\n";
        // action=#%operationName% makes the template the namespace followed by that text. This and
        // the empty template can't both appear, because ParseFile clears action when it sets
        // emptyAction.
        if (!f.action.empty())
            c << "        inv.RegisterDefaultSOAPAction(intf, service + " << Quote(f.action) << ");\n";
        // RPC style with SOAP encoding is the run time's default: only document style is registered.
        if (f.style == "document") c << "        inv.RegisterInvokeOptions(intf, ::soap::ioDocument);\n";
        for (const auto& op : f.ops) {
            if (!f.methodInfo) break;
            // The same name is used in the method info and in the last parameter call of the
            // operation, which describes the return value; the two must agree.
            std::string ret = op.returnName.empty() ? op.name + "Result" : op.returnName;
            // An unqualified result travels without a namespace; so does a parameter written unqualified.
            c << "        inv.RegisterMethodInfo(intf, " << Quote(op.name) << ", \"\", "
              << Quote("[ReturnName=\"" + ret + "\"]") << ", " << (op.unqualified ? 9 : 5) << ");\n";
            // Parameters the run time can handle without help get no call. The values used as
            // flags have the meaning they have for members: 4 nillable, 8 unqualified.
            for (const auto& p : op.params) {
                std::string attr;
                unsigned flags = 0;
                bool reg = false;
                if (p.unqualified) {
                    reg = true;
                    // An unqualified parameter is registered whatever its type, with no namespace;
                    // an array still has to name its items.
                    flags = 8;
                    if (!kBuiltins.count(p.type)) {
                        const Type& t = r.Get(p.type, op.where);
                        if (t.kind == Kind::Array && !t.itemName.empty())
                            attr = Quote("[ArrayItemName=\"" + t.itemName + "\"]");
                    }
                } else if (p.type == "string") {
                    reg = true;
                    flags = 4;
                } else if (kBuiltins.count(p.type)) {
                    // A plain int or boolean is left out; it needs a call just to say that it may
                    // be nil.
                    reg = p.nillable;
                    flags = 4;
                } else {
                    const Type& t = r.Get(p.type, op.where);
                    reg = true;
                    // attr is source text for a C++ expression, and its last literal stays open
                    // here so that the item name can be added. With an item name the result reads
                    // "[Namespace=\"" + EXPR + "\", ArrayItemName=\"Item\"]", where EXPR comes
                    // from NsExpr.
                    attr = "\"[Namespace=\\\"\" + " + r.NsExpr(t) + " + \"\\\"";
                    if (t.kind == Kind::Array && !t.itemName.empty()) {
                        std::string item = t.itemName;
                        attr += ", ArrayItemName=\\\"" + item + "\\\"";
                    }
                    attr += "]\"";
                    // enumerations and byte streams travel without the nillable flag
                    bool stream = t.kind == Kind::Array && t.itemName.empty();
                    flags = t.kind == Kind::Enum || stream ? 0 : 4;
                }
                if (!reg) continue;
                c << "        inv.RegisterParamInfo(intf, " << Quote(op.name) << ", " << Quote(p.name) << ", \"\", "
                  << (attr.empty() ? "\"\"" : attr) << ", " << flags << ");\n";
            }
            // The return value is registered for builtins too, with an empty attribute. A declared
            // type brings its namespace, or, when unqualified, the item name if it is an array
            // that has one.
            std::string resAttr = "\"\"";
            if (!kBuiltins.count(op.result)) {
                const Type& t = r.Get(op.result, op.where);
                if (!op.unqualified)
                    resAttr = "\"[Namespace=\\\"\" + " + r.NsExpr(t) + " + \"\\\"]\"";
                else if (t.kind == Kind::Array && !t.itemName.empty())
                    resAttr = Quote("[ArrayItemName=\"" + t.itemName + "\"]");
            }
            c << "        inv.RegisterParamInfo(intf, " << Quote(op.name) << ", " << Quote(ret) << ", \"\", " << resAttr
              << ", " << (op.unqualified ? 8 : 4) << ");\n";
        }
        c << "    }\n";
    }
    // Types: one namespace string per distinct namespace.
    std::map<std::string, std::string> nsVar;
    // Collected apart from c, because the namespace strings are written to c while the types are
    // still being worked through. Appending body at the end puts all these declarations before the
    // calls that use them.
    std::ostringstream body;
    auto ns = [&](const Type& t) {
        // The role belongs to the key, since the same path gives different namespaces under
        // different roles. The variables are numbered by first use: ns0, ns1 and so on.
        std::string k = t.nsRole + " " + t.nsPath;
        auto it = nsVar.find(k);
        if (it != nsVar.end()) return it->second;
        std::string v = "ns" + std::to_string(nsVar.size());
        nsVar[k] = v;
        c << "    const std::string " << v << "(" << r.NsExpr(t) << ");\n";
        return v;
    };
    // Writes the calls for one type or, in a sequence, for one half of a class. The XML name is
    // passed as an empty string when it equals the name already given.
    auto emit = [&](const Type& t, Step::Part part) {
        std::string v = ns(t);
        std::string q = "::" + t.unit + "::";
        if (t.kind == Kind::Enum || t.kind == Kind::Array) {
            body << "    rem.RegisterXSInfo(" << q << "TypeInfo_" << t.name << "(), " << v << ", " << Quote(t.name)
                 << ", " << (t.xml == t.name ? "\"\"" : Quote(t.xml)) << ");\n";
            return;
        }
        if (part != Step::ElementOnly) {
            body << "    rem.RegisterXSClass(" << q << t.name << "::StaticClass(), " << v << ", " << Quote(t.name)
                 << ", " << (t.xml == t.name ? "\"\"" : Quote(t.xml)) << ", false, ::soap::ocDefault);\n";
            // Tells the run time the item element name for each member that is an array, unless
            // the array was declared unregistered. The loop covers the class's own members;
            // GetFrom is needed because the class may belong to a used unit.
            for (const auto& m : t.members) {
                if (kBuiltins.count(m.type)) continue;
                const Type& mt = r.GetFrom(t, m.type, m.where);
                if (mt.kind != Kind::Array || !mt.itemRegistered) continue;
                body << "    rem.RegisterExternalPropName(" << q << t.name << "::StaticClass(), " << Quote(m.name)
                     << ", " << Quote("[ArrayItemName=\"" + mt.itemName + "\"]") << ");\n";
            }
        }
        // A class declared with element=- writes nothing here. The element class shares the
        // namespace and XML name of its class.
        if (part != Step::ClassOnly && !t.element.empty())
            body << "    rem.RegisterXSClass(" << q << t.element << "::StaticClass(), " << v << ", " << Quote(t.element)
                 << ", " << (t.xml == t.element ? "\"\"" : Quote(t.xml)) << ", false, ::soap::ocDefault);\n";
    };
    if (model.hasSequence) {
        for (const auto& st : model.sequence)
            emit(r.Get(st.name, st.where), st.part);
    } else {
        for (const auto& entry : model.order) {
            // "Unit.Type@file:7" splits into the key "Unit.Type" and the location "file:7". A
            // local declaration has no '@', so the whole entry is the key and also serves as the
            // location.
            std::string key = entry.substr(0, entry.find('@'));
            std::string where = entry.find('@') == std::string::npos ? key : entry.substr(entry.find('@') + 1);
            auto it = model.types.find(key);
            if (it == model.types.end()) Fail(where, "unknown type '" + key + "'");
            emit(it->second, Step::Full);
        }
    }
    // The post-increment means that the call finding 0 registers and later ones just count.
    // Finalize stops at 0: a count below zero would make the next Initialize miss the test and
    // register nothing.
    c << body.str() << "}\n} // namespace\n\n"
      << "void Initialize() {\n    if (g_initCount++ == 0) Register();\n}\n\n"
      << "void Finalize() {\n    if (g_initCount > 0) --g_initCount;\n}\n\n"
      << "int InitializationCount() { return g_initCount; }\n\n} // namespace " << U << "\n";
    return c.str();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// can't loop for ever.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

} // namespace

// Reads the options, parses the used units, then the unit's own files, validates, and writes as
// the last step. Returns 0, or 1 after an error was printed.
int main(int argc, char** argv) {
    try {
        Model model;
        fs::path out;
        std::string includePrefix;
        std::vector<fs::path> files;
        std::vector<std::pair<UsedUnit, fs::path>> uses;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            // Captures i by reference and moves it on, so the loop doesn't take the value for
            // another argument.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) Fail("contractgen", a + " needs a value");
                return argv[++i];
            };
            // Whatever is not one of these options is taken as a description file, a misspelt
            // option included; that one then fails when ParseFile can't read it.
            if (a == "--unit")
                model.unit = next();
            else if (a == "--out")
                out = next();
            else if (a == "--include")
                includePrefix = next();
            else if (a == "--use") {
                std::string v = next();
                // Cuts at the first two '='. "Common=common/Common.h=contract/common" gives the
                // unit Common, the header common/Common.h and the directory contract/common, which
                // may itself contain '='.
                auto e1 = v.find('='), e2 = v.find('=', e1 == std::string::npos ? 0 : e1 + 1);
                if (e1 == std::string::npos || e2 == std::string::npos)
                    Fail("contractgen", "--use Unit=include/header.h=contract/dir");
                uses.push_back({{v.substr(0, e1), v.substr(e1 + 1, e2 - e1 - 1)}, v.substr(e2 + 1)});
            } else
                files.emplace_back(a);
        }
        if (model.unit.empty() || out.empty() || files.empty())
            Fail("contractgen", "usage: contractgen --unit NAME --out DIR [--include PREFIX] [--use U=h=dir]... FILES");
        // The order of the --use options is kept, as it decides which unit wins for a plain type
        // name and how the includes are ordered in the header.
        for (auto& [u, dir] : uses) {
            model.uses.push_back(u);
            std::vector<fs::path> theirs;
            for (auto& e : fs::directory_iterator(dir))
                if (e.path().extension() == ".contract") theirs.push_back(e.path());
            // A directory is listed in no particular order; sorting makes runs, and the error
            // reported first, the same on every machine.
            std::sort(theirs.begin(), theirs.end());
            for (auto& p : theirs)
                ParseFile(model, p, u.name, false);
        }
        // The files are taken in command-line order, which becomes the order of declaration and,
        // without a sequence, of registration. A file with a base class must therefore come before
        // the one that extends it.
        for (auto& f : files)
            ParseFile(model, f, model.unit, true);
        Resolver r{model};
        Validate(model, r);
        fs::create_directories(out);
        std::string header = model.unit + ".h";
        // The path that the generated sources include, with '/' on every platform. The prefix
        // changes just this text; the header itself is written directly to the output directory.
        std::string include = includePrefix.empty() ? header : includePrefix + "/" + header;
        WriteIfChanged(out / header, Header(model, r));
        for (const auto& stem : model.files)
            WriteIfChanged(out / (model.unit + "_" + stem + ".cpp"),
                           Replace(TypesSource(model, r, stem), "UNIT_HEADER", include));
        WriteIfChanged(out / (model.unit + "_Register.cpp"), Replace(RegisterSource(model, r), "UNIT_HEADER", include));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "contractgen: " << e.what() << "\n";
        return 1;
    }
}
