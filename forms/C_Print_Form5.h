// TF_Print_Form5: base of the report dialogs. Guards the preview and print buttons against re-entry, moves
// with Enter as Tab, carries the form's translations, previews a report and exports to PDF and spreadsheets.
//
// Descendants bind their report handlers by overriding B_VisualizaClick / B_ImprimeClick (or by assigning the
// buttons' OnClick in their constructor); FormCreate wraps whatever is bound then. A descendant that overrides
// FormCreate calls this one.
#pragma once

#include "platform/report/Report.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Translation.h"
#include "platform/xlsx/Workbook.h"

#include <functional>
#include <string>
#include <vector>

namespace db {
class TDataSet;
class TDatabase;
}

class TF_Print_Form5 : public ui::TForm {
public:
    explicit TF_Print_Form5(ui::TComponent* AOwner);
    ~TF_Print_Form5() override;
    std::string ClassName() const override { return "TF_Print_Form5"; }

    ui::TPanel* Panel_ToolBar;
    ui::TBevel* Bevel_Panel;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar1;
    ui::TSpeedButton* B_Visualiza;
    ui::TSpeedButton* B_Imprime;
    ui::TSpeedButton* B_Exportar;
    ui::TSpeedButton* B_Envia;
    ui::TSpeedButton* B_Sair;
    ui::TToolButton* ToolButton1;
    ui::TPrintDialog* PrintDialog1;
    ui::TsiLang* siLang_F_Print_Form5;
    xlsx::TWorkbook XLS;

    virtual void FormCreate(ui::TObject* Sender);
    virtual void FormKeyPress(ui::TObject* Sender, ui::Char& Key);
    virtual void FormShow(ui::TObject* Sender);
    virtual void B_VisualizaClick(ui::TObject* Sender);
    virtual void B_ImprimeClick(ui::TObject* Sender);
    virtual void B_SairClick(ui::TObject* Sender);
    virtual void ToolButton6Click(ui::TObject* Sender);
    virtual void B_ConfiguraClick(ui::TObject* Sender);
    // Shows a report in a new preview form; the preview form is released afterwards, also on failure.
    void Preview(ui::TObject* Sender, report::TppReport* Report);
    // The preview reads the report's data itself once its window shows (`Read`; false: nothing to show), so the
    // window opens at the click and the statement can be stopped from it. Gives false when nothing was shown: the
    // read found nothing or was stopped.
    bool Preview(ui::TObject* Sender, report::TppReport* Report, db::TDatabase* Database, std::function<bool()> Read);

    // Export. exportar_excel2 reports its failures itself; the others let them propagate.
    void exportar_excel(db::TDataSet* Q_Registro, const std::string& caminho, int NumeroTotalColunas);
    void exportar_excel2(db::TDataSet* Q_Registro, const std::string& caminho);
    void exportar_pdf(report::TppReport* ppRelatorio, const std::string& caminho);
    void exportar_relatorio(db::TDataSet* Q_Registro, report::TppReport* ppRelatorio, int NumeroTotalColunas);

    bool BotaoClicadoAtivo() const { return BotaoClicado; }

private:
    void VisualizaProtegido(ui::TObject* Sender);
    void ImprimeProtegido(ui::TObject* Sender);
    void Protegido(const ui::TNotifyEvent& handler, ui::TObject* Sender);
    void AbrePlanilha(const std::string& fileName);
    bool AbreExcel(const std::string& fileName);
    bool AbreOpenOffice(const std::string& fileName);

    bool BotaoClicado = false;
    ui::TNotifyEvent EventoVisualizaFilho;
    ui::TNotifyEvent EventoImprimeFilho;
};

extern TF_Print_Form5* F_Print_Form5;

// Starts a desktop program detached (the spreadsheet viewers); false when it cannot be started. Replaceable
// for tests; an empty function restores the real launcher.
using TDesktopLauncher = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void SetDesktopLauncher(TDesktopLauncher launcher);
