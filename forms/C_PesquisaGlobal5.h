#pragma once
// TF_PesquisaGlobal5: the modal lookup dialog. It wraps the caller's SELECT, lets the user search one column and
// sort by a title click, and returns one column of the accepted row (Null on cancel).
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

enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

class TF_PesquisaGlobal5 : public ui::TForm {
public:
    explicit TF_PesquisaGlobal5(ui::TComponent* AOwner);
    ~TF_PesquisaGlobal5() override;
    void BeforeDestruction() override;
    std::string ClassName() const override { return "TF_PesquisaGlobal5"; }

    ui::TPanel* Panel_ToolBar;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar2;
    ui::TPanel* Panel2;
    ui::TToolButton* ToolButton2;
    ui::TBevel* Bevel_Panel;
    ui::TSpeedButton* B_OK;
    ui::TSpeedButton* B_Cancela;
    ui::TSpeedButton* B_Localiza;
    ui::TSpeedButton* B_Tabela;
    ui::TPanel* Panel1;
    ui::TComboBox* ComboBox1;
    ui::TComboBox* ComboBox2;
    ui::TEdit* Word_Search;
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
    rtl::Variant Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                      const std::string& OrderField);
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
    void B_LocalizaClick(ui::TObject* Sender);
    void Word_SearchChange(ui::TObject* Sender);
    void Word_SearchKeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void FormShow(ui::TObject* Sender);
    void DBGrid1TitleClick(ui::TColumn* Column);
    void QueryAfterOpen(db::TDataSet* DataSet);
    void B_SairClick(ui::TObject* Sender);
    void B_SairClick2(ui::TObject* Sender);
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
