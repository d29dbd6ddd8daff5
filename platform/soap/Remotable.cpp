/*
 * Turns contract objects into trees of TElement by means of the member tables their classes carry,
 * and converts single values to and from their wire text. Walk takes the table of the object's
 * ClassType, has the read function of a stored member build an element, and puts the registered
 * names on it. Member objects come back into Walk through MakeObject and WalkAs, so nesting is
 * plain recursion. FillSample and SetAllEmpty go over the same tables with the writer functions.
 * The destroy hook is process-wide and is read by each TRemotable destructor.
 */
#include "platform/soap/Remotable.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"

namespace soap {

namespace {
std::atomic<TDestroyHook> g_destroyHook{nullptr};

const TRemotableClass& RemotableParent() {
    return TRemotable::StaticClass();
}
} // namespace

void SetDestroyHook(TDestroyHook hook) {
    g_destroyHook.store(hook);
}

TRemotable::~TRemotable() {
    // The derived part is already gone here: ClassType() called from the hook answers TRemotable,
    // so the pointer serves only as an identity. Objects a derived class holds in unique_ptr
    // members are reported before their owner. The hook is loaded once, so the null test and the
    // call see the same value.
    if (auto hook = g_destroyHook.load()) hook(this);
}

const TRemotableClass& TRemotable::StaticClass() {
    // The null parent ends the loop in InheritsFrom, and the null create makes Create() return
    // nullptr.
    static const TRemotableClass cls{"TRemotable", nullptr, nullptr, {}, false};
    return cls;
}

const TRemotableClass& TXSDecimal::StaticClass() {
    static const TRemotableClass cls{
        "TXSDecimal", &RemotableParent, [] { return std::unique_ptr<TRemotable>(new TXSDecimal); }, {}, false};
    return cls;
}

const TRemotableClass& TXSDateTime::StaticClass() {
    static const TRemotableClass cls{
        "TXSDateTime", &RemotableParent, [] { return std::unique_ptr<TRemotable>(new TXSDateTime); }, {}, false};
    return cls;
}

void TXSDecimal::SetDecimalString(std::string_view text) {
    // [sign] digits [. digits] | [sign] . digits
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++intDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++fracDigits;
    }
    // The scan must have reached the end and met a digit: ".5" passes with 0 + 1 digits, "-" fails
    // with none, and "1e5" fails because the scan stops at index 1. The text is then stored as
    // given, so "+007.50" keeps its sign and zeros; on a throw the old value stays.
    if (i != text.size() || intDigits + fracDigits == 0)
        throw rtl::EConvertError("'" + std::string(text) + "' is not a valid decimal value");
    FDecimalString = std::string(text);
}

std::string TXSDateTime::NativeToXS() const {
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDateTime(FValue, y, mo, d, h, mi, s, ms);
    char buf[40];
    // The fraction has three digits or is left out, so 50 ms gives ".050", which XSToNative reads
    // back as 50.
    if (ms)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

void TXSDateTime::XSToNative(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    std::string t(text);
    int n = 0;
    bool ok = false;
    // The length picks the form before anything is parsed. %n then tells how far the scan got,
    // because %2d is content with one digit: "2024-02-2x" fills all three fields but leaves n at
    // 9, and is refused. A bare date leaves the time fields at 0, which is midnight.
    if (t.size() == 10) {
        ok = std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3 && n == 10;
    } else if (t.size() == 19 || (t.size() > 20 && t[19] == '.')) {
        ok = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) == 6 && n == 19;
        if (ok && t.size() > 19) {
            std::string frac = t.substr(20);
            ok = !frac.empty() && frac.size() <= 3 && frac.find_first_not_of("0123456789") == std::string::npos;
            if (ok) {
                // Padding on the right turns the fraction into milliseconds: "5" becomes "500" and
                // "05" becomes "050", that is 50.
                while (frac.size() < 3)
                    frac += '0';
                ms = std::stoi(frac);
            }
        }
    }
    rtl::TDateTime date = 0, time = 0;
    // The scan checks only the shape, so a month of 13 gets this far and is left to the encoders
    // to refuse. FValue is assigned after the checks and keeps its old value on a throw.
    if (!ok || !rtl::TryEncodeDate(y, mo, d, date) || !rtl::TryEncodeTime(h, mi, s, ms, time))
        throw rtl::EConvertError("'" + t + "' is not a valid date and time");
    FValue = date + time;
}

std::string_view TTypeInfo::EnumText(int ordinal) const {
    if (ordinal < 0 || ordinal >= static_cast<int>(values.size())) return {};
    return values[static_cast<size_t>(ordinal)];
}

int TTypeInfo::EnumOrdinal(std::string_view text) const {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == text) return static_cast<int>(i);
    return -1;
}

bool TMemberInfo::OwnsObjects() const {
    switch (kind) {
    case TMemberKind::Object:
    case TMemberKind::Decimal:
    case TMemberKind::DateTime:
        return true;
    case TMemberKind::Array:
        // An array counts only when its items are of kind Object; a member without type info owns
        // nothing.
        return typeInfo && typeInfo().itemKind == TMemberKind::Object;
    default:
        return false;
    }
}

bool TRemotableClass::InheritsFrom(const TRemotableClass& other) const {
    // Classes are compared by address, which works because each StaticClass returns a reference to
    // one static descriptor. A class inherits from itself.
    for (const TRemotableClass* c = this; c; c = c->parent ? &c->parent() : nullptr)
        if (c == &other) return true;
    return false;
}

const TMemberInfo* TRemotableClass::FindMember(std::string_view name) const {
    for (const auto& m : members)
        if (name == m.name) return &m;
    return nullptr;
}

std::string XSText(const std::string& v) {
    return v;
}
std::string XSText(int32_t v) {
    return std::to_string(v);
}
std::string XSText(int16_t v) {
    return std::to_string(v);
}
std::string XSText(uint8_t v) {
    return std::to_string(v);
}
std::string XSText(int64_t v) {
    return std::to_string(v);
}
std::string XSText(bool v) {
    return v ? "true" : "false";
}
std::string XSText(double v) {
    // XML Schema spells these values differently from to_chars. NaN also has to leave early
    // because it equals nothing, so the read-back test below could not succeed.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // The fewest digits of printf's "%.*g" that read back the same value, with '.' whatever the process's locale
    // (to_chars writes what printf writes in the C locale).
    char b[40];
    // 0.25 ends at precision 2, and 100 already at precision 1, as "1e+02". Seventeen digits are
    // enough for any double, which bounds the loop and keeps the text well within the buffer.
    for (int prec = 1;; ++prec) {
        const char* end = std::to_chars(b, b + sizeof b, v, std::chars_format::general, prec).ptr;
        double back = 0;
        std::from_chars(b, end, back);
        if (back == v || prec == 17) return std::string(b, static_cast<std::size_t>(end - b));
    }
}
std::string XSText(const rtl::Variant& v) {
    switch (v.type()) {
    case rtl::Variant::Type::Null:
        return "";
    case rtl::Variant::Type::Boolean:
        return XSText(v.AsBoolean());
    case rtl::Variant::Type::Integer:
        // The cast selects one XSText overload, whatever integer type AsInt64 returns.
        return XSText(static_cast<int64_t>(v.AsInt64()));
    case rtl::Variant::Type::Float:
        return XSText(v.AsFloat());
    case rtl::Variant::Type::DateTime:
        return TXSDateTime(v.AsDateTime()).NativeToXS();
    case rtl::Variant::Type::String:
        break;
    }
    return v.AsString();
}

TElement MakeElement(const TMemberInfo& m, std::string text) {
    TElement e;
    e.name = m.name;
    e.text = std::move(text);
    return e;
}

TElement MakeNil(const TMemberInfo& m) {
    TElement e;
    e.name = m.name;
    // A null value of a member that is not nillable is written empty.
    e.nil = (m.flags & xsNillable) != 0;
    return e;
}

TElement MakeObject(const TMemberInfo& m, const TRemotable* object) {
    if (!object) return MakeNil(m);
    return WalkAs(*object, m.name);
}

void MemberNamesFor(const TRemotableClass& cls, const TMemberInfo& m, std::string& element,
                    std::string& item); // Registry.cpp

std::vector<TElement> Walk(const TRemotable& object) {
    std::vector<TElement> out;
    const TRemotableClass& cls = object.ClassType();
    for (const auto& m : cls.members) {
        if (!m.IsStored(object)) continue;
        std::string elementName, itemName;
        MemberNamesFor(cls, m, elementName, itemName);
        TElement e = m.read(object, m, itemName);
        // Only the children are kept, so an empty unbounded array writes nothing, not even a nil
        // element. Three items become three siblings, and the item name given to read is
        // overwritten.
        if (m.kind == TMemberKind::Array && (m.flags & xsUnbounded)) {
            // Items repeat the member's own element, without a wrapper.
            for (auto& c : e.children) {
                c.name = elementName;
                out.push_back(std::move(c));
            }
            continue;
        }
        // The read helpers name the element after m.name; the registered name has to replace it
        // here.
        e.name = std::move(elementName);
        out.push_back(std::move(e));
    }
    return out;
}

TElement WalkAs(const TRemotable& object, std::string_view elementName) {
    TElement e;
    e.name = std::string(elementName);
    e.children = Walk(object);
    return e;
}

// Sample calls back here with depth - 1 while depth is above 0, which ends the recursion for
// classes that contain themselves. At depth 0 member objects are still created but keep their
// default contents.
void FillSample(TRemotable& object, int depth) {
    for (const auto& m : object.ClassType().members)
        m.setSample(object, m, depth);
}

void SetAllEmpty(TRemotable& object) {
    for (const auto& m : object.ClassType().members)
        m.setEmpty(object);
}

} // namespace soap
