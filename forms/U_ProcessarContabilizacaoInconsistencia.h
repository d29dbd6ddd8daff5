// List of the accounting inconsistencies recorded after an online accounting failed.
#pragma once

#include "forms/C_Form5.h"
#include "platform/db/DBTables.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBGrids.h"

#include <memory>
#include <string>

// Owns its query and data source through the private unique_ptr members; the public pointers of
// the same types only alias them.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(ui::TComponent* AOwner);
    ~TF_ProcessarContabilizacaoInconsistencia() override;
    std::string ClassName() const override { return "TF_ProcessarContabilizacaoInconsistencia"; }

    ui::TToolButton* ToolButton1;
    ui::TSpeedButton* B_Imprime;
    db::TQuery* Q_Inconsistencia;
    db::TDataSource* DS_Inconsistencia;
    ui::TcxGrid* cxGrid1;

    // Both texts stay empty until FormCreate fills them, and B_ImprimeClick passes them to the
    // report header.
    std::string sEmpresaContabil;
    std::string sPeriodoContabil;

    void FormCreate(ui::TObject* Sender) override;
    void B_ImprimeClick(ui::TObject* Sender);

private:
    // Keep the query declared before the source: members are destroyed in reverse order, so the
    // source goes first.
    std::unique_ptr<db::TQuery> FQuery;
    std::unique_ptr<db::TDataSource> FSource;
};

extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;
