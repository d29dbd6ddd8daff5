// The error dialog: every exception that escapes a form event ends here once the host has synchronised.
// The database turns the technical message into the user's text; an online-accounting failure lists the
// accounting inconsistencies instead.
#pragma once

#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <exception>
#include <string>

class TF_Erro : public ui::TForm {
public:
    explicit TF_Erro(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TF_Erro"; }

    ui::TImage* Image1;
    ui::TSpeedButton* SpeedButton1;
    ui::TImage* Image2;
    ui::TMemo* Memo1;
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Copiarinformaestcnicas1;
    ui::TMenuItem* Fechar1;

    // The application's exception handler. Never lets an exception escape: when the database cannot give
    // the user's text, the technical message is shown instead.
    void Translate(ui::TObject* Sender, const std::exception& E);

    void SpeedButton1Click(ui::TObject* Sender);
    void Copiarinformaestcnicas1Click(ui::TObject* Sender);

    const std::string& MensagemTecnica() const { return sMensagemTecnica; }

private:
    // Returns false (with the reason) when a step of the flow failed.
    bool ProcessaInconsistencias(std::string& falha);
    void Exibe(const std::string& textoUsuario);

    std::string sMensagemTecnica;
};

extern TF_Erro* F_Erro;
