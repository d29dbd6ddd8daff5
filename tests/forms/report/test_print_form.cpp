// The print base form (re-entry guard, Enter as Tab, translations, preview) and the export routines with the
// export dialog; spreadsheets are read back from the xlsx file.
#include "tests/common/Comando.h"
#include "forms/C_Print_Form5.h"
#include "forms/U_Preview.h"
#include "forms/U_RelatorioExportar.h"

#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/report/Render.h"
#include "platform/ui/Services.h"
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace ui;

namespace {

using testes::SaidaDe;
// Works on the finished file: unzip -p writes one member of the xlsx archive to standard output.
// The name goes into the command unquoted, so the tests pass plain names without spaces.
std::string sheetXml(const std::string& file) {
    return SaidaDe("unzip -p " + file + " xl/worksheets/sheet1.xml");
}
// In an xlsx a cell marked t="s" holds only an index into this table, so the texts themselves have
// to be looked for here and not in the sheet.
std::string sharedStrings(const std::string& file) {
    return SaidaDe("unzip -p " + file + " xl/sharedStrings.xml");
}
// The sheet's title is kept in the workbook member; the sheet XML doesn't carry it.
std::string workbookXml(const std::string& file) {
    return SaidaDe("unzip -p " + file + " xl/workbook.xml");
}
bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// A report form as the system's dialogs derive it: an edit with an exit handler and a report handler per button.
class TF_TestReport : public TF_Print_Form5 {
public:
    // Both edits are owned by the form. Edit1 is created first and placed above Edit2, and the
    // Enter test expects the focus to go from the first to the second.
    explicit TF_TestReport(TComponent* AOwner) : TF_Print_Form5(AOwner) {
        Edit1 = new TEdit(this);
        Edit1->SetName("Edit1");
        Edit1->SetParent(this);
        Edit1->SetBounds(8, 60, 100, 21);
        // Logging the exit lets a test check that leaving the edit comes before the report handler
        // runs.
        Edit1->OnExit = [this](TObject*) { log.push_back("exit Edit1"); };
        Edit2 = new TEdit(this);
        Edit2->SetName("Edit2");
        Edit2->SetParent(this);
        Edit2->SetBounds(8, 90, 100, 21);
    }
    // Logs before it calls the hook, so the entry is there even when the hook throws. An empty
    // hook is skipped.
    void B_VisualizaClick(TObject*) override {
        log.push_back("visualiza");
        if (onVisualiza) onVisualiza();
    }
    void B_ImprimeClick(TObject*) override { log.push_back("imprime"); }
    TEdit* Edit1;
    TEdit* Edit2;
    std::vector<std::string> log;
    std::function<void()> onVisualiza;
};

// Replaces what would reach the user or the desktop: message boxes are scripted and recorded,
// exceptions given to the application land in errors, and program launches land in launched.
struct PrintFormTest : ::testing::Test {
    ScriptedMessageService messages;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, std::vector<std::string>>> launched;
    // While this is false every launch is reported as failed, which drives the code under test
    // through its fallback programs.
    bool launchOk = false;

    void SetUp() override {
        EnsureQApplication();
        Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
        SetDesktopLauncher([this](const std::string& p, const std::vector<std::string>& a) {
            launched.push_back({p, a});
            return launchOk;
        });
    }
    // The handlers set in SetUp capture the fixture and the tests' hooks capture their locals, so
    // all are dropped here. The application goes last because its handler is still being reset
    // through it.
    void TearDown() override {
        SetDesktopLauncher({});
        report::SetPrinterBackend({});
        SetModalHook(nullptr);
        Application->OnException = nullptr;
        DestroyApplication();
    }
};

// A query over a small in-memory table: a number, a text with leading zeros, a date, with nulls in the second row.
struct ExportTest : PrintFormTest {
    db::TDatabase database;
    db::TQuery query;
    // Created through Application in SetUp; the fixture holds only a plain pointer and doesn't
    // delete it.
    TF_Print_Form5* form = nullptr;
    // The base SetUp has to run first: the form is created through the application it sets up.
    void SetUp() override {
        PrintFormTest::SetUp();
        database.SetDatabaseName("Data_Base");
        database.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
        database.Open();
        // caixa is a text column, so '00123' keeps its zeros in the database; whether they survive
        // then depends on the export routine alone.
        exec("CREATE TABLE movimento (codigo NUMBER, peso NUMBER, data DATE, caixa VARCHAR2(10))");
        exec("INSERT INTO movimento VALUES (42, 1234.5, '2026-12-10 00:00:00', '00123'), "
             "(43, NULL, NULL, 'abc')");
        query.SetDatabaseName("Data_Base");
        // The order fixes the cells checked later: with the header in row 1, codigo 42 is row 2
        // and 43 is row 3, and the four columns become A to D.
        query.SetSQLText("select codigo, peso, data, caixa from movimento order by codigo");
        query.Open();
        Application->CreateForm(form);
    }
    // ASSERT needs a function returning void, and a failure leaves only this helper: SetUp goes on
    // with the failure recorded.
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db::SqliteConnection(database.Handle()), sql.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
};

} // namespace

// Runs the guard through nested clicks, then through a throwing handler, and reads the outcome
// from the form's log.
TEST_F(PrintFormTest, GuardDropsReentryResetsOnFailureAndCompletesPendingEdit) {
    TF_TestReport* f = nullptr;
    Application->CreateForm(f);
    f->Show();
    QApplication::processEvents();
    // The edit needs the focus before the click; otherwise it would have no exit to complete.
    f->Edit1->SetFocus();
    QApplication::processEvents();

    // While the preview handler runs, a click on the print button does nothing and shows nothing.
    f->onVisualiza = [&] {
        // Runs inside the first click's handler, so the flag must be up. A nested click that got
        // through would add an entry to the log compared below.
        EXPECT_TRUE(f->BotaoClicadoAtivo());
        QTest::mouseClick(f->B_Imprime->Widget(), Qt::LeftButton);
        QTest::mouseClick(f->B_Visualiza->Widget(), Qt::LeftButton);
    };
    QTest::mouseClick(f->B_Visualiza->Widget(), Qt::LeftButton);
    // The whole log is compared: the edit's exit comes first, the handler runs once, and there is
    // no "imprime" from the nested click.
    EXPECT_EQ(f->log, (std::vector<std::string>{"exit Edit1", "visualiza"}));
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(f->BotaoClicadoAtivo());

    // A failing handler reaches the exception handler and leaves both buttons usable.
    f->log.clear();
    f->onVisualiza = [] { throw rtl::Exception("ORA-00942: table or view does not exist"); };
    QTest::mouseClick(f->B_Visualiza->Widget(), Qt::LeftButton);
    // The exception is caught on the way out of the click and recorded once; the flag must be down
    // again, or the print click below would be dropped.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(f->BotaoClicadoAtivo());
    QTest::mouseClick(f->B_Imprime->Widget(), Qt::LeftButton);
    EXPECT_EQ(f->log.back(), "imprime");
}

TEST_F(PrintFormTest, EnterMovesLikeTabAndTranslatorFollowsTheDispatcher) {
    // The data module has no owner, so the test deletes it at the end. The dispatcher is created
    // with the module as its owner, before the form exists.
    auto* dm = new TDataModule(nullptr);
    dm->SetName("DataModule_Library");
    auto* dispatcher = new TsiLangDispatcher(dm);
    dispatcher->SetName("siLangDispatcher_Main");

    TF_TestReport* f = nullptr;
    Application->CreateForm(f);
    f->Show();
    QApplication::processEvents();
    f->Edit1->SetFocus();
    QApplication::processEvents();
    // The key goes to whichever widget has the focus, as real typing would, and not to a fixed
    // edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(f->Edit2->Focused());

    // The form is already open, so the change has to reach existing controls. The texts expected
    // below show 3 as English, 2 as Spanish and 1 as Portuguese.
    dispatcher->SetActiveLanguage(3);
    EXPECT_EQ(f->Caption(), "Report");
    EXPECT_EQ(f->B_Visualiza->Caption(), "&View");
    EXPECT_EQ(f->B_Imprime->Caption(), "&Print");
    EXPECT_EQ(f->B_Sair->Caption(), "E&xit");
    EXPECT_EQ(f->B_Imprime->Hint(), "Print the report");
    dispatcher->SetActiveLanguage(2);
    EXPECT_EQ(f->B_Sair->Caption(), "&Salir");
    // Message boxes follow the dispatcher too: the scripted service records the caption and button
    // texts that would have been shown.
    MessageDlg("?", mtConfirmation, {mbYes, mbNo});
    EXPECT_EQ(messages.Shown.back().Caption, "Confirmar");
    EXPECT_EQ(messages.Shown.back().ButtonTexts[0], "&Sí");
    dispatcher->SetActiveLanguage(1);
    EXPECT_EQ(f->Caption(), "Relatorio");
    EXPECT_EQ(f->B_Visualiza->Caption(), "&Visualiza");
    delete dm;
}

TEST_F(PrintFormTest, PreviewShowsTheReportAndReleasesTheForm) {
    TF_Print_Form5* f = nullptr;
    Application->CreateForm(f);
    report::TppReport r;
    r.DetailBand().Height = 10;
    int pages = 0;
    // The hook runs before the modal loop. The zero timer fires only once that loop handles
    // events, so the pages are counted and the form closed from inside it; without the close,
    // Preview would not return.
    SetModalHook([&](TForm& form) {
        QTimer::singleShot(0, [&] {
            QApplication::processEvents();
            pages = F_Preview->ppViewer1->Viewer().PageCount();
            form.Close();
        });
    });
    f->Preview(f, &r);
    // The report has no data pipeline and still gives one page.
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(F_Preview->Showing());
    Application->ProcessMessages(); // released: freed once pending messages are processed
    EXPECT_EQ(F_Preview, nullptr);
}

TEST_F(ExportTest, Excel2WritesHeaderAndTypedCellsAndNullsStayEmpty) {
    // The scripted answer to the question whether to open the spreadsheet.
    messages.Answers = {mrNo};
    // A file left by an earlier run could otherwise satisfy the checks below.
    std::remove("excel2.xlsx");
    form->exportar_excel2(&query, "excel2.xlsx");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Caption, ".:: Processo Concluído ::.");
    EXPECT_EQ(messages.Shown[0].Text, "Exportação concluída! \r\nDeseja visualizar a planilha?");
    EXPECT_TRUE(launched.empty()) << "No opens nothing";

    EXPECT_TRUE(contains(workbookXml("excel2.xlsx"), "name=\"Relatório\""));
    // Positions and numbers are checked in the sheet, texts in the shared strings. The headers are
    // expected in upper case although the query names its columns in lower case.
    std::string sheet = sheetXml("excel2.xlsx");
    std::string strings = sharedStrings("excel2.xlsx");
    for (const char* h : {"CODIGO", "PESO", "DATA", "CAIXA", "00123", "abc"})
        EXPECT_TRUE(contains(strings, std::string("<t>") + h + "</t>")) << h;
    EXPECT_TRUE(contains(sheet, "<c r=\"A2\"><v>42</v></c>")) << sheet;
    EXPECT_TRUE(contains(sheet, "<c r=\"B2\"><v>1234.5</v></c>"));
    // Dates are stored as days counted from 30/12/1899: 2026-01-01 is 46023, and 10 December is
    // 343 days later, which gives 46366. The style s="1" sets the cell apart from a plain number.
    EXPECT_TRUE(contains(sheet, "<c r=\"C2\" s=\"1\"><v>46366</v></c>"));
    EXPECT_TRUE(contains(sheet, "<c r=\"D2\" t=\"s\">")) << "00123 stays text";
    EXPECT_TRUE(contains(sheet, "<c r=\"A3\"><v>43</v></c>"));
    EXPECT_FALSE(contains(sheet, "r=\"B3\"")) << "a null number is an empty cell, not zero";
    EXPECT_FALSE(contains(sheet, "r=\"C3\"")) << "a null date is an empty cell, not 30/12/1899";

    // Yes opens the file; with neither program the warning box comes and the call ends normally.
    messages.Answers = {mrYes};
    form->exportar_excel2(&query, "excel2.xlsx");
    // Nothing was launched by the first export, so both entries belong to this one: xdg-open is
    // tried, reports failure, and soffice follows.
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0].first, "xdg-open");
    EXPECT_EQ(launched[1].first, "soffice");
    EXPECT_EQ(launched[1].second, (std::vector<std::string>{"--calc", "excel2.xlsx"}));
    EXPECT_EQ(messages.Shown.back().Caption, ".:: Advertência ::.");
    EXPECT_EQ(messages.Shown.back().Kind, mtWarning);
}

TEST_F(ExportTest, Excel2OnEmptyQueryAndFailures) {
    messages.Answers = {mrNo};
    // The query is reopened with a condition no row meets: it still has columns, so the header can
    // be written, but no data.
    query.Close();
    query.SetSQLText("select codigo, caixa from movimento where 1 = 0");
    query.Open();
    form->exportar_excel2(&query, "empty.xlsx");
    std::string sheet = sheetXml("empty.xlsx");
    EXPECT_TRUE(contains(sheet, "r=\"A1\""));
    EXPECT_FALSE(contains(sheet, "r=\"A2\"")) << "only the header row";

    // Reported, not raised: the usual advice and the system's reason.
    for (auto [file, reason] : {std::pair{"/nonexistent-folder/x.xlsx", "No such file or directory"},
                                {"/dev/full", "No space left on device"}}) {
        // Cleared for each path so that the count of one holds per export. The first path fails
        // when the file is created, as its folder is missing; /dev/full can be opened and fails
        // only when written to.
        messages.Shown.clear();
        form->exportar_excel2(&query, file);
        ASSERT_EQ(messages.Shown.size(), 1u) << file;
        EXPECT_TRUE(messages.Shown[0].Text.starts_with(
            "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.\r\n"))
            << messages.Shown[0].Text;
        EXPECT_NE(messages.Shown[0].Text.find(reason), std::string::npos) << messages.Shown[0].Text;
    }
}

// Unlike exportar_excel2, this routine judges a cell by its text and not by its column type, so
// the same '00123' is expected as a number here.
TEST_F(ExportTest, ExcelTypesCellsByTheirText) {
    std::remove("excel.xlsx");
    form->exportar_excel(&query, "excel.xlsx", 0);
    EXPECT_EQ(messages.Shown.back().Text, "Relatório exportado com sucesso");
    std::string sheet = sheetXml("excel.xlsx");
    EXPECT_TRUE(contains(sheet, "<c r=\"D2\"><v>123</v></c>")) << "00123 becomes the number 123: " << sheet;
    EXPECT_TRUE(contains(sheet, "<c r=\"C2\" s=\"1\"><v>46366</v></c>"));
    EXPECT_TRUE(contains(sheet, "<c r=\"B2\"><v>1234.5</v></c>"));
    EXPECT_TRUE(contains(sheetXml("excel.xlsx"), "<col ")) << "widths follow the texts";
    EXPECT_FALSE(contains(sheet, "r=\"B3\"")) << "a null number is an empty cell";
    EXPECT_FALSE(contains(sheet, "r=\"C3\"")) << "a null date is an empty cell";
    EXPECT_TRUE(contains(sheet, "<c r=\"D3\" t=\"s\">")) << "abc stays text";

    // Declining to overwrite writes nothing.
    std::ofstream("keep.xlsx") << "old";
    // The temporary stream above closes at the end of its statement, so the file already holds
    // "old" when the export finds it. The answer declines the overwrite.
    messages.Answers = {mrNo};
    form->exportar_excel(&query, "keep.xlsx", 2);
    EXPECT_EQ(messages.Shown.back().Text,
              "O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
    std::ifstream in("keep.xlsx");
    std::string old;
    in >> old;
    EXPECT_EQ(old, "old");
}

TEST_F(ExportTest, PdfRestoresTheDeviceAndTheDialogAppendsPdfOnlyWhenMissing) {
    report::TppReport r;
    r.DetailBand().Height = 5;
    auto& l = r.DetailBand().Add<report::TppLabel>("l");
    l.Caption = "Relatório de teste";
    l.Width = 50, l.Height = 5;
    // Known values set beforehand, so that the checks after each export can tell whether they were
    // put back.
    r.DeviceType = "Printer";
    r.TextFileName = "";
    std::remove("saida.pdf");
    form->exportar_pdf(&r, "saida.pdf");
    EXPECT_TRUE(std::filesystem::exists("saida.pdf"));
    EXPECT_EQ(r.DeviceType, "Printer") << "the next print goes to the printer again";
    // A device that takes nothing: the system's reason reaches the caller and no success is announced.
    messages.Shown.clear();
    try {
        // The PDF export lets the failure out as an exception, where exportar_excel2 turns it into
        // a message. Reaching the next line means nothing was raised.
        form->exportar_pdf(&r, "/dev/full");
        ADD_FAILURE() << "exported to /dev/full";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    for (const auto& m : messages.Shown)
        EXPECT_NE(m.Text, "Relatório exportado com sucesso");
    // The settings must be put back on the failing path as well, not only after a successful
    // export.
    EXPECT_EQ(r.DeviceType, "Printer");
    EXPECT_EQ(r.TextFileName, "");
    EXPECT_TRUE(r.ShowPrintDialog);
    int printed = 0;
    // The comma expression counts the job and then returns true, so the report sees a print that
    // worked. A count of one shows that Print reached the printer and did not write another PDF.
    report::SetPrinterBackend([&](const report::TPageModel&, const report::TPrintJob&) { return ++printed, true; });
    r.Print();
    EXPECT_EQ(printed, 1);

    // Without a report or a query: a message, no crash.
    EXPECT_THROW(form->exportar_pdf(nullptr, "nada.pdf"), rtl::Exception);
    EXPECT_THROW(form->exportar_excel(nullptr, "nada.xlsx", 0), rtl::Exception);
    messages.Shown.clear();
    form->exportar_excel2(nullptr, "nada.xlsx");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.starts_with(
        "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice."))
        << messages.Shown[0].Text;
    EXPECT_FALSE(std::filesystem::exists("nada.pdf") || std::filesystem::exists("nada.xlsx"));

    // The suffix is added after any other extension, not put in its place. An existing .pdf counts
    // in either case, and a bare "pdf" without the dot is an ordinary name.
    EXPECT_EQ(CaminhoPdf("C:\\x\\relatorio.xlsx"), "C:\\x\\relatorio.xlsx.pdf");
    EXPECT_EQ(CaminhoPdf("relatorio.PDF"), "relatorio.PDF");
    EXPECT_EQ(CaminhoPdf("relatorio.pdf"), "relatorio.pdf");
    EXPECT_EQ(CaminhoPdf("pdf"), "pdf.pdf");

    // The dialog: empty path, then PDF and Excel through "&Salvar".
    std::remove("dlg.xlsx.pdf");
    std::remove("dlg.xlsx");
    // The timer runs the whole dialog session inside its modal loop. The cast relies on the export
    // dialog being the form that reaches this hook.
    SetModalHook([&](TForm& f) {
        QTimer::singleShot(0, [&] {
            auto* d = static_cast<TF_RelatorioExportar*>(&f);
            EXPECT_EQ(d->cxComboFormaExportar->Caption(), "Excel");
            // With the path still empty the click must only show the message; the dialog stays
            // open for the steps that follow.
            d->B_Localiza->Click();
            EXPECT_EQ(messages.Shown.back().Text,
                      "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
            // the folder button fills the path from the save dialog
            SetDialogHook([](TComponent& dlg) {
                // Stands in for the user: it picks a name, and returning true accepts the save
                // dialog.
                static_cast<TSaveDialog&>(dlg).FileName = "dlg.xlsx";
                return true;
            });
            d->b_arquivo->Click();
            SetDialogHook(nullptr);
            EXPECT_EQ(d->caminho->Text(), "dlg.xlsx");
            // Index 1 is PDF and 0 is Excel. The same path serves both: the PDF goes to
            // dlg.xlsx.pdf and the spreadsheet to dlg.xlsx, so neither overwrites the other.
            d->cxComboFormaExportar->SetItemIndex(1);
            d->B_Localiza->Click();
            d->cxComboFormaExportar->SetItemIndex(0);
            messages.Answers = {mrNo};
            d->B_Localiza->Click();
            // Ends the modal loop; exportar_relatorio returns only after this.
            d->Close();
        });
    });
    form->exportar_relatorio(&query, &r, 0);
    EXPECT_TRUE(std::filesystem::exists("dlg.xlsx.pdf"));
    EXPECT_TRUE(std::filesystem::exists("dlg.xlsx"));
    // An exception inside the dialog's click handlers would go to the application's handler and
    // not to the test, so the recorded list has to be checked.
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
}
