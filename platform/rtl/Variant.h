// A value that may be Null: the type the database fields and parameters exchange.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/rtl/DateUtils.h"

namespace rtl {

class Variant {
public:
    enum class Type { Null, Boolean, Integer, Float, String, DateTime };

    Variant() = default; // Null
    Variant(bool v) : type_(Type::Boolean), i_(v) {}
    Variant(int v) : type_(Type::Integer), i_(v) {}
    Variant(long v) : type_(Type::Integer), i_(v) {}
    Variant(long long v) : type_(Type::Integer), i_(v) {}
    Variant(double v) : type_(Type::Float), f_(v) {}
    Variant(const char* v) : type_(Type::String), s_(v ? v : "") {}
    Variant(std::string v) : type_(Type::String), s_(std::move(v)) {}
    static Variant Null() { return Variant(); }
    static Variant FromDateTime(TDateTime dt) {
        Variant v;
        v.type_ = Type::DateTime;
        v.f_ = dt;
        return v;
    }

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    // Conversions; Null reads as "", 0 and false. A text that is no number raises EConvertError.
    std::string AsString(const TFormatSettings& fs = FormatSettings()) const;
    double AsFloat() const;
    int AsInteger() const { return (int)AsInt64(); }
    int64_t AsInt64() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

private:
    Type type_ = Type::Null;
    int64_t i_ = 0;
    double f_ = 0;
    std::string s_;
};

inline bool VarIsNull(const Variant& v) { return v.IsNull(); }

} // namespace rtl
