// TF_Consult_Form5: the buttons of a consultation window and the re-sort of a grid by a title click.
#pragma once

#include "forms/C_Form5.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"

class TF_Consult_Form5 : public TF_Single_Form5 {
public:
    explicit TF_Consult_Form5(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TF_Consult_Form5"; }

    ui::TToolButton* ToolButton1;
    ui::TSpeedButton* B_Localiza;
    ui::TSpeedButton* b_detalhe;
    ui::TSpeedButton* b_imprime;
    ui::TSpeedButton* b_grafico;
    ui::TPrintDialog* PrintDialog1;

    virtual void B_LocalizaClick(ui::TObject* Sender);
    // Re-sorts the grid's query by the column (bind it to a grid's OnTitleClick).
    virtual void CliqueTitulo(ui::TColumn* Column);
};

// The SQL rewrite of a title click: drops everything from the last ORDER BY marker on (or, without one,
// adds the WHERE marker), then appends the ORDER BY marker and the ORDER BY line for the field.
void ReplaceOrderBy(rtl::TStringList& sql, const std::string& fieldName);
