// Oracle's date functions as SQLite functions: SYSDATE, USER, TO_DATE, TO_CHAR, date arithmetic, ADD_MONTHS and
// LAST_DAY (installed with the others by SqliteFunctions.cpp).
#include "platform/db/engine/sqlite/SqliteConnection.h"
#include "platform/db/engine/sqlite/SqliteFunctionValues.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace db::ora::fn {

// ---- dates

ORA_FN(fSysdate) {
    UNUSED_ARGS;
    Guard(c, [&] { ResultIso(c, FromDays(ServerNow())); });
}
ORA_FN(fUser) {
    UNUSED_ARGS;
    auto* u = static_cast<std::string*>(sqlite3_user_data(c));
    ResultText(c, *u);
}
ORA_FN(fToDate) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        std::shared_ptr<const DateInputMask> keep;
        auto mask = [&]() -> const DateInputMask& {
            return HeldMask(c, 1, ArgText(a[1]), &HeldMasks::dateInput, ReadDateInputMask, keep);
        };
        std::string made;
        std::string_view s;
        DateParts p;
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT &&
            ParseIso(reinterpret_cast<const char*>(sqlite3_value_text(a[0])),
                     static_cast<std::size_t>(sqlite3_value_bytes(a[0])), p)) {
            if (argc == 1) return ResultIso(c, p);
            // text that reads with the mask is text; else it is a date given where text is expected, which
            // goes through the session format first
            DateParts read;
            if (!ParseDateWith(ArgText(a[0]), mask(), read)) return ResultIso(c, read);
            made = FormatDate(p, kNlsDateFormat);
            s = made;
        } else {
            s = TextOf(a[0], made);
        }
        if (argc == 1) {
            if (!ParseDmy(std::string(s), p)) NotADate(s);
        } else if (const char* error = ParseDateWith(s, mask(), p)) {
            Raise(error);
        }
        ResultIso(c, p);
    });
}
ORA_FN(fAsDate) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        DateParts p;
        if (!DateOf(a[0], p)) NotADate(Text(a[0]));
        ResultIso(c, p);
    });
}
// A text of the statement (a literal or a text bind) converted to a date: read in the session's date format only
// (a date the file holds is an ISO text, which a text of the statement is not).
ORA_FN(fSessionDate) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        DateParts p;
        const std::string text = Text(a[0]);
        if (!ParseDmy(text, p)) NotADate(text);
        ResultIso(c, p);
    });
}
// A text in the session's date format compared with a column of a type only the database knows: the text's date
// where the column holds a date, else the text.
ORA_FN(fTextAs) {
    UNUSED_ARGS;
    Guard(c, [&] {
        DateParts p;
        if (sqlite3_value_type(a[0]) == SQLITE_TEXT && sqlite3_value_bytes(a[0]) == 19 &&
            ParseIso(reinterpret_cast<const char*>(sqlite3_value_text(a[0])), 19, p) && !IsNullish(a[1])) {
            const std::string text = Text(a[1]);
            if (!ParseDmy(text, p)) NotADate(text);
            return ResultIso(c, p);
        }
        int t = sqlite3_value_type(a[0]);
        if ((t == SQLITE_INTEGER || t == SQLITE_FLOAT) && sqlite3_value_type(a[1]) == SQLITE_TEXT)
            return IsNullish(a[1]) ? sqlite3_result_null(c) : ResultNumber(c, Number(a[1]));
        sqlite3_result_value(c, a[1]);
    });
}
// A text (a literal or a bind) compared with a column of a table: converted as the column is declared, a date in
// the session's format (ORA-01858/ORA-01861 when it does not read) and a number in the session's (ORA-01722);
// else the text. Its arguments are the statement's constants, so SQLite reads it once and an index on the
// column still serves.
ORA_FN(fTextFor) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (sqlite3_value_type(a[2]) == SQLITE_NULL) return sqlite3_result_null(c);
        const char* declared = nullptr;
        const auto* table = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
        const auto* column = reinterpret_cast<const char*>(sqlite3_value_text(a[1]));
        TFieldType type = ftUnknown;
        if (table && column &&
            sqlite3_table_column_metadata(sqlite3_context_db_handle(c), nullptr, table, column, &declared, nullptr,
                                          nullptr, nullptr, nullptr) == SQLITE_OK)
            type = sqlite::TypeFromDecl(declared);
        if (type == ftDateTime) {
            if (IsNullish(a[2])) return sqlite3_result_null(c);
            DateParts p;
            const std::string text = Text(a[2]);
            if (!ParseDmy(text, p)) NotADate(text);
            return ResultIso(c, p);
        }
        if (type == ftFloat && sqlite3_value_type(a[2]) == SQLITE_TEXT)
            return IsNullish(a[2]) ? sqlite3_result_null(c) : ResultNumber(c, Number(a[2]));
        sqlite3_result_value(c, a[2]);
    });
}
namespace {
// The kind of value a table's column is declared to hold: 'N' a number, 'D' a date, 'T' a text; 0 unknown.
char DeclaredKind(sqlite3_context* c, sqlite3_value* table, sqlite3_value* column) {
    const char* declared = nullptr;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(table));
    const auto* n = reinterpret_cast<const char*>(sqlite3_value_text(column));
    if (!t || !n || sqlite3_table_column_metadata(sqlite3_context_db_handle(c), nullptr, t, n, &declared, nullptr,
                                                  nullptr, nullptr, nullptr) != SQLITE_OK)
        return 0;
    switch (sqlite::TypeFromDecl(declared)) {
    case ftInteger:
    case ftFloat: return 'N';
    case ftDateTime: return 'D';
    case ftString: return 'T';
    default: return 0;
    }
}
} // namespace

// The first argument of COALESCE or NULLIF (its value), with one of its columns (the column's table and name)
// checked against the kind of the other arguments (an upper-case letter: one of them comes before the column;
// lower-case: after it), or against another column's declared kind (its table and name): ORA-00932 where they
// differ, else the value. Checked once for the statement.
ORA_FN(fKind) {
    Guard(c, [&] {
        if (!sqlite3_get_auxdata(c, 1)) {
            const char column = DeclaredKind(c, a[1], a[2]);
            char other = 0;
            bool otherFirst = true;
            if (argc == 5) {
                other = DeclaredKind(c, a[3], a[4]);
            } else if (const auto* k = reinterpret_cast<const char*>(sqlite3_value_text(a[3])); argc == 4 && k && *k) {
                otherFirst = std::isupper(static_cast<unsigned char>(*k)) != 0;
                other = static_cast<char>(std::toupper(static_cast<unsigned char>(*k)));
            }
            if (column && other && column != other) {
                auto name = [](char k) { return k == 'N' ? "NUMBER" : k == 'D' ? "DATE" : "CHAR"; };
                Raise(std::string("ORA-00932: inconsistent datatypes: expected ") + name(otherFirst ? other : column) +
                      " got " + name(otherFirst ? column : other));
            }
            sqlite3_set_auxdata(c, 1, new char(1), [](void* x) { delete static_cast<char*>(x); });
        }
        sqlite3_result_value(c, a[0]);
    });
}
ORA_FN(fToChar) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || (argc > 1 && IsNullish(a[1]))) return sqlite3_result_null(c);
        int t = sqlite3_value_type(a[0]);
        DateParts p;
        if (t == SQLITE_TEXT) {
            const char* s = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
            const auto n = static_cast<std::size_t>(sqlite3_value_bytes(a[0]));
            if (argc > 1) {
                // a date this call wrote before with the same mask: its text again
                const HeldMasks* held = KeptMasks(c, 1, ArgText(a[1]));
                if (held && held->dateTexts)
                    if (const char* known = held->dateTexts->Find(s, n))
                        return sqlite3_result_text(c, known, -1, SQLITE_TRANSIENT);
            }
            if (ParseIso(s, n, p)) {
                if (argc == 1) return ResultGrown(c, FormatDate(p, kNlsDateFormat), 0);
                const std::string_view maskText = ArgText(a[1]);
                std::shared_ptr<const DateFormatMask> keep;
                HeldMasks* held = nullptr;
                const DateFormatMask& m =
                    HeldMask(c, 1, maskText, &HeldMasks::dateFormat, ReadDateFormatMask, keep, &held);
                char b[256];
                const std::size_t written = FormatDateTo(p, m, b, sizeof b - 1);
                if (written == std::string::npos) return ResultGrown(c, FormatDate(p, std::string(maskText)), 0);
                if (held) {
                    if (!held->dateTexts) held->dateTexts = std::make_unique<DateTexts>();
                    held->dateTexts->Keep(s, n, {b, written});
                }
                return ResultEnded(c, b, written);
            }
            if (argc == 1) return ResultText(c, std::string_view(s, n));
        }
        if (argc == 1) return ResultText(c, ValueText(a[0]));
        const double v = Number(a[0]); // its error before the mask's
        std::shared_ptr<const NumberMask> keep;
        ResultGrown(c, FormatNumberMask(v, HeldMask(c, 1, ArgText(a[1]), &HeldMasks::number, ReadNumberFormatMask, keep)),
                    0);
    });
}
ORA_FN(fDateAdd) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        ResultIso(c, DateResult(ToDays(p) + Number(a[1])));
    });
}
ORA_FN(fDateDiff) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        ResultNumber(c, ToDays(NeedDate(a[0])) - ToDays(NeedDate(a[1])));
    });
}
// + and - where either side may be a date: date + days, date - days, date - date, else numbers
void AddSub(sqlite3_context* c, sqlite3_value** a, bool sub) {
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p, q;
        bool ld = StoredDate(a[0], p);
        bool rd = StoredDate(a[1], q);
        if (ld && rd) {
            if (!sub) Raise("ORA-00975: date + date not allowed");
            return ResultNumber(c, ToDays(p) - ToDays(q));
        }
        if (ld) return ResultIso(c, DateResult(ToDays(p) + (sub ? -Number(a[1]) : Number(a[1]))));
        if (rd) {
            if (sub) Raise("ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
            return ResultIso(c, DateResult(ToDays(q) + Number(a[0])));
        }
        if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER) {
            sqlite3_int64 x = sqlite3_value_int64(a[0]), y = sqlite3_value_int64(a[1]), r;
            if (!(sub ? __builtin_sub_overflow(x, y, &r) : __builtin_add_overflow(x, y, &r)))
                return sqlite3_result_int64(c, r);
        }
        double x = Number(a[0]), y = Number(a[1]);
        ResultNumber(c, sub ? x - y : x + y);
    });
}
ORA_FN(fAdd) {
    UNUSED_ARGS;
    AddSub(c, a, false);
}
ORA_FN(fSub) {
    UNUSED_ARGS;
    AddSub(c, a, true);
}

ORA_FN(fAddMonths) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0]) || IsNullish(a[1])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        bool last = p.d == DaysInMonth(p.y, p.mo);
        // any shift of 10,000 years or more leaves the range; within it the sum below cannot overflow
        long long total = p.y * 12LL + (p.mo - 1) + Whole(a[1], -120000, 120000);
        long long y = total >= 0 ? total / 12 : -((-total + 11) / 12);
        if (y < 1 || y > 9999) DateOutOfRange();
        p.y = static_cast<int>(y);
        p.mo = static_cast<int>(total - y * 12) + 1;
        int dim = DaysInMonth(p.y, p.mo);
        if (last || p.d > dim) p.d = dim;
        ResultIso(c, p);
    });
}
ORA_FN(fLastDay) {
    UNUSED_ARGS;
    Guard(c, [&] {
        if (IsNullish(a[0])) return sqlite3_result_null(c);
        DateParts p = NeedDate(a[0]);
        p.d = DaysInMonth(p.y, p.mo);
        ResultIso(c, p);
    });
}

} // namespace db::ora::fn
