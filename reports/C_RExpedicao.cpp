/*
 * Extends the base form's constructor with a two-column radio group that starts on its first
 * option, with the form itself as both owner and parent.
 */
#include "reports/C_RExpedicao.h"

TCF_RExpedicao::TCF_RExpedicao(ui::TComponent* AOwner) : TF_Print_Form5(AOwner) {
    SetName("CF_RExpedicao");
    rgTipoImpressao = new ui::TRadioGroup(this);
    rgTipoImpressao->SetName("rgTipoImpressao");
    rgTipoImpressao->SetParent(this);
    rgTipoImpressao->SetCaption("Tipo de Impressão");
    rgTipoImpressao->SetItems({"Analítico", "Sintético"});
    rgTipoImpressao->SetColumns(2);
    rgTipoImpressao->SetItemIndex(0);
    rgTipoImpressao->SetBounds(-400, -200, 185, 40);
    rgTipoImpressao->SetVisible(false);
}
