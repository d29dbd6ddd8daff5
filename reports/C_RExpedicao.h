#pragma once
// TCF_RExpedicao: the template of the shipping report form (print base form with the old type group).
#include "forms/C_Print_Form5.h"
#include "platform/ui/ExtCtrls.h"

class TCF_RExpedicao : public TF_Print_Form5 {
public:
    explicit TCF_RExpedicao(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TCF_RExpedicao"; }

    ui::TRadioGroup* rgTipoImpressao; // kept hidden, outside the client area; nothing reads it
};
