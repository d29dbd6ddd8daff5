/*
 * Asks for a format and a path, then hands the export to F_Print_Form5, which writes a report as
 * PDF or a dataset as Excel. FormCreate creates that print form and FormDestroy releases it, so
 * saving has to happen between the two. The caller supplies ppRelatorio for PDF and Q_Registro for
 * Excel, since both start null and nothing here assigns them.
 */
#include "forms/U_RelatorioExportar.h"

#include "forms/C_Print_Form5.h"
#include "platform/rtl/SysUtils.h"

using namespace ui;

TF_RelatorioExportar* F_RelatorioExportar = nullptr;

std::string CaminhoPdf(const std::string& caminho) {
    // The length test comes first because size() - 4 would wrap around on a shorter path.
    // "lista.PDF" is returned as it is, "lista" becomes "lista.pdf" and "lista.xlsx" becomes
    // "lista.xlsx.pdf".
    if (caminho.size() >= 4 && rtl::SameText(caminho.substr(caminho.size() - 4), ".pdf")) return caminho;
    return caminho + ".pdf";
}

TF_RelatorioExportar::TF_RelatorioExportar(TComponent* AOwner) : TF_Consult_Form5(AOwner) {
    SetName("F_RelatorioExportar");
    SetCaption("Exportar");
    SetClientSize(489, 168);

    B_Localiza->SetCaption("&Salvar");
    B_Localiza->SetHint("Salvar");
    b_detalhe->SetVisible(false);
    b_imprime->SetVisible(false);

    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetBounds(28, 78, 44, 13);
    Label1->SetCaption("Formato");
    cxComboFormaExportar = new TComboBox(this);
    cxComboFormaExportar->SetName("cxComboFormaExportar");
    cxComboFormaExportar->SetParent(this);
    cxComboFormaExportar->SetBounds(75, 74, 219, 21);
    cxComboFormaExportar->SetStyle(csDropDownList);
    // B_LocalizaClick compares the chosen text with these exact strings, so a renamed item must be
    // renamed there too.
    cxComboFormaExportar->SetItems({"Excel", "PDF"});

    Label11 = new TLabel(this);
    Label11->SetName("Label11");
    Label11->SetParent(this);
    Label11->SetBounds(28, 108, 44, 13);
    Label11->SetCaption("Caminho");
    caminho = new TEdit(this);
    caminho->SetName("caminho");
    caminho->SetParent(this);
    caminho->SetBounds(75, 104, 331, 21);
    caminho->SetText("");
    b_arquivo = new TSpeedButton(this);
    b_arquivo->SetName("b_arquivo");
    b_arquivo->SetParent(this);
    b_arquivo->SetBounds(408, 103, 23, 23);
    b_arquivo->SetCaption("...");
    b_arquivo->SetFlat(true);
    b_arquivo->OnClick = [this](TObject* s) { b_arquivoClick(s); };

    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetName("SaveDialog1");
    SaveDialog1->DefaultExt = "xlsx";
    SaveDialog1->Filter = "Excel|*.xlsx|PDF|*.pdf";
}

TF_RelatorioExportar::~TF_RelatorioExportar() {
    // Clears the global only when it points to this instance, so destroying a second dialog leaves
    // the first one reachable.
    if (F_RelatorioExportar == this) F_RelatorioExportar = nullptr;
}

void TF_RelatorioExportar::FormCreate(TObject* Sender) {
    TF_Consult_Form5::FormCreate(Sender);
    Application->CreateForm(F_Print_Form5);
}

void TF_RelatorioExportar::FormShow(TObject* Sender) {
    TF_Consult_Form5::FormShow(Sender);
    // Preselects Excel at each showing, discarding the format chosen before.
    cxComboFormaExportar->SetItemIndex(0);
}

void TF_RelatorioExportar::b_arquivoClick(TObject*) {
    // A cancelled dialog leaves the typed path as it was.
    if (SaveDialog1->Execute()) caminho->SetText(SaveDialog1->FileName);
}

void TF_RelatorioExportar::B_LocalizaClick(TObject* Sender) {
    TF_Consult_Form5::B_LocalizaClick(Sender);
    // Without a path nothing is exported: the user gets a message, and the focus returns to the
    // field.
    if (caminho->Text().empty()) {
        MessageDlg("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!", mtInformation, {mbOK});
        caminho->SetFocus();
        return;
    }
    // Just the PDF path goes through CaminhoPdf; the Excel path is passed on as typed.
    if (cxComboFormaExportar->Caption() == "PDF")
        F_Print_Form5->exportar_pdf(ppRelatorio, CaminhoPdf(caminho->Text()));
    else if (cxComboFormaExportar->Caption() == "Excel")
        F_Print_Form5->exportar_excel2(Q_Registro, caminho->Text());
}

void TF_RelatorioExportar::FormDestroy(TObject* Sender) {
    TF_Consult_Form5::FormDestroy(Sender);
    if (F_Print_Form5) {
        // The global is set to null before Release, so no code finds the form through it while it
        // is being released.
        TF_Print_Form5* f = F_Print_Form5;
        F_Print_Form5 = nullptr;
        f->Release();
    }
}
