/*
 * Builds a form whose grid shows the product lines through a chain of query, data source and grid;
 * the constructor wires the chain but does not open the query. The query and the source are held
 * by unique pointers, while the visual controls are created with the form as owner. Teardown
 * starts at the grid end: BeforeDestruction detaches the grid, and the destructor handles a grid
 * that is still attached before parting the source from the query.
 */
#include "reports/C_RExpedicaoLinhas.h"

#include "forms/C_Global_Form5.h"

using namespace ui;

TCF_RExpedicaoLinhas::TCF_RExpedicaoLinhas(TComponent* AOwner) : TF_Single_Form5(AOwner) {
    SetName("CF_RExpedicaoLinhas");
    SetCaption("Linhas de Produtos");
    SetWidth(323);
    SetHeight(324);
    SetClientSize(315, 290);
    SetPosition(poScreenCenter);

    Q_Linhas = std::make_unique<db::TQuery>();
    Q_Linhas->Name = "Q_Linhas";
    Q_Linhas->SetDatabaseName("Data_Base");
    Q_Linhas->SetSQLText(
        "SELECT L.CODIGO_LINHA\n, L.DESCRICAO\n, L.SIGLA\nFROM TORVA_VEN.LINHA L\nORDER BY L.DESCRICAO");
    DS_Linhas = std::make_unique<db::TDataSource>();
    DS_Linhas->Name = "DS_Linhas";
    DS_Linhas->SetDataSet(Q_Linhas.get());

    SpeedButton1 = NewToolButton(this, ToolBar1, "SpeedButton1", "Selecionar &Tudo", "");
    SpeedButton1->SetWidth(120);
    SpeedButton1->SetHeight(50);
    SpeedButton2 = NewToolButton(this, ToolBar1, "SpeedButton2", "&Ok", "");
    SpeedButton2->SetWidth(70);
    SpeedButton2->SetHeight(50);

    Panel2 = new TPanel(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetAlign(alClient);
    Panel2->SetBevelOuter(bvNone);
    Panel2->SetCaption("");
    DBGrid1 = new TDBGrid(this);
    DBGrid1->SetName("DBGrid1");
    DBGrid1->SetParent(Panel2);
    DBGrid1->SetAlign(alClient);
    DBGrid1->SetReadOnly(true); // the list is never edited
    DBGrid1->SetOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                        dgConfirmDelete | dgCancelOnExit | dgMultiSelect);
    DBGrid1->AddColumn("CODIGO_LINHA", "Código", 40, taRightJustify);
    DBGrid1->AddColumn("DESCRICAO", "Descrição", 200);
    DBGrid1->AddColumn("SIGLA", "Sigla", 40);
    DBGrid1->SetDataSource(DS_Linhas.get());
}

// The grid lets go of the list before the owned controls are freed.
void TCF_RExpedicaoLinhas::BeforeDestruction() {
    if (!Destroying() && DBGrid1) {
        DBGrid1->SetDataSource(nullptr);
        // The null pointer tells the destructor that the grid is already dealt with, so it does
        // not touch the control again.
        DBGrid1 = nullptr;
    }
    TF_Single_Form5::BeforeDestruction();
}

TCF_RExpedicaoLinhas::~TCF_RExpedicaoLinhas() {
    if (DBGrid1) DBGrid1->SetDataSource(nullptr);
    // The source lets go of the query while both still exist; members are then freed in reverse
    // order of declaration, DS_Linhas before Q_Linhas.
    if (DS_Linhas) DS_Linhas->SetDataSet(nullptr);
}
