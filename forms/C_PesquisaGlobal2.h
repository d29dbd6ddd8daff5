#pragma once
// TF_PesquisaGlobal2: lookup dialog over a wrapped statement, searched by column, operator and case mode,
// sorted by a title click; returns one column of the accepted row (Null on cancel). No single-hit rule, and
// a ROWID column is shown like any other.
#include <memory>
#include <string>

#include "platform/db/DBTables.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace C_PesquisaGlobal2 {
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };
}

class TF_PesquisaGlobal2 : public ui::TForm {
public:
    using pgStyle = C_PesquisaGlobal2::pgStyle;

    explicit TF_PesquisaGlobal2(ui::TComponent* AOwner);
    ~TF_PesquisaGlobal2() override;
    void BeforeDestruction() override;
    std::string ClassName() const override { return "TF_PesquisaGlobal2"; }

    ui::TPanel* Panel_ToolBar;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar1;
    ui::TSpeedButton* B_OK;
    ui::TSpeedButton* B_Cancela;
    ui::TToolButton* ToolButton1;
    ui::TSpeedButton* B_Tabela;
    ui::TBevel* Bevel_Panel;
    ui::TPanel* Panel1;
    ui::TComboBox* ComboBox1;
    ui::TComboBox* ComboBox2;
    ui::TEdit* Word_Search;
    ui::TSpeedButton* B_Pesquisa;
    ui::TRadioButton* RadioMaiuscula;
    ui::TRadioButton* RadioMinuscula;
    ui::TRadioButton* RadioIdentico;
    ui::TDBGrid* DBGrid1;
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Pesquisar1;
    ui::TMenuItem* N1;
    ui::TMenuItem* OK1;
    ui::TMenuItem* Cancela1;
    ui::TPopupMenu* PopupMenu2;
    ui::TMenuItem* Localizar1;
    std::unique_ptr<db::TQuery> Query;
    std::unique_ptr<db::TDataSource> DataSource1;

    // Shows the dialog over `SQL` and returns column `ResultField` (1-based) of the accepted row, or Null.
    rtl::Variant Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);
    // Condition text that follows the column expression of the search.
    std::string Predicado(const std::string& operador, const std::string& valor);

    void B_OKClick(ui::TObject* Sender);
    void B_CancelaClick(ui::TObject* Sender);
    void DBGrid1DblClick(ui::TObject* Sender);
    void DBGrid3D1DblClick(ui::TObject* Sender);
    void OK1Click(ui::TObject* Sender);
    void Cancela1Click(ui::TObject* Sender);
    void Pesquisar1Click(ui::TObject* Sender);
    void Localizar1Click(ui::TObject* Sender);
    void B_PesquisaClick(ui::TObject* Sender);
    void Word_SearchChange(ui::TObject* Sender);
    void Word_SearchKeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void DBGrid1KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void FormShow(ui::TObject* Sender);
    void DBGrid1TitleClick(ui::TColumn* Column);
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
