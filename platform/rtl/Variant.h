// A value that may be Null: the type the database fields and parameters exchange.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

    // The value replaced in place: a text keeps the storage of the one before, so a row read into the same
    // values allocates nothing once its texts are as long as the ones read before.
    void SetNull() { Set(Type::Null, 0, 0); }
    void SetFloat(double v) { Set(Type::Float, 0, v); }
    void SetDateTime(TDateTime dt) { Set(Type::DateTime, 0, dt); }
    void SetString(std::string_view v) {
        Set(Type::String, 0, 0);
        s_.assign(v);
    }

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    // Conversions; Null reads as "", 0 and false. A text that is no number raises EConvertError.
    std::string AsString(const TFormatSettings& fs = FormatSettings()) const;
    // AsString into `out`, whose storage a text is copied into (a text read again on every row).
    void AsStringTo(std::string& out, const TFormatSettings& fs = FormatSettings()) const {
        if (type_ == Type::String)
            out.assign(s_);
        else
            out = AsString(fs);
    }
    double AsFloat() const;
    int AsInteger() const { return (int)AsInt64(); }
    int64_t AsInt64() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;

    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

private:
    void Set(Type t, int64_t i, double f) {
        type_ = t;
        i_ = i;
        f_ = f;
        s_.clear();
    }

    Type type_ = Type::Null;
    int64_t i_ = 0;
    double f_ = 0;
    std::string s_;
};

inline bool VarIsNull(const Variant& v) { return v.IsNull(); }

} // namespace rtl
