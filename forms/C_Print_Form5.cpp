/*
 * Runs a report dialog's preview and print buttons through one guard, and exports query rows to
 * spreadsheets or a report to PDF. The constructor binds the buttons to virtual click methods;
 * FormCreate then stores those handlers and puts guarded ones in their place, so it has to run
 * after the descendant's bindings. A guarded click finishes the pending edit, refuses to start
 * while another is running, and then calls the stored handler. The spreadsheet exports walk the
 * query from its first row to its end, and the viewer is started through a launcher that can be
 * replaced.
 */
#include "forms/C_Print_Form5.h"

#include "forms/C_Form5.h"
#include "forms/C_Global_Form5.h"
#include "forms/U_Preview.h"
#include "forms/U_RelatorioExportar.h"
#include "platform/db/DB.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>

using namespace ui;

TF_Print_Form5* F_Print_Form5 = nullptr;

namespace {

// The static is built on first use, so the launcher can be set from other start-up code without
// depending on initialisation order. The reference lets SetDesktopLauncher replace the one that
// launch reads.
TDesktopLauncher& launcher() {
    static TDesktopLauncher l;
    return l;
}

// True means only that the program was started, not that it could open the file.
bool launch(const std::string& program, const std::vector<std::string>& args) {
    if (launcher()) return launcher()(program, args);
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

// Asks before replacing an existing file; false when the user declines.
// A caller without a query or a report gets a message instead of a crash.
void exigeConsulta(const db::TDataSet* q) {
    if (!q) throw rtl::Exception("Nenhuma consulta informada para exportar.");
}
void exigeRelatorio(const report::TppReport* r) {
    if (!r) throw rtl::Exception("Nenhum relatório informado para exportar.");
}

bool confirmOverwrite(const std::string& caminho) {
    // With an error code the test does not throw: a path that cannot be examined counts as absent,
    // and no question is asked.
    std::error_code ec;
    if (!std::filesystem::exists(caminho, ec)) return true;
    return MessageDlg("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?", mtWarning,
                      {mbYes, mbNo}) == mrYes;
}

} // namespace

void SetDesktopLauncher(TDesktopLauncher l) {
    launcher() = std::move(l);
}

TF_Print_Form5::TF_Print_Form5(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_Print_Form5");
    SetCaption("Relatorio");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetClientSize(481, 199);
    TFont f;
    f.Color = clBlack;
    SetFont(f);
    SetPosition(poScreenCenter);
    // The form must see keys before the focused control does, or FormKeyPress could not turn Enter
    // into Tab.
    SetKeyPreview(true);

    TToolStrip s = BuildToolStrip(this);
    Panel_ToolBar = s.Panel_ToolBar;
    Bevel_Panel = s.Bevel_Panel;
    Panel_TopToolBar = s.Panel_TopToolBar;
    ToolBar1 = s.ToolBar1;
    ToolBar1->SetTransparent(true);
    ToolBar1->SetWrapable(false);

    B_Visualiza = NewToolButton(this, ToolBar1, "B_Visualiza", "&Visualiza", "Exibir o relatório em vídeo");
    B_Imprime = NewToolButton(this, ToolBar1, "B_Imprime", "&Imprime", "Imprimir o relatório");
    B_Exportar = NewToolButton(this, ToolBar1, "B_Exportar", "E&xportar", "Exportar");
    B_Exportar->SetVisible(false);
    B_Envia = NewToolButton(this, ToolBar1, "B_Envia", "&Envia", "Enviar E-mail");
    B_Envia->SetVisible(false);
    B_Sair = NewToolButton(this, ToolBar1, "B_Sair", "&Sair", "Fechar a janela");
    ToolButton1 = new TToolButton(this);
    ToolButton1->SetName("ToolButton1");
    ToolButton1->SetParent(ToolBar1);
    ToolButton1->SetBounds(325, 0, 8, 26);

    PrintDialog1 = new TPrintDialog(this);
    PrintDialog1->SetName("PrintDialog1");
    PrintDialog1->AllowPageNums = true;

    siLang_F_Print_Form5 = new TsiLang(this);
    siLang_F_Print_Form5->SetName("siLang_F_Print_Form5");
    TsiLang* t = siLang_F_Print_Form5;
    // Each list holds the Portuguese, Spanish and English text in that order, and a new entry must
    // keep it.
    t->AddTranslation("", "Caption", {"Relatorio", "Reporte", "Report"});
    t->AddTranslation("B_Visualiza", "Caption", {"&Visualiza", "&Ver", "&View"});
    t->AddTranslation("B_Imprime", "Caption", {"&Imprime", "&Imprime", "&Print"});
    t->AddTranslation("B_Envia", "Caption", {"&Envia", "&Envia", "&Send"});
    t->AddTranslation("B_Sair", "Caption", {"&Sair", "&Salir", "E&xit"});
    t->AddTranslation("B_Visualiza", "Hint",
                      {"Exibir o relatório em vídeo", "Vea el informe en video", "View the report on video"});
    t->AddTranslation("B_Imprime", "Hint", {"Imprimir o relatório", "Imprimir el informe", "Print the report"});
    t->AddTranslation("B_Envia", "Hint", {"Enviar E-mail", "Enviar correo", "Send E-mail"});
    t->AddTranslation("B_Sair", "Hint", {"Fechar a janela", "Cierre la ventana", "Close the window"});
    for (int language = 1; language <= 3; ++language)
        t->SetMessageTexts(language, StandardMsgDlgTexts(language));
    t->LinkTo("DataModule_Library.siLangDispatcher_Main");

    // The virtual method is looked up at the click, not here, so a descendant's override runs
    // although the binding is made in the base constructor.
    B_Visualiza->OnClick = [this](TObject* s) { B_VisualizaClick(s); };
    B_Imprime->OnClick = [this](TObject* s) { B_ImprimeClick(s); };
    B_Sair->OnClick = [this](TObject* s) { B_SairClick(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnKeyPress = [this](TObject* s, Char& k) { FormKeyPress(s, k); };
    OnShow = [this](TObject* s) { FormShow(s); };
}

// The comparison keeps the global intact when a different instance is destroyed.
TF_Print_Form5::~TF_Print_Form5() {
    // The global never outlives the form it names.
    if (F_Print_Form5 == this) F_Print_Form5 = nullptr;
}

void TF_Print_Form5::FormCreate(TObject*) {
    Application->ProcessMessages();
    // This must run once per form. A second run would store the guarded handler as the one to
    // call, and each click would then meet its own BotaoClicado flag and abort. An OnClick
    // assigned after this point replaces the guard and runs without it.
    EventoVisualizaFilho = B_Visualiza->OnClick;
    EventoImprimeFilho = B_Imprime->OnClick;
    B_Visualiza->OnClick = [this](TObject* s) { VisualizaProtegido(s); };
    B_Imprime->OnClick = [this](TObject* s) { ImprimeProtegido(s); };
    BotaoClicado = false;
}

void TF_Print_Form5::Protegido(const TNotifyEvent& handler, TObject* Sender) {
    // A pending edit completes first (its exit handler runs before the report is built); a text the control
    // refuses stops the action, the control keeping the focus for the user to correct it.
    if (TWinControl* c = ActiveControl(); c && !c->TakePendingEdit()) rtl::Abort();
    SetActiveControl(nullptr);
    // One flag serves both buttons, so a running preview also blocks printing. The second click
    // can arrive because the handler may process messages while it works; Abort ends it without an
    // error message.
    if (BotaoClicado) rtl::Abort();
    BotaoClicado = true;
    try {
        if (handler) handler(Sender);
    } catch (...) {
        // Without this reset, a handler that fails or aborts would leave both buttons refusing
        // every later click.
        BotaoClicado = false;
        throw;
    }
    BotaoClicado = false;
}

void TF_Print_Form5::VisualizaProtegido(TObject* Sender) {
    Protegido(EventoVisualizaFilho, Sender);
}
void TF_Print_Form5::ImprimeProtegido(TObject* Sender) {
    Protegido(EventoImprimeFilho, Sender);
}

void TF_Print_Form5::FormKeyPress(TObject*, Char& Key) {
    EnterAsTab(*this, Key);
}
void TF_Print_Form5::FormShow(TObject*) {}
// Does nothing here, so a click has no effect unless a descendant overrides this or binds its own
// handler.
void TF_Print_Form5::B_VisualizaClick(TObject*) {}
void TF_Print_Form5::B_ImprimeClick(TObject*) {}
void TF_Print_Form5::B_SairClick(TObject*) {
    Close();
}
void TF_Print_Form5::ToolButton6Click(TObject*) {
    Close();
}
void TF_Print_Form5::B_ConfiguraClick(TObject*) {
    PrintDialog1->Execute();
}

void TF_Print_Form5::Preview(TObject*, report::TppReport* Report) {
    // the preview shows its own busy cursor while it generates, and the user's input goes on
    Screen->SetCursor(crDefault);
    Application->CreateForm(F_Preview);
    // The local pointer makes sure that the form released is the one created here, even if
    // F_Preview changes while the preview is open.
    TF_Preview* form = F_Preview;
    try {
        form->Execute(Report);
    } catch (...) {
        form->Release();
        throw;
    }
    form->Release();
}

bool TF_Print_Form5::Preview(TObject*, report::TppReport* Report, db::TDatabase* Database, std::function<bool()> Read) {
    Screen->SetCursor(crDefault);
    Application->CreateForm(F_Preview);
    TF_Preview* form = F_Preview;
    bool read = false;
    try {
        // The result is noted on its way to the preview. It stays false if Read is never called,
        // and the captured locals are valid only until Execute returns.
        form->Execute(Report, Database, [&read, &Read] { return read = Read(); });
    } catch (...) {
        form->Release();
        throw;
    }
    // Asked before Release, while the form can still answer. A read that gave true but was stopped
    // counts as not shown.
    const bool shown = read && !form->ReadStopped();
    form->Release();
    return shown;
}

// ---------------------------------------------------------------------------------------------------------------
// Export

void TF_Print_Form5::exportar_excel2(db::TDataSet* Q_Registro, const std::string& caminho) {
    try {
        exigeConsulta(Q_Registro);
        // XLS is a member and keeps the sheets of an earlier export; once it is cleared, the sheet
        // added below is number 0.
        XLS.Clear();
        XLS.FileName = caminho;
        XLS.Add();
        xlsx::TWorksheet& sheet = XLS[0];
        sheet.SetName("Relatório");
        Q_Registro->First();
        const int n = Q_Registro->FieldCount();
        for (int c = 0; c < n; ++c)
            sheet.AsString(c, 0, Q_Registro->Fields(c)->DisplayName());
        // Row 0 holds the titles, so three records fill rows 1 to 3. Cells are addressed by column
        // first, then row.
        int r = 1;
        while (!Q_Registro->Eof()) {
            for (int c = 0; c < n; ++c) {
                db::TField* f = Q_Registro->Fields(c);
                // The field's type decides the cell's type, so a text field holding "00123" stays
                // text here, unlike in exportar_excel.
                switch (f->DataType()) {
                case db::ftFloat:
                case db::ftInteger:
                case db::ftDateTime:
                    // A null number or date stays an empty cell (not zero, not 30/12/1899).
                    if (f->IsNull())
                        sheet.AsBlank(c, r);
                    else if (f->DataType() == db::ftFloat)
                        sheet.AsFloat(c, r, f->AsFloat());
                    else if (f->DataType() == db::ftInteger)
                        sheet.AsInteger(c, r, f->AsLargeInt());
                    else
                        sheet.AsDateTime(c, r, f->AsDateTime());
                    break;
                default:
                    sheet.AsString(c, r, f->AsString());
                }
            }
            ++r;
            Q_Registro->Next();
        }
        XLS.SaveToFile(caminho);
        // The file is already saved, so answering No only skips opening it.
        if (Application->MessageBox("Exportação concluída! \r\nDeseja visualizar a planilha?",
                                    ".:: Processo Concluído ::.", MB_YESNO | MB_ICONQUESTION) == IDYES)
            AbrePlanilha(caminho);
    } catch (const rtl::EAbort&) {
        // A cancel by Abort is passed on and must not reach the general handler below, which would
        // report it as a failed export.
        throw;
    } catch (const std::exception& e) {
        // The usual advice, and below it what actually failed (a full disk, a folder that does not exist).
        MessageDlg(std::string("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou "
                               "OpenOffice.\r\n") +
                       e.what(),
                   mtInformation, {mbOK});
    }
}

void TF_Print_Form5::exportar_excel(db::TDataSet* Q_Registro, const std::string& caminho, int NumeroTotalColunas) {
    exigeConsulta(Q_Registro);
    if (!confirmOverwrite(caminho)) return;
    xlsx::TWorkbook book;
    xlsx::TWorksheet& sheet = book[0];
    const int fields = Q_Registro->FieldCount();
    // With 8 fields, 0 or 12 becomes 8, while 5 stays 5.
    if (NumeroTotalColunas <= 0 || NumeroTotalColunas > fields) NumeroTotalColunas = fields;
    Q_Registro->First();
    Screen->SetCursor(crSQLWait);
    try {
        // j is the sheet row and also marks the first record, during which the titles are written
        // to row 0. An empty query therefore writes no titles.
        int j = 1;
        while (!Q_Registro->Eof()) {
            for (int i = 1; i <= NumeroTotalColunas; ++i) {
                db::TField* f = Q_Registro->Fields(i - 1);
                if (j == 1) {
                    // Length is counted in characters, not bytes, so accented letters do not widen
                    // the column. A 12-character title in a column 9 wide sets it to 15.
                    double name = static_cast<double>(rtl::Utf8Length(f->DisplayName()));
                    if (sheet.ColumnWidth(i - 1) < name) sheet.SetColumnWidth(i - 1, name + 3);
                    sheet.AsString(i - 1, 0, f->DisplayName());
                }
                const std::string text = f->AsString();
                // Columns only grow: a 20-character text in a column 15 wide sets it to 30, and a
                // later one of 25 leaves it there.
                if (!f->IsNull() && sheet.ColumnWidth(i - 1) < static_cast<double>(rtl::Utf8Length(text)))
                    sheet.SetColumnWidth(i - 1, rtl::Utf8Length(text) + 10);
                // Typed by the text: a number when it reads as one ("00123" becomes 123), else a date, else text.
                double number;
                rtl::TDateTime date;
                if (rtl::TryStrToFloat(text, number))
                    sheet.AsFloat(i - 1, j, number);
                else if (rtl::TryStrToDate(text, date))
                    sheet.AsDateTime(i - 1, j, date);
                else
                    sheet.AsString(i - 1, j, text);
            }
            ++j;
            Q_Registro->Next();
        }
    } catch (...) {
        Screen->SetCursor(crDefault);
        throw;
    }
    // Restored before saving, so a failed save cannot leave the wait cursor on, and the message
    // appears under the normal one.
    Screen->SetCursor(crDefault);
    book.SaveToFile(caminho);
    MessageDlg("Relatório exportado com sucesso", mtInformation, {mbOK});
}

void TF_Print_Form5::exportar_pdf(report::TppReport* ppRelatorio, const std::string& caminho) {
    exigeRelatorio(ppRelatorio);
    if (!confirmOverwrite(caminho)) return;
    // The report goes back to its own device afterwards, so the next print reaches the printer again.
    struct Restore {
        report::TppReport* r;
        std::string device, file;
        bool dialog;
        ~Restore() {
            r->DeviceType = device;
            r->TextFileName = file;
            r->ShowPrintDialog = dialog;
        }
    } restore{ppRelatorio, ppRelatorio->DeviceType, ppRelatorio->TextFileName, ppRelatorio->ShowPrintDialog};
    // The old settings are already copied into `restore`; its destructor puts them back even when
    // Print throws.
    ppRelatorio->DeviceType = "PDFFile";
    ppRelatorio->TextFileName = caminho;
    ppRelatorio->ShowPrintDialog = false;
    ppRelatorio->Print();
    MessageDlg("Relatório exportado com sucesso", mtInformation, {mbOK});
}

void TF_Print_Form5::exportar_relatorio(db::TDataSet* Q_Registro, report::TppReport* ppRelatorio,
                                        int NumeroTotalColunas) {
    Application->CreateForm(F_RelatorioExportar);
    TF_RelatorioExportar* form = F_RelatorioExportar;
    // The form gets bare pointers, so the query and the report must stay alive until ShowModal
    // returns.
    form->Q_Registro = Q_Registro;
    form->ppRelatorio = ppRelatorio;
    form->NumeroTotalColunas = NumeroTotalColunas;
    try {
        form->ShowModal();
    } catch (...) {
        form->Release();
        throw;
    }
    form->Release();
}

void TF_Print_Form5::AbrePlanilha(const std::string& fileName) {
    try {
        // The second program is tried only when the first could not be started. An exception from
        // either goes straight to the warning below, so exportar_excel2 does not report a saved
        // file as a failed export.
        if (AbreExcel(fileName) || AbreOpenOffice(fileName)) return;
    } catch (const std::exception&) {
    }
    Application->MessageBox("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\nVerifique se algum destes "
                            "softwares estão instalado!",
                            ".:: Advertência ::.", MB_OK | MB_ICONWARNING);
}

bool TF_Print_Form5::AbreExcel(const std::string& fileName) {
    // xdg-open hands the file to whatever application the desktop associates with its type.
    return launch("xdg-open", {fileName});
}

bool TF_Print_Form5::AbreOpenOffice(const std::string& fileName) {
    // Backslashes become slashes, so dir\a.xlsx is passed as dir/a.xlsx.
    return launch("soffice", {"--calc", rtl::StringReplace(fileName, "\\", "/", true, false)});
}
