// TF_RelatorioExportar: the export dialog; the user picks a format (Excel or PDF) and a path.
#pragma once

#include "forms/C_Consult_Form5.h"
#include "platform/report/Report.h"
#include "platform/ui/StdCtrls.h"

namespace db {
class TDataSet;
}

class TF_RelatorioExportar : public TF_Consult_Form5 {
public:
    explicit TF_RelatorioExportar(ui::TComponent* AOwner);
    ~TF_RelatorioExportar() override;
    std::string ClassName() const override { return "TF_RelatorioExportar"; }

    db::TDataSet* Q_Registro = nullptr;
    report::TppReport* ppRelatorio = nullptr;
    int NumeroTotalColunas = 0; // kept for callers; neither export uses it

    ui::TLabel* Label1;
    ui::TComboBox* cxComboFormaExportar;
    ui::TLabel* Label11;
    ui::TEdit* caminho;
    ui::TSpeedButton* b_arquivo;
    ui::TSaveDialog* SaveDialog1;

    void FormCreate(ui::TObject* Sender) override;
    void FormDestroy(ui::TObject* Sender) override;
    void FormShow(ui::TObject* Sender) override;
    void B_LocalizaClick(ui::TObject* Sender) override;
    virtual void b_arquivoClick(ui::TObject* Sender);
};

extern TF_RelatorioExportar* F_RelatorioExportar;

// The PDF file for a typed path: ".pdf" is appended unless the path already ends in it (any case).
std::string CaminhoPdf(const std::string& caminho);
