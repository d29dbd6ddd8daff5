#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

using namespace rtl;

TEST(FormatFloat, SectionsAndPlaceholders) {
    struct Case {
        const char* fmt;
        double v;
        const char* want;
    } cases[] = {
        {"#,0.000;-#,0.000", 1234.5678, "1.234,568"},
        {"#,0.000;-#,0.000", -1234.5, "-1.234,500"},
        {"#,0.000;-#,0.000", 0, "0,000"},
        {"0.00", 2.675, "2,68"},
        {"0.00", 0.005, "0,01"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", -0.004, "0,00"},
        {"R$ #,##0.00", 10, "R$ 10,00"},
        {"#.##", 0.5, ",5"},
        {"000", 7, "007"},
        {"0", 2.5, "3"},
        {"0.0;(0.0);zero", 0, "zero"},
        {"0.0;(0.0);zero", -1.25, "(1,3)"},
    };
    for (auto& c : cases) EXPECT_EQ(FormatFloat(c.fmt, c.v), c.want) << c.fmt << " " << c.v;
}

// Every mask against the same values: signs and the sections that take them, rounding that carries through the
// whole part and its separators, literals in quotes (a quoted ';' splits nothing), masks with no digits.
TEST(FormatFloat, MasksByValues) {
    static constexpr double values[] = {0, -0.0, 9.995, -9.995, 0.004, -0.004, 999999.9996, 1234567.891, -1e-20, 1e21};
    struct Row {
        const char* fmt;
        const char* want[std::size(values)];
    } rows[] = {
        {"#,0.000;-#,0.000",
         {"0,000", "0,000", "9,995", "-9,995", "0,004", "-0,004", "1.000.000,000", "1.234.567,891", "-0,000",
          "1.000.000.000.000.000.000.000,000"}},
        {"#,##0.00;(#,##0.00);-",
         {"-", "-", "10,00", "(10,00)", "0,00", "(0,00)", "1.000.000,00", "1.234.567,89", "(0,00)",
          "1.000.000.000.000.000.000.000,00"}},
        {"0.00",
         {"0,00", "0,00", "10,00", "-10,00", "0,00", "0,00", "1000000,00", "1234567,89", "0,00",
          "1000000000000000000000,00"}},
        {"#.##", {"", "", "10", "-10", "", "", "1000000", "1234567,89", "", "1000000000000000000000"}},
        {"000,000",
         {"000.000", "000.000", "000.010", "-000.010", "000.000", "000.000", "1.000.000", "1.234.568", "000.000",
          "1.000.000.000.000.000.000.000"}},
        {"'R$ '#,0.00' un'",
         {"R$ 0,00 un", "R$ 0,00 un", "R$ 10,00 un", "R$ -10,00 un", "R$ 0,00 un", "R$ 0,00 un", "R$ 1.000.000,00 un",
          "R$ 1.234.567,89 un", "R$ 0,00 un", "R$ 1.000.000.000.000.000.000.000,00 un"}},
        {"\"a;b\"0;'-'0",
         {"a;b0", "a;b0", "a;b10", "-10", "a;b0", "-0", "a;b1000000", "a;b1234568", "-0", "a;b1000000000000000000000"}},
        {"0.0;;zero",
         {"zero", "zero", "10,0", "-10,0", "0,0", "0,0", "1000000,0", "1234567,9", "0,0", "1000000000000000000000,0"}},
        {"#,#", {"", "", "10", "-10", "", "", "1.000.000", "1.234.568", "", "1.000.000.000.000.000.000.000"}},
        {"0.0#'#'",
         {"0,0#", "0,0#", "10,0#", "-10,0#", "0,0#", "0,0#", "1000000,0#", "1234567,89#", "0,0#",
          "1000000000000000000000,0#"}},
        {"'no digits'",
         {"no digits", "no digits", "no digits", "no digits", "no digits", "no digits", "no digits", "no digits",
          "no digits", "no digits"}},
    };
    // twice: the second pass formats with masks read before many others
    for (int pass = 0; pass < 2; ++pass) {
        for (const Row& r : rows)
            for (size_t i = 0; i < std::size(values); ++i)
                EXPECT_EQ(FormatFloat(r.fmt, values[i]), r.want[i]) << r.fmt << " " << values[i];
        for (int zeros = 1; zeros <= 40; ++zeros)
            EXPECT_EQ(FormatFloat(std::string(zeros, '0'), 7), std::string(zeros - 1, '0') + "7");
    }
    TFormatSettings dot;
    dot.DecimalSeparator = '.';
    dot.ThousandSeparator = 0; // grouping asked by the mask, no separator to put
    EXPECT_EQ(FormatFloat("#,0.00", -1234567.891, dot), "-1234567.89");
}

// A number keeps its 15 significant digits, rounded to the nearest and a tie to the even one, before the mask
// rounds it: ties of the binary value itself, the edges between powers of ten, the smallest and largest values.
TEST(FormatFloat, FifteenDigitsBeforeTheMask) {
    const struct {
        const char* fmt;
        double v;
        const char* want;
    } cases[] = {
        {"0.00", 12345678901234.25, "12345678901234,20"},
        {"0.00", 12345678901234.75, "12345678901234,80"},
        {"0", 999999999999999.5, "1000000000000000"},
        {"0", 999999999999998.5, "999999999999998"},
        {"0.00", 99999999999999.95, "100000000000000,00"},
        {"0.000000", 1e-5, "0,000010"},
        {"0.0000000000", 0.000012345678901234567, "0,0000123457"},
        {"0.000000000000000000", 0.000012345678901234567, "0,000012345678901235"},
        {"0.000000000000000000", 0.0000099999999999999995, "0,000010000000000000"},
        {"0.00000000000000", 0.30000000000000004, "0,30000000000000"},
        {"0.000", 1.0005, "1,001"},
        {"0.000", 4503599627370495.5, "4503599627370500,000"},
        {"#,0.000", 123.4565, "123,457"},
        {"#,0.000", 1e15, "1.000.000.000.000.000,000"},
        {"0.0", 0.05, "0,1"},
        {"0", 0.5, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.fmt, c.v), c.want) << c.fmt << " " << c.v;
}

// 15 significant digits, the exponent from 1E15 up and below 1E-4; whole numbers, the smallest numbers too.
TEST(Numbers, FloatToStrDigitsAndExponents) {
    const struct {
        double v;
        const char* want;
    } cases[] = {
        {-0.0, "-0"},
        {0.0, "0"},
        {12.0, "12"},
        {-7.0, "-7"},
        {1200.0, "1200"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1,23456789012346E17"},
        {0.1 + 0.2, "0,3"},
        {1e-5, "1E-5"},
        {0.0001, "0,0001"},
        {-2.5e-7, "-2,5E-7"},
        {999999999999999.88, "1E15"},
        {5e-324, "4,94065645841247E-324"},
        {1.7976931348623157e308, "1,79769313486232E308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.v), c.want) << c.want;
}

TEST(Numbers, ConversionsAndFormat) {
    EXPECT_EQ(FloatToStr(1234.5), "1234,5");
    EXPECT_EQ(FloatToStr(0.1), "0,1");
    EXPECT_EQ(FormatFixed(1234.5, 2), "1234,50");
    EXPECT_EQ(FormatNumber(-1234.5, 2), "-1.234,50");
    EXPECT_DOUBLE_EQ(StrToFloat(" 12,5 "), 12.5);
    EXPECT_THROW(StrToFloat("12.5"), EConvertError);
    EXPECT_THROW(StrToFloat(""), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    EXPECT_EQ(StrToInt("-42"), -42);
    EXPECT_EQ(StrToInt64Def("99999999999", 0), 99999999999LL);
    EXPECT_EQ(StrToInt("$1F") + StrToInt("0x10"), 47);
    for (const char* t : {"$", "$-5", "0x", "0x 1", "$+1", "9223372036854775808", "2147483648"})
        EXPECT_EQ(StrToIntDef(t, 7), 7) << t;
    EXPECT_EQ(Format("%s - %s", "341", "Itaú"), "341 - Itaú");
    EXPECT_EQ(Format("%5d|%-4s|%03d|%.2f", 42, "ab", 7, 3.14159), "   42|ab  |007|3,14");
    EXPECT_EQ(Format("%.3d", 5), "005");
    EXPECT_THROW(Format("%d", "x"), EConvertError);
    EXPECT_THROW(Format("%s %s", "one"), EConvertError);
}

TEST(Text, CaseAndSubstrings) {
    EXPECT_EQ(AnsiUpperCase("açougue são joão ñ ÿ"), "AÇOUGUE SÃO JOÃO Ñ Ÿ");
    EXPECT_EQ(AnsiLowerCase("ÇÃÉÍ"), "çãéí");
    // Vietnamese letters, a stacked mark kept on its letter
    EXPECT_EQ(AnsiUpperCase("nguy\u1EC5n ng\u1EA1\u0301n v\u0169"), "NGUY\u1EC4N NG\u1EA0\u0301N V\u0168");
    EXPECT_EQ(AnsiLowerCase("NGUY\u1EC4N \u1E9E"), "nguy\u1EC5n \u00DF");
    EXPECT_EQ(UpperCase("ção"), "çãO");
    EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
    EXPECT_EQ(Copy("abcdef", 5, 10), "ef");
    EXPECT_EQ(Copy("abc", 4, 1), "");
    EXPECT_EQ(Pos("cd", "abcdef"), 3u);
    EXPECT_EQ(StringReplace("a*BDE*b*bde*", "*BDE*", ""), "ab*bde*");
    EXPECT_EQ(StringReplace("xAx", "a", "b", true, true), "xbx");
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    EXPECT_EQ(Trim("  a b \r\n"), "a b");
    EXPECT_EQ(Utf8Length("ção"), 3u);
}

// Text that is not UTF-8 reads as U+FFFD, one for each maximal invalid part, before any case mapping: never as a
// Latin-1 letter or as the character an overlong form spells.
TEST(Text, InvalidUtf8ReadsAsReplacementCharacters) {
    const std::string R = "\xEF\xBF\xBD";
    const struct {
        const char* Stored;
        std::string Want;
    } cases[] = {
        {"over\xC0\xAFlong", "OVER" + R + R + "LONG"},
        {"trunc\xE2\x82", "TRUNC" + R},
        {"caf\xE9 s\xE3o", "CAF" + R + " S" + R + "O"}, // Latin-1 bytes
        {"x\xED\xA0\x80y", "X" + R + R + R + "Y"},     // surrogate
        {"x\xF4\x90\x80\x80y", "X" + R + R + R + R + "Y"}, // beyond U+10FFFF
        {"\xE2\x82\xACok", "\xE2\x82\xAC" "OK"},            // valid: as it was
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiUpperCase(c.Stored), c.Want) << c.Stored;
}

// Canonical composition: accents stored apart from their letters join them, marks in any order compose alike,
// Hangul jamo join into syllables, and what Unicode keeps decomposed stays so.
TEST(Text, ComposedToNfc) {
    const struct {
        const char *Stored, *Nfc;
    } cases[] = {
        {"Ace\xCC\x81m", "Acém"},
        {"Conceic\xCC\xA7" "a\xCC\x83o", "Conceição"},
        {"E\xCC\x82nio Ac\xCC\xA7ougue", "Ênio Açougue"},
        {"a\xCC\xA3\xCC\x81", "\xE1\xBA\xA1\xCC\x81"}, // dot below first: ạ + acute
        {"a\xCC\x81\xCC\xA3", "\xE1\xBA\xA1\xCC\x81"}, // same marks stored the other way round
        {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "각"},   // Hangul jamo
        {"\xE2\x84\xAB", "\xC3\x85"},                       // Angstrom sign: a singleton
        {"\xE0\xA4\x95\xE0\xA4\xBC", "\xE0\xA4\x95\xE0\xA4\xBC"}, // excluded from composition
        {"Açougue São João 牛肉", "Açougue São João 牛肉"},
        {"\xCC\x81" "a", "\xCC\x81" "a"},                        // a mark with nothing before it
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Nfc(c.Stored), c.Nfc) << c.Stored;
}

TEST(DateTime, EncodeDecodeFormatParse) {
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 7, 3), 36710);
    TDateTime dt = EncodeDateTime(2026, 12, 12, 9, 5, 7);
    EXPECT_EQ(FormatDateTime("DD/MM/YYYY HH:NN", dt), "12/12/2026 09:05");
    EXPECT_EQ(FormatDateTime("dd/mm/yy hh:mm:ss", dt), "12/12/26 09:05:07");
    EXPECT_EQ(FormatDateTime("dddd, d 'de' mmmm", dt), "sábado, 12 de dezembro");
    EXPECT_EQ(DateToStr(dt), "12/12/2026");
    EXPECT_EQ(DateTimeToIso(dt), "2026-12-12 09:05:07");
    TDateTime back;
    ASSERT_TRUE(TryIsoToDateTime("2026-12-12 09:05:07", back));
    EXPECT_NEAR(back, dt, 1e-9);
    ASSERT_TRUE(TryIsoToDateTime("2026-02-28", back));
    EXPECT_DOUBLE_EQ(back, EncodeDate(2026, 2, 28));
    EXPECT_FALSE(TryIsoToDateTime("2026-02-30", back));
    EXPECT_DOUBLE_EQ(StrToDate("01/02/2024"), EncodeDate(2024, 2, 1));
    EXPECT_DOUBLE_EQ(StrToDate("1/2/24"), EncodeDate(2024, 2, 1));
    EXPECT_FALSE(TryStrToDate("31/02/2024", back));
    EXPECT_FALSE(TryStrToDate("aa/02/2024", back));
    EXPECT_THROW(StrToDate("  /  /    "), EConvertError);
    // 23:59:59.999 stays on its day.
    TDateTime late = EncodeDate(2024, 1, 1) + 0.99999999;
    EXPECT_EQ(DayOf(late), 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
}

// Letters that stand for whole formats ("c", "ddddd", "t", "tt") write those formats, each with its own 12-hour
// clock, on the same text as the rest.
TEST(DateTime, FormatsWithinFormats) {
    const TDateTime dt = EncodeDateTime(2026, 12, 12, 9, 5, 7), pm = EncodeDateTime(2026, 12, 12, 21, 5, 7);
    EXPECT_EQ(DateTimeToStr(dt), "12/12/2026 09:05:07");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 12)), "12/12/2026");
    EXPECT_EQ(FormatDateTime("ddddd t", dt), "12/12/2026 09:05");
    TFormatSettings fs;
    fs.LongTimeFormat = "h:nn AM/PM";
    fs.ShortTimeFormat = "hh:nn a/p";
    EXPECT_EQ(FormatDateTime("c", pm, fs), "12/12/2026 9:05 PM");
    EXPECT_EQ(FormatDateTime("t 'às' tt", pm, fs), "09:05 p às 9:05 PM");
    EXPECT_EQ(FormatDateTime("hh:nn am/pm", EncodeDateTime(2026, 1, 2, 0, 30, 0)), "12:30 am");
}

// The default formats write what any spelling of them writes (a capital letter reads the format letter by letter),
// with the separators of the settings, at every hour and in every century.
TEST(DateTime, DefaultFormatsAsSpelledOut) {
    TFormatSettings dash;
    dash.DateSeparator = '-';
    dash.TimeSeparator = '.';
    const TDateTime dates[] = {EncodeDateTime(2026, 12, 12, 9, 5, 7),   EncodeDateTime(1, 1, 1, 0, 0, 0),
                               EncodeDateTime(9999, 12, 31, 23, 59, 59), EncodeDateTime(1900, 2, 28, 12, 0, 1),
                               EncodeDateTime(2004, 10, 9, 21, 30, 0),   1e300,
                               EncodeDate(2026, 12, 12) + 1e-10,         std::nan("")};
    for (const TFormatSettings& fs : {TFormatSettings(), dash})
        for (TDateTime dt : dates) {
            SCOPED_TRACE(FormatDateTime("Dd/mm/yyyy Hh:nn:ss", dt, fs));
            EXPECT_EQ(FormatDateTime("dd/mm/yyyy", dt, fs), FormatDateTime("Dd/mm/yyyy", dt, fs));
            EXPECT_EQ(FormatDateTime("hh:nn:ss", dt, fs), FormatDateTime("Hh:nn:ss", dt, fs));
            EXPECT_EQ(DateTimeToStr(dt, fs), FormatDateTime("Dd/mm/yyyy", dt, fs) +
                                                 (TimeOf(dt) == 0 ? "" : " " + FormatDateTime("Hh:nn:ss", dt, fs)));
            EXPECT_EQ(Variant::FromDateTime(dt).AsString(fs),
                      TimeOf(dt) == 0 ? DateToStr(dt, fs) : DateTimeToStr(dt, fs));
        }
}

// Parts too long for a number make the text no date: the Try functions say so instead of raising.
TEST(DateTime, OverlongPartsAreNoDate) {
    const char* texts[] = {"99999999999/01", "01/99999999999", "1/1/99999999999999999999",
                           "12/05/2024 99999999999:01"};
    for (const char* t : texts) {
        TDateTime out = -1;
        EXPECT_NO_THROW(EXPECT_FALSE(TryStrToDate(t, out)) << t) << t;
        EXPECT_NO_THROW(EXPECT_FALSE(TryStrToDateTime(t, out)) << t) << t;
        EXPECT_THROW(StrToDate(t), EConvertError) << t;
        EXPECT_THROW(StrToDateTime(t), EConvertError) << t;
    }
}

// Widths and precisions are bounded: beyond 65535 the format is invalid and the message names it.
TEST(Numbers, FormatBounds) {
    const char* bad[] = {"%9999999999d", "%.9999999999d", "%99999999999999999999s", "%65536d", "[%.70000f]"};
    for (const char* f : bad) {
        try {
            Format(f, 1);
            ADD_FAILURE() << f;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("Format '") + f + "' invalid or incompatible with argument");
        }
    }
    EXPECT_THROW(Format("%*d", 1LL << 40, 1), EConvertError);
    EXPECT_EQ(Format("%*d|%*d", 4, 1, -4, 2), "   1|2");
    EXPECT_EQ(Format("%6.3d|%.3x|%.40x", 5, 255, 255), "   005|0FF|" + std::string(38, '0') + "FF");
    EXPECT_EQ(Format("%.3e", 1234.5), "1,23E+03");
    EXPECT_EQ(Format("%.30e", 0.5), "5,00000000000000000E-01"); // 18 significant digits at most
    EXPECT_EQ(Format("%65535d", 1).size(), 65535u);
    // a float for an integer conversion is cut to its whole part, unless it has none in range
    EXPECT_EQ(Format("%d|%x", 2.7, 255.0), "2|FF");
    for (double v : {1e20, -1e300, std::nan("")}) {
        EXPECT_THROW(Format("%d", v), EConvertError) << v;
        EXPECT_THROW(Format("%x", v), EConvertError) << v;
    }
    EXPECT_THROW(Format("%x", "texto"), EConvertError);
}

// A number beyond the calendar (a date column holds any number) reads as its first or last day, never as garbage.
TEST(DateTime, NumbersBeyondTheCalendar) {
    const std::pair<double, const char*> casos[] = {{1e300, "9999-12-31 00:00:00"},
                                                    {-1e300, "0001-01-01 00:00:00"},
                                                    {std::nan(""), "0001-01-01 00:00:00"},
                                                    {HUGE_VAL, "9999-12-31 00:00:00"},
                                                    {2958465.5, "9999-12-31 12:00:00"},
                                                    {-693593.25, "0001-01-01 06:00:00"}};
    for (auto [v, iso] : casos) {
        EXPECT_EQ(DateTimeToIso(v), iso) << v;
        EXPECT_EQ(FormatDateTime("dd/mm/yyyy dddd mmmm", v).size() > 10, true) << v;
    }
}

TEST(DateTime, ReplaceableClock) {
    SetClock([] { return EncodeDateTime(2020, 5, 6, 7, 8, 9); });
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2020, 5, 6));
    SetClock({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(StringList, TextValuesComma) {
    TStringList l;
    l.SetText("a=1\r\nb=2\nc=3\rd");
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Text(), "a=1\r\nb=2\r\nc=3\r\nd\r\n");
    EXPECT_EQ(l.Values("B"), "2");
    l.SetValue("b", "");
    EXPECT_EQ(l.Count(), 3);
    l.SetValue("e", "5");
    EXPECT_EQ(l[3], "e=5");
    TStringList t("x\r\n");
    EXPECT_EQ(t.Count(), 1);
    TStringList c;
    c.SetCommaText("a, \"b c\",\"d\"\"e\"");
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c[1], "b c");
    EXPECT_EQ(c[2], "d\"e");
    EXPECT_EQ(c.CommaText(), "a,\"b c\",\"d\"\"e\"");
}

TEST(ClassRegistry, ByNameWithMethods) {
    struct TFoo : TObject {
        std::string ClassName() const override { return "TFoo"; }
    };
    auto& info = RegisterClass("TFoo", [] { return std::make_unique<TFoo>(); });
    info.RegisterMethod("Digito", std::function<int(int)>([](int x) { return x + 1; }));
    ASSERT_NE(GetClass("tfoo"), nullptr);
    EXPECT_EQ(GetClass("TFoo")->Create()->ClassName(), "TFoo");
    auto* m = GetClass("TFOO")->Method<std::function<int(int)>>("digito");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((*m)(1), 2);
    EXPECT_EQ(GetClass("TFoo")->MethodAddress("Nope"), nullptr);
    EXPECT_EQ(GetClass("TBar"), nullptr);
    EXPECT_THROW(FindClass("TBar"), Exception);
    EXPECT_EQ(&RegisterClass("TFoo", nullptr), &info); // first registration stays
}

TEST(Variant, NullAndConversions) {
    Variant n;
    EXPECT_TRUE(n.IsNull());
    EXPECT_EQ(n.AsString(), "");
    EXPECT_EQ(Variant(3.5).AsString(), "3,5");
    EXPECT_EQ(Variant("12").AsInteger(), 12);
    EXPECT_DOUBLE_EQ(Variant("2024-01-02 00:00:00").AsDateTime(), EncodeDate(2024, 1, 2));
    EXPECT_THROW(Variant("abc").AsFloat(), EConvertError);
    EXPECT_EQ(Variant::FromDateTime(EncodeDate(2024, 1, 2)).AsString(), "02/01/2024");
}
