/*
 * Converts a tagged value to text, number, truth value or date by switching on type_ and reading
 * the one field that type uses: i_ for Boolean and Integer, f_ for Float and DateTime, s_ for
 * String. The conversions lean on each other: AsInt64 falls back to AsFloat for texts, and
 * AsBoolean and AsDateTime use it for types other than String.
 */
#include "platform/rtl/Variant.h"

#include <cmath>

namespace rtl {

std::string Variant::AsString(const TFormatSettings& fs) const {
    switch (type_) {
    case Type::Null: return {};
    case Type::Boolean: return i_ ? "True" : "False";
    case Type::Integer: return std::to_string(i_);
    case Type::Float: return FloatToStr(f_, fs);
    case Type::String: return s_;
    case Type::DateTime: // "c": the date, and the time when there is one
        return DateTimeToStr(f_, fs);
    }
    return {};
}

double Variant::AsFloat() const {
    switch (type_) {
    case Type::Null: return 0;
    case Type::Boolean:
    case Type::Integer: return (double)i_;
    case Type::Float:
    case Type::DateTime: return f_;
    case Type::String: {
        double v;
        // The default settings go first, so a text that both attempts accept takes its value from
        // them.
        if (TryStrToFloat(s_, v)) return v;
        if (TryStrToFloat(s_, v, [] {
                TFormatSettings dot;
                dot.DecimalSeparator = '.';
                dot.ThousandSeparator = ',';
                return dot;
            }()))
            return v;
        throw EConvertError("Could not convert variant of type (String) into type (Double)");
    }
    }
    return 0;
}

int64_t Variant::AsInt64() const {
    switch (type_) {
    case Type::Null: return 0;
    case Type::Boolean:
    case Type::Integer: return i_;
    case Type::Float:
    // Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
    case Type::DateTime: return (int64_t)std::llround(f_);
    case Type::String: {
        int64_t v;
        if (TryStrToInt64(s_, v)) return v;
        return (int64_t)std::llround(AsFloat());
    }
    }
    return 0;
}

bool Variant::AsBoolean() const {
    // An unrecognised text counts as true instead of raising an error.
    if (type_ == Type::String) return SameText(s_, "true") || (s_ != "0" && s_ != "" && !SameText(s_, "false"));
    return AsFloat() != 0;
}

TDateTime Variant::AsDateTime() const {
    if (type_ == Type::String) {
        TDateTime dt;
        if (TryIsoToDateTime(s_, dt) || TryStrToDateTime(s_, dt)) return dt;
        throw EConvertError("Could not convert variant of type (String) into type (Date)");
    }
    return AsFloat();
}

bool Variant::operator==(const Variant& o) const {
    // Nothing is converted: Integer 1 differs from Float 1.0.
    if (type_ != o.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Boolean:
    case Type::Integer: return i_ == o.i_;
    case Type::Float:
    case Type::DateTime: return f_ == o.f_;
    case Type::String: return s_ == o.s_;
    }
    return false;
}

} // namespace rtl
