/*
 * Saves workbooks to disk and checks the result from outside: a good file is unzipped and its XML
 * parts are searched for the expected cells, names and styles. Failing saves must raise EXlsxError
 * with a useful message and leave the target as it was. The last test runs each failing save in a
 * child process, because it changes the environment, the user, the file size limit and standard
 * error. The child hands its message back through the log file, which the parent sorts line by
 * line.
 */
#include "tests/common/Comando.h"
#include "platform/xlsx/Workbook.h"
#include "tests/common/TempFolderFailures.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace xlsx;

namespace {
using testes::SaidaDe;
// unzip -p writes one member of the archive to standard output without creating a file. Both names
// go into the command as they are, so keep to names without spaces.
std::string entry(const std::string& file, const std::string& name) {
    return SaidaDe("unzip -p " + file + " " + name);
}
} // namespace

TEST(XlsxWorkbook, TypedCellsSheetNamesAndWidths) {
    TWorkbook wb;
    // A new workbook already has a first sheet, which is why other tests write to wb[0] without
    // calling Add. This call makes the second, left with its default name "Sheet2".
    wb.Add();
    wb[0].SetName("Relatório");
    TWorksheet& s = wb[0];
    s.AsString(0, 0, "CODIGO");
    s.AsString(1, 0, "PESO");
    s.AsString(2, 0, "DATA");
    // Arguments are column, then row, both counted from zero: (0, 1) becomes cell A2 and (3, 1)
    // becomes D2.
    s.AsInteger(0, 1, 42);
    s.AsFloat(1, 1, 1234.5);
    s.AsDateTime(2, 1, rtl::EncodeDate(2026, 12, 10));
    s.AsString(3, 1, "00123");
    // The blank cell at B3 is the only one in the third row, so RowCount is 3 because blanks count
    // too. The four columns come from D2.
    s.AsBlank(1, 2);
    s.SetColumnWidth(3, 13);
    EXPECT_EQ(s.RowCount(), 3);
    EXPECT_EQ(s.ColumnCount(), 4);
    EXPECT_DOUBLE_EQ(s.ColumnWidth(0), 8.43);
    // A file left by an earlier run could satisfy the checks below, so it is removed before
    // saving.
    std::remove("typed.xlsx");
    wb.SaveToFile("typed.xlsx");

    std::string book = entry("typed.xlsx", "xl/workbook.xml");
    EXPECT_NE(book.find("name=\"Relatório\""), std::string::npos) << book;
    EXPECT_NE(book.find("name=\"Sheet2\""), std::string::npos);
    std::string sheet = entry("typed.xlsx", "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"A2\"><v>42</v></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"B2\"><v>1234.5</v></c>"), std::string::npos);
    // The date is stored as a day number, and s="1" points to the cell style that displays it. The
    // dd/mm/yyyy format itself is looked up in styles.xml below.
    EXPECT_NE(sheet.find("<c r=\"C2\" s=\"1\"><v>46366</v></c>"), std::string::npos); // 10/12/2026 as a date
    // t="s" marks an index into the shared strings, where "00123" must appear with its leading
    // zeros.
    EXPECT_NE(sheet.find("<c r=\"D2\" t=\"s\">"), std::string::npos);                 // text stays text
    // Column index 3 is written as 4, since the file counts from one. The width of 13 characters
    // becomes 13 * 7 + 5 = 96 pixels, and 96 / 7 cut down to a multiple of 1/256 is 13.7109375.
    EXPECT_NE(sheet.find("<col min=\"4\" max=\"4\" width=\"13.7109375\""), std::string::npos);
    EXPECT_NE(entry("typed.xlsx", "xl/sharedStrings.xml").find("<t>00123</t>"), std::string::npos);
    EXPECT_NE(entry("typed.xlsx", "xl/styles.xml").find("formatCode=\"dd/mm/yyyy\""), std::string::npos);
}

// The workbook is built in the temporary folder first: a folder that is missing, read-only or full is reported with
// the system's reason, and the target keeps its old content.
TEST(XlsxWorkbook, TemporaryFolderThatFailsIsTheLibrarysError) {
    // The stream is a temporary, so it is closed at the end of this statement and the old content
    // is on disk before any save is tried.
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
    // The first sheet still has its default name "Sheet1", so the two collide. Renaming the second
    // to "a/b" below removes that clash and leaves the slash, which a sheet name may not contain,
    // as the sole cause.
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
    // A fresh workbook is needed, because wb still holds the invalid sheet name and would fail for
    // that reason. On Linux, writes to /dev/full fail with "No space left on device".
    ok[0].AsString(0, 0, "x");
    try {
        ok.SaveToFile("/dev/full");
        ADD_FAILURE() << "saved to /dev/full";
    } catch (const EXlsxError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    // Bad positions are refused at the call itself, with no save involved: a negative column, and
    // sheet 5 in a workbook of two.
    EXPECT_THROW(wb[0].AsFloat(-1, 0, 1), EXlsxError);
    EXPECT_THROW(wb.Sheet(5), EXlsxError);
}

// The spreadsheet library prints its own diagnostics on standard error and reports in English. Whatever fails (the
// temporary folder full, missing or read-only, a text longer than a cell holds), the process's standard error gets
// nothing from it, while a thread of the host that writes there meanwhile is still heard; the message names the file
// and says what failed in the user's words, with none of the library's texts.
TEST(XlsxWorkbook, TheLibrarysDiagnosticsStayOffTheHostsStandardError) {
    // mkdtemp writes the final name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/xlsx-quiet.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    const std::string target = folder + "/saida.xlsx";
    const std::string log = folder + "/stderr.txt";
    struct Caso {
        const char* nome;
        std::string tmpdir;
        mode_t mode;
        bool full;
        int texto; // length of the one text cell
        std::string causa;
    };
    const Caso casos[] = {
        {"full", folder + "/tmp", 0777, true, 20, "na pasta temporária " + folder + "/tmp/: File too large"},
        {"missing", folder + "/nada", 0777, false, 20, "No such file or directory"},
        {"read-only", folder + "/tmp", 0555, false, 20, "Permission denied"},
        {"text too long", folder + "/tmp", 0777, false, 40000, "texto com mais de 32.767 caracteres"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::create_directories(folder + "/tmp");
        chmod((folder + "/tmp").c_str(), c.mode);
        // What the child changes (its standard error, TMPDIR, user and limits) ends with it, and
        // the test process stays as it was. The child leaves through _Exit, so it runs none of the
        // test program's exit handlers.
        const pid_t filho = fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            // The log is opened before the user changes below, because mkdtemp makes the folder
            // accessible to its owner alone. Codes 10 and 11 tell a failed setup from a failed
            // save.
            if (!freopen(log.c_str(), "w", stderr)) std::_Exit(10);
            setvbuf(stderr, nullptr, _IONBF, 0); // as a program's standard error is
            setenv("TMPDIR", c.tmpdir.c_str(), 1);
            // Root is not held back by mode 0555, so the read-only case would not fail under it.
            // The group is changed first, since after setuid the process no longer has the right
            // to do so.
            if (c.mode == 0555 && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(11);
            if (c.full) {
                // Going past the size limit raises SIGXFSZ, which ends the process by default.
                // With the signal ignored, the write fails with "File too large" instead. The
                // limit holds for the log as well, so the child's output there must stay under
                // 4096 bytes.
                signal(SIGXFSZ, SIG_IGN);
                rlimit limite{4096, 4096};
                setrlimit(RLIMIT_FSIZE, &limite);
            }
            std::atomic<bool> fim{false};
            // Writes a line about every 5 ms while the workbook is saved. If the save silenced
            // standard error for the whole process, these lines would be at risk too.
            std::thread anfitriao([&] {
                while (!fim) {
                    std::fputs("host line\n", stderr);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            std::string mensagem;
            try {
                TWorkbook wb;
                for (int r = 0; r < 2000; ++r)
                    wb[0].AsString(0, r, "linha " + std::to_string(r));
                // This is cell B1, beside the 2000 short texts in column A. With 40000 characters
                // it passes the limit of 32767, while the 20 used in the other cases fits.
                wb[0].AsString(1, 0, std::string(static_cast<size_t>(c.texto), 'x'));
                wb.SaveToFile(target);
            } catch (const EXlsxError& e) {
                mensagem = e.what();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            fim = true;
            anfitriao.join();
            // Written after the join, so no host line can fall in the middle of it.
            std::fprintf(stderr, "message: %s\n", mensagem.c_str());
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(filho, &status, 0), filho);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(log);
        std::string saida, linha, mensagem;
        int linhasDoAnfitriao = 0;
        // Lines are either the host's, the message (its prefix is 9 characters long) or stray
        // output, which must be empty. A message spread over several lines would count as stray
        // from its second line on.
        while (std::getline(in, linha)) {
            if (linha == "host line")
                ++linhasDoAnfitriao;
            else if (linha.rfind("message: ", 0) == 0)
                mensagem = linha.substr(9);
            else
                saida += linha + "\n";
        }
        EXPECT_EQ(saida, "");
        EXPECT_GT(linhasDoAnfitriao, 0);
        EXPECT_NE(mensagem.find("Não foi possível gravar a planilha " + target), std::string::npos) << mensagem;
        EXPECT_NE(mensagem.find(c.causa), std::string::npos) << mensagem;
        // Goes through the library's error codes from the first real one up to the end marker and
        // makes sure that none of their English texts reached the user.
        for (int e = LXW_ERROR_MEMORY_MALLOC_FAILED; e < LXW_MAX_ERRNO; ++e)
            EXPECT_EQ(mensagem.find(lxw_strerror(static_cast<lxw_error>(e))), std::string::npos) << mensagem;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    chmod((folder + "/tmp").c_str(), 0700);
    std::filesystem::remove_all(folder);
}
