#pragma once
// TCF_RExpedicaoLinhas: template of the product-line picker: the line list and the two tool-bar buttons.
#include <memory>

#include "forms/C_Form5.h"
#include "platform/db/DBTables.h"
#include "platform/ui/DBGrids.h"

class TCF_RExpedicaoLinhas : public TF_Single_Form5 {
public:
    explicit TCF_RExpedicaoLinhas(ui::TComponent* AOwner);
    ~TCF_RExpedicaoLinhas() override;
    void BeforeDestruction() override;
    std::string ClassName() const override { return "TCF_RExpedicaoLinhas"; }

    ui::TSpeedButton* SpeedButton1;
    ui::TSpeedButton* SpeedButton2;
    ui::TPanel* Panel2;
    ui::TDBGrid* DBGrid1;
    std::unique_ptr<db::TQuery> Q_Linhas;
    std::unique_ptr<db::TDataSource> DS_Linhas;
};
