#include "tests/common/Comando.h"
#include "platform/xlsx/Workbook.h"
#include "tests/common/TempFolderFailures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace xlsx;

namespace {
using testes::SaidaDe;
std::string entry(const std::string& file, const std::string& name) {
    return SaidaDe("unzip -p " + file + " " + name);
}
} // namespace

TEST(XlsxWorkbook, TypedCellsSheetNamesAndWidths) {
    TWorkbook wb;
    wb.Add();
    wb[0].SetName("Relatório");
    TWorksheet& s = wb[0];
    s.AsString(0, 0, "CODIGO");
    s.AsString(1, 0, "PESO");
    s.AsString(2, 0, "DATA");
    s.AsInteger(0, 1, 42);
    s.AsFloat(1, 1, 1234.5);
    s.AsDateTime(2, 1, rtl::EncodeDate(2026, 12, 10));
    s.AsString(3, 1, "00123");
    s.AsBlank(1, 2);
    s.SetColumnWidth(3, 13);
    EXPECT_EQ(s.RowCount(), 3);
    EXPECT_EQ(s.ColumnCount(), 4);
    EXPECT_DOUBLE_EQ(s.ColumnWidth(0), 8.43);
    std::remove("typed.xlsx");
    wb.SaveToFile("typed.xlsx");

    std::string book = entry("typed.xlsx", "xl/workbook.xml");
    EXPECT_NE(book.find("name=\"Relatório\""), std::string::npos) << book;
    EXPECT_NE(book.find("name=\"Sheet2\""), std::string::npos);
    std::string sheet = entry("typed.xlsx", "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"A2\"><v>42</v></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"B2\"><v>1234.5</v></c>"), std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"C2\" s=\"1\"><v>46366</v></c>"), std::string::npos); // 10/12/2026 as a date
    EXPECT_NE(sheet.find("<c r=\"D2\" t=\"s\">"), std::string::npos);                 // text stays text
    EXPECT_NE(sheet.find("<col min=\"4\" max=\"4\" width=\"13.7109375\""), std::string::npos);
    EXPECT_NE(entry("typed.xlsx", "xl/sharedStrings.xml").find("<t>00123</t>"), std::string::npos);
    EXPECT_NE(entry("typed.xlsx", "xl/styles.xml").find("formatCode=\"dd/mm/yyyy\""), std::string::npos);
}

// The workbook is built in the temporary folder first: a folder that is missing, read-only or full is reported with
// the system's reason, and the target keeps its old content.
TEST(XlsxWorkbook, TemporaryFolderThatFailsIsTheLibrarysError) {
    std::ofstream("kept.xlsx") << "previous";
    const std::string target = std::filesystem::absolute("kept.xlsx");
    tempfolder::ExpectLibraryFailures([&] {
        TWorkbook wb;
        for (int r = 0; r < 2000; ++r)
            wb[0].AsString(r, 0, "linha " + std::to_string(r));
        wb.SaveToFile(target);
    });
    std::ifstream in("kept.xlsx");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "previous");
}

TEST(XlsxWorkbook, FailuresAreClearAndKeepTheOldFile) {
    TWorkbook wb;
    wb[0].AsString(0, 0, "x");
    try {
        wb.SaveToFile("/nonexistent-folder/a.xlsx");
        FAIL() << "saved into a missing folder";
    } catch (const EXlsxError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/a.xlsx"), std::string::npos) << e.what();
    }
    std::ofstream("keep.xlsx") << "previous";
    wb.Add().SetName("Sheet1"); // repeated name
    EXPECT_THROW(wb.SaveToFile("keep.xlsx"), EXlsxError);
    wb[1].SetName("a/b");
    EXPECT_THROW(wb.SaveToFile("keep.xlsx"), EXlsxError);
    std::ifstream in("keep.xlsx");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "previous");
    // A device that takes nothing: the system's reason, not a spreadsheet library's code.
    TWorkbook ok;
    ok[0].AsString(0, 0, "x");
    try {
        ok.SaveToFile("/dev/full");
        ADD_FAILURE() << "saved to /dev/full";
    } catch (const EXlsxError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    EXPECT_THROW(wb[0].AsFloat(-1, 0, 1), EXlsxError);
    EXPECT_THROW(wb.Sheet(5), EXlsxError);
}
