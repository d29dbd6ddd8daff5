#pragma once
// TF_RExpedicaoLinhas: ticks product lines and writes their codes, comma-separated, into the report form's
// line field.
#include "reports/C_RExpedicaoLinhas.h"

class TF_RExpedicaoLinhas : public TCF_RExpedicaoLinhas {
public:
    // The owner is the report form whose line field receives the codes.
    explicit TF_RExpedicaoLinhas(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TF_RExpedicaoLinhas"; }

    void FormShow(ui::TObject* Sender) override;
    void SpeedButton1Click(ui::TObject* Sender);
    void SpeedButton2Click(ui::TObject* Sender);
};

extern TF_RExpedicaoLinhas* F_RExpedicaoLinhas;
