// How the database tests read values and failures back as text.
#pragma once

#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"

#include <functional>
#include <string>

namespace dbtest {

// A field's value: "<null>", a date as ISO text, anything else as its text.
inline std::string Show(const db::TField& f) {
    if (f.IsNull()) return "<null>";
    if (f.DataType() == db::ftDateTime) return rtl::DateTimeToIso(f.AsDateTime());
    return f.AsString();
}

// The current row of `q`, its fields shown as above, as "a|b|c".
inline std::string ShowRow(const db::TDataSet& q) {
    std::string r;
    for (int i = 0; i < q.FieldCount(); ++i)
        r += (i ? "|" : "") + Show(*q.Fields(i));
    return r;
}

// The message of the database error `f` raises, or "<no error>".
inline std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::EDatabaseError& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace dbtest
