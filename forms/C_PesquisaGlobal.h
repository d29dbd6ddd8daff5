#pragma once
// TF_PesquisaGlobal: lookup dialog over a statement the caller prepares in `Query`, with a string parameter
// "WordSearch" filled from the search text and a match mode. A title click re-sorts by that column, toggling
// ascending and descending. Besides the chosen value it keeps every column of the row accepted last.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DBTables.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

class TF_PesquisaGlobal : public ui::TForm {
public:
    explicit TF_PesquisaGlobal(ui::TComponent* AOwner);
    ~TF_PesquisaGlobal() override;
    void BeforeDestruction() override;
    std::string ClassName() const override { return "TF_PesquisaGlobal"; }

    ui::TPanel* Panel_ToolBar;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar1;
    ui::TSpeedButton* B_OK;
    ui::TSpeedButton* B_Cancela;
    ui::TToolButton* ToolButton1;
    ui::TSpeedButton* B_Tabela;
    ui::TBevel* Bevel_Panel;
    ui::TPanel* Panel1;
    ui::TLabel* Label1;
    ui::TRadioButton* RadioButton1;
    ui::TRadioButton* RadioButton2;
    ui::TRadioButton* RadioButton3;
    ui::TEdit* Word_Search;
    ui::TSpeedButton* B_Pesquisa;
    ui::TDBGrid* DBGrid1;
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Pesquisar1;
    ui::TMenuItem* N1;
    ui::TMenuItem* OK1;
    ui::TMenuItem* Cancela1;
    ui::TPopupMenu* PopupMenu2;
    ui::TMenuItem* Pesquisar2;
    std::unique_ptr<db::TQuery> Query;
    std::unique_ptr<db::TDataSource> DataSource1;

    // Set by the caller before Open.
    int ResultField = 1;     // 1-based column whose value Open returns
    bool WordSearch = false; // search strip shown and the parameter "WordSearch" filled

    // Shows the dialog over the caller's Query; OK returns column ResultField of the current row and keeps
    // every column for GetResults; otherwise Null. The query is closed on return.
    rtl::Variant Open();
    // Column `index` (1-based) of the row accepted last; raises when there is none or index is out of range.
    rtl::Variant GetResults(int index) const;

    void B_OKClick(ui::TObject* Sender);
    void B_CancelaClick(ui::TObject* Sender);
    void DBGrid1DblClick(ui::TObject* Sender);
    void DBGrid3D1DblClick(ui::TObject* Sender);
    void OK1Click(ui::TObject* Sender);
    void Cancela1Click(ui::TObject* Sender);
    void Pesquisar1Click(ui::TObject* Sender);
    void Pesquisar2Click(ui::TObject* Sender);
    void B_PesquisaClick(ui::TObject* Sender);
    void FormShow(ui::TObject* Sender);
    void DBGrid1TitleClick(ui::TColumn* Column);

private:
    void PreencheWordSearch();
    std::vector<rtl::Variant> Results;
    bool FAceito = false;
};

// Re-sorts the grid's query by the column: the caller's condition stays, a second click on the same title
// reverses the order. A statement that fails after the change is put back ("Erro no filtro!").
void AplicaFiltro(ui::TDBGrid* Grid, ui::TColumn* Column);

extern TF_PesquisaGlobal* F_PesquisaGlobal;
