/*
 * Lists product lines in a grid, read afresh at each show, and passes the selected codes to the
 * owner's TEdit named sEdit1, found by name at confirmation.
 */
#include "reports/U_RExpedicaoLinhas.h"

#include "platform/ui/StdCtrls.h"

using namespace ui;

TF_RExpedicaoLinhas* F_RExpedicaoLinhas = nullptr;

TF_RExpedicaoLinhas::TF_RExpedicaoLinhas(TComponent* AOwner) : TCF_RExpedicaoLinhas(AOwner) {
    SetName("F_RExpedicaoLinhas");
    SpeedButton1->OnClick = [this](TObject* s) { SpeedButton1Click(s); };
    SpeedButton2->OnClick = [this](TObject* s) { SpeedButton2Click(s); };
}

void TF_RExpedicaoLinhas::FormShow(TObject* Sender) {
    TF_Single_Form5::FormShow(Sender);
    Q_Linhas->Close();
    Q_Linhas->Open();
}

void TF_RExpedicaoLinhas::SpeedButton1Click(TObject*) {
    Q_Linhas->First();
    while (!Q_Linhas->Eof()) {
        DBGrid1->SetCurrentRowSelected(true);
        Q_Linhas->Next();
    }
}

void TF_RExpedicaoLinhas::SpeedButton2Click(TObject*) {
    std::string texto;
    // Two selected rows holding codes 10 and 30 give "10,30"; with none selected the text stays
    // empty and still replaces what the owner's field held.
    for (int recNo : DBGrid1->SelectedRows()) {
        Q_Linhas->SetRecNo(recNo);
        if (!texto.empty()) texto += ",";
        texto += Q_Linhas->FieldByName("CODIGO_LINHA")->AsString();
    }
    if (Owner())
        if (auto* campo = Owner()->Find<TEdit>("sEdit1")) campo->SetText(texto);
    Close();
}
