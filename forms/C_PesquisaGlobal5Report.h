#pragma once
// TF_PesquisaGlobal5Report: lookup dialog for report filters. Configured through `parametrosPesquisa`; it
// searches as soon as it shows, can let the user tick several rows (a SEL column of 0/1 in the statement)
// and can filter by an active/inactive situation column. Open returns the chosen values as text, or no list
// on cancel.
#include <memory>
#include <string>

#include "forms/C_PesquisaGlobal5.h" // pgStyle
#include "platform/db/DBTables.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

struct TParametrosPesquisa {
    std::string Sql;
    rtl::Variant ResultField = 1;
    rtl::Variant DefaultField = 2;
    rtl::Variant DefaultOperator = 3;
    std::string nomeCampoAtivo; // situation column (1 active, 0 inactive), upper case; empty for none
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public ui::TForm {
public:
    explicit TF_PesquisaGlobal5Report(ui::TComponent* AOwner);
    ~TF_PesquisaGlobal5Report() override;
    void BeforeDestruction() override;
    std::string ClassName() const override { return "TF_PesquisaGlobal5Report"; }

    TParametrosPesquisa parametrosPesquisa;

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
    ui::TPanel* Panel3;
    ui::TPanel* Panel4;
    ui::TPanel* Panel5;
    ui::TComboBox* ComboBox1;
    ui::TComboBox* ComboBox2;
    ui::TEdit* Word_Search;
    ui::TRadioButton* RadioMaiuscula;
    ui::TRadioButton* RadioMinuscula;
    ui::TRadioButton* RadioIdentico;
    ui::TPanel* pnlAtivo;
    ui::TCheckBox* chkAtivos;
    ui::TCheckBox* chkInativos;
    ui::TPanel* pnlMultiplasSelecao;
    ui::TSpeedButton* b_SelecionarTodos;
    ui::TSpeedButton* b_DesmarcarTodos;
    ui::TSpeedButton* b_InverterSelecao;
    ui::TcxGrid* cxGrid1;
    // view columns by index: the selection column, nine data columns, the hidden situation column
    ui::TColumn* grdColunSelecionado;
    ui::TColumn* cxGrid1DBTableView1Column2;
    ui::TColumn* cxGrid1DBTableView1Column3;
    ui::TColumn* cxGrid1DBTableView1Column4;
    ui::TColumn* cxGrid1DBTableView1Column5;
    ui::TColumn* cxGrid1DBTableView1Column6;
    ui::TColumn* cxGrid1DBTableView1Column7;
    ui::TColumn* cxGrid1DBTableView1Column8;
    ui::TColumn* cxGrid1DBTableView1Column9;
    ui::TColumn* cxGrid1DBTableView1Column10;
    ui::TColumn* grdAtivo;
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Pesquisar1;
    ui::TMenuItem* N1;
    ui::TMenuItem* OK1;
    ui::TMenuItem* Cancela1;
    ui::TPopupMenu* PopupMenu2;
    ui::TMenuItem* Localizar1;
    std::unique_ptr<db::TQuery> Query;
    std::unique_ptr<db::TDataSource> DataSource1;

    // Shows the dialog; OK gives a new list (owned by the caller) of the chosen values, cancel gives none.
    std::unique_ptr<rtl::TStringList> Open();
    // Condition text that follows the column expression of the search.
    std::string Predicado(const std::string& operador, const std::string& valor);

    void B_OKClick(ui::TObject* Sender);
    void B_CancelaClick(ui::TObject* Sender);
    void OK1Click(ui::TObject* Sender);
    void Cancela1Click(ui::TObject* Sender);
    void Pesquisar1Click(ui::TObject* Sender);
    void Localizar1Click(ui::TObject* Sender);
    void Word_SearchChange(ui::TObject* Sender);
    void Word_SearchKeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void B_LocalizaClick(ui::TObject* Sender);
    void chkAtivosClick(ui::TObject* Sender);
    void chkInativosClick(ui::TObject* Sender);
    void cxGrid1DBTableView1DblClick(ui::TObject* Sender);
    void b_SelecionarTodosClick(ui::TObject* Sender);
    void b_DesmarcarTodosClick(ui::TObject* Sender);
    void b_InverterSelecaoClick(ui::TObject* Sender);
    // Colours of one cell before it is drawn: `row` 0-based, `selecionada` for the focused row.
    void cxGrid1DBTableView1CustomDrawCell(int row, bool selecionada, ui::TColor& fonte, ui::TColor& fundo);
    void FormCreate(ui::TObject* Sender);
    void FormShow(ui::TObject* Sender);
    void FormCloseQuery(ui::TObject* Sender, bool& CanClose);
    void DBGrid1DblClick(ui::TObject* Sender);
    void DBGrid3D1DblClick(ui::TObject* Sender);
    void B_SairClick(ui::TObject* Sender);
    void B_SairClick2(ui::TObject* Sender);

    // A click on a column title sorts the rows by it, a second click on the same title reverses the order;
    // the ticks stay with their rows.
    void cxGrid1TitleClick(ui::TColumn* Column);

    // The view column with that index (0 to 10).
    ui::TColumn* VistaColuna(int index) const;

private:
    void LimpaParametros();
    void MontaSql(bool abre = true);
    void MarcaTodos(int modo); // 1 tick, 0 untick, -1 invert
    void AlternaSelecao();
    void AjustaLarguras(bool automatica);
    void AplicaOrdemGrade(std::vector<std::string>& linhas) const;
    bool FSituacao = false;
    std::string FOrdem; // field the rows are sorted by, empty for the statement's own order
    bool FOrdemDescendente = false;
    bool FAjustando = false;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
