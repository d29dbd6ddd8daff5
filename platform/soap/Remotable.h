// Data-contract objects: the remotable base, the decimal and date-time wrappers, per-class member tables and the
// walker that lists what a serializer writes for an object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/soap/XmlDocument.h"

namespace soap {

// XML flags of a member, parameter or result.
using TXSFlags = uint32_t;
inline constexpr TXSFlags xsOptional = 1;    // minOccurs="0"
inline constexpr TXSFlags xsUnbounded = 2;   // maxOccurs="unbounded", no wrapper element
inline constexpr TXSFlags xsNillable = 4;    // nil attribute for a null value
inline constexpr TXSFlags xsUnqualified = 8; // form="unqualified"
inline constexpr TXSFlags xsRef = 128;       // refers to a global element

class TRemotable;
struct TRemotableClass;
struct TTypeInfo;
struct TMemberInfo;

// What a serializer would write for one element.
struct TElement {
    std::string name;
    bool nil = false;
    std::string text;
    std::vector<TElement> children;
};

enum class TMemberKind {
    String,
    Integer,
    Short,
    Byte,
    Int64,
    Double,
    Boolean,
    Decimal,
    DateTime,
    Variant,
    Object,
    Enum,
    Array,
    XmlDocument // a counted reference to an XML document, written as the document's text
};

// One member of a contract class, in member order.
struct TMemberInfo {
    const char* name; // XML name of the member's element
    TMemberKind kind;
    const char* typeName; // contract or built-in type name, as declared
    TXSFlags flags;
    const TRemotableClass& (*objectClass)(); // Object members and arrays of objects
    const TTypeInfo& (*typeInfo)();          // Enum and Array members
    bool (*stored)(const TRemotable&);       // null: always written
    // Access: the element the member writes (item elements named itemName), and two writers used by tools and tests:
    // one stores the type's empty value (empty string, 0, false, null object, empty array), one a sample value
    // (objects created and filled `depth` levels down).
    TElement (*read)(const TRemotable&, const TMemberInfo&, std::string_view itemName);
    void (*setEmpty)(TRemotable&);
    void (*setSample)(TRemotable&, const TMemberInfo&, int depth);

    bool IsStored(const TRemotable& o) const { return stored == nullptr || stored(o); }
    bool IsOptional() const { return (flags & xsOptional) != 0; }
    // True when the member holds objects that its owner frees (objects, decimals, date-times, arrays of objects).
    bool OwnsObjects() const;
};

// Enumeration or array type, or a text type of its own (a string under another XML name).
struct TTypeInfo {
    enum class Kind { Enumeration, Array, Text };
    Kind kind;
    const char* name;                     // type name (UnidadeMedida2, ArrayOfPedido4)
    const char* xmlName;                  // XML name (UnidadeMedida, ArrayOfPedido)
    std::vector<std::string_view> values; // enumeration: wire texts by ordinal
    // Array: the item type and the element name items carry by default.
    TMemberKind itemKind = TMemberKind::String;
    const TRemotableClass& (*itemClass)() = nullptr;
    const TTypeInfo& (*itemEnum)() = nullptr;
    const char* itemName = "";

    // Wire text of an ordinal ("" when out of range) and ordinal of a wire text (-1 when unknown; case-sensitive).
    std::string_view EnumText(int ordinal) const;
    int EnumOrdinal(std::string_view text) const;
};

// A contract class: type classes derive from TRemotable, element classes from their type class and share its table.
struct TRemotableClass {
    const char* name;
    const TRemotableClass& (*parent)(); // null for TRemotable itself
    std::unique_ptr<TRemotable> (*create)();
    std::span<const TMemberInfo> members;
    bool hasDestructor; // owns objects through members or arrays

    bool InheritsFrom(const TRemotableClass& other) const;
    const TMemberInfo* FindMember(std::string_view name) const;
    std::unique_ptr<TRemotable> Create() const { return create ? create() : nullptr; }
};

class TRemotable {
public:
    TRemotable() = default;
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;
    virtual ~TRemotable();

    static const TRemotableClass& StaticClass();
    virtual const TRemotableClass& ClassType() const { return StaticClass(); }
};

// Decimal number held as its text ("-12.50").
class TXSDecimal : public TRemotable {
public:
    TXSDecimal() = default;
    explicit TXSDecimal(std::string_view text) { SetDecimalString(text); }
    static const TRemotableClass& StaticClass();
    const TRemotableClass& ClassType() const override { return StaticClass(); }

    const std::string& DecimalString() const { return FDecimalString; }
    // Raises rtl::EConvertError for a text that is no decimal number.
    void SetDecimalString(std::string_view text);

private:
    std::string FDecimalString = "0";
};

// Date and time, written as "YYYY-MM-DDTHH:MM:SS" (milliseconds added when present).
class TXSDateTime : public TRemotable {
public:
    TXSDateTime() = default;
    explicit TXSDateTime(rtl::TDateTime value) : FValue(value) {}
    static const TRemotableClass& StaticClass();
    const TRemotableClass& ClassType() const override { return StaticClass(); }

    rtl::TDateTime AsDateTime() const { return FValue; }
    void SetAsDateTime(rtl::TDateTime value) { FValue = value; }
    std::string NativeToXS() const;
    // Reads "YYYY-MM-DD[THH:MM:SS[.zzz]]"; raises rtl::EConvertError otherwise.
    void XSToNative(std::string_view text);

private:
    rtl::TDateTime FValue = 0;
};

// Called at the start of every TRemotable destructor (tests watch the order objects are freed in).
using TDestroyHook = void (*)(const TRemotable*);
void SetDestroyHook(TDestroyHook hook);

// Elements an object writes, in member order, each named after its member (or the plain external name registered
// for it): members whose stored test fails are left out; a null object or variant of a nillable member is a nil
// element; arrays write a wrapper holding one element per item (items named after the item name registered for the
// member, else the array's item name), or repeat the member's element when the member is unbounded.
std::vector<TElement> Walk(const TRemotable& object);
// The whole element of an object under a given name.
TElement WalkAs(const TRemotable& object, std::string_view elementName);

// Fills every member of an object with a sample value, creating objects `depth` levels down.
void FillSample(TRemotable& object, int depth);
// Stores the empty value in every member (which marks every optional member as set).
void SetAllEmpty(TRemotable& object);

// ---- helpers the generated member tables use -------------------------------------------------------------------

std::string XSText(const std::string& v);
std::string XSText(int32_t v);
std::string XSText(int16_t v);
std::string XSText(uint8_t v);
std::string XSText(int64_t v);
std::string XSText(double v);
std::string XSText(bool v);
std::string XSText(const rtl::Variant& v);

TElement MakeElement(const TMemberInfo& m, std::string text);
TElement MakeNil(const TMemberInfo& m);
TElement MakeObject(const TMemberInfo& m, const TRemotable* object);

template <class T> TElement ElementOf(const TMemberInfo& m, const T& v, std::string_view) {
    if constexpr (std::is_enum_v<T>) {
        return MakeElement(m, std::string(m.typeInfo().EnumText(static_cast<int>(v))));
    } else {
        return MakeElement(m, XSText(v));
    }
}
inline TElement ElementOf(const TMemberInfo& m, const rtl::Variant& v, std::string_view) {
    if (v.IsNull()) return MakeNil(m);
    return MakeElement(m, XSText(v));
}
inline TElement ElementOf(const TMemberInfo& m, const std::shared_ptr<IXMLDocument>& v, std::string_view) {
    return v ? MakeElement(m, v->XML()) : MakeNil(m);
}
inline TElement ElementOf(const TMemberInfo& m, const std::unique_ptr<TXSDecimal>& v, std::string_view) {
    return v ? MakeElement(m, v->DecimalString()) : MakeNil(m);
}
inline TElement ElementOf(const TMemberInfo& m, const std::unique_ptr<TXSDateTime>& v, std::string_view) {
    return v ? MakeElement(m, v->NativeToXS()) : MakeNil(m);
}
template <class T>
requires std::is_base_of_v<TRemotable, T> TElement ElementOf(const TMemberInfo& m, const std::unique_ptr<T>& v,
                                                             std::string_view) {
    return MakeObject(m, v.get());
}
template <class T> TElement ElementOf(const TMemberInfo& m, const std::vector<T>& v, std::string_view itemName) {
    TElement e;
    e.name = m.name;
    if (v.empty() && (m.flags & xsNillable)) {
        e.nil = true;
        return e;
    }
    for (const auto& item : v) {
        TElement c;
        c.name = std::string(itemName);
        if constexpr (std::is_enum_v<T>) {
            c.text = std::string(m.typeInfo().itemEnum().EnumText(static_cast<int>(item)));
        } else if constexpr (requires { item.get(); }) {
            if (!item) {
                c.nil = true;
            } else {
                c = WalkAs(*item, itemName);
            }
        } else {
            c.text = XSText(item);
        }
        e.children.push_back(std::move(c));
    }
    return e;
}

template <class T> T Sample(const TMemberInfo& m, int depth) {
    if constexpr (std::is_same_v<T, std::string>) {
        return "x";
    } else if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<int>(m.typeInfo().values.size()) - 1);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return T(1);
    } else if constexpr (std::is_same_v<T, rtl::Variant>) {
        return rtl::Variant("v");
    } else if constexpr (std::is_same_v<T, std::unique_ptr<TXSDecimal>>) {
        return std::make_unique<TXSDecimal>("1.5");
    } else if constexpr (std::is_same_v<T, std::unique_ptr<TXSDateTime>>) {
        return std::make_unique<TXSDateTime>(rtl::EncodeDateTime(2024, 2, 29, 13, 45, 10));
    } else if constexpr (std::is_same_v<T, std::shared_ptr<IXMLDocument>>) {
        return NewXMLDocument("<xs:schema/>");
    } else if constexpr (requires { typename T::element_type; }) {
        using E = typename T::element_type;
        auto p = std::make_unique<E>();
        if (depth > 0) FillSample(*p, depth - 1);
        return p;
    } else {
        using I = typename T::value_type;
        T items;
        if constexpr (std::is_enum_v<I>) {
            const auto& en = m.typeInfo().itemEnum();
            items.push_back(static_cast<I>(0));
            items.push_back(static_cast<I>(static_cast<int>(en.values.size()) - 1));
        } else if constexpr (requires { typename I::element_type; }) {
            for (int i = 0; i < 2; ++i) {
                auto p = std::make_unique<typename I::element_type>();
                if (depth > 0) FillSample(*p, depth - 1);
                items.push_back(std::move(p));
            }
        } else {
            items.push_back(Sample<I>(m, depth));
            items.push_back(I{});
        }
        return items;
    }
}

// Wire text of an enumeration value and back (generated enumerations provide TypeInfoOf).
template <class E> std::string_view EnumToWire(E value) {
    return TypeInfoOf(value).EnumText(static_cast<int>(value));
}
template <class E> bool WireToEnum(std::string_view text, E& value) {
    int ord = TypeInfoOf(E{}).EnumOrdinal(text);
    if (ord < 0) return false;
    value = static_cast<E>(ord);
    return true;
}

} // namespace soap
