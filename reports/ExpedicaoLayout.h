#pragma once
// The two printed layouts of the shipping report (analytic and synthetic), their band events and the run's
// settings. The layouts read the report form through `Cabecalho` and the company's logo through `Logotipo`.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "platform/report/Report.h"
#include "reports/ExpedicaoSQL.h"

namespace expedicao {

// What the header events read from the form when a page prints.
struct DadosCabecalho {
    EstadoRelatorio estado;                        // ticks, numbers and texts of the filter rows
    std::array<std::string, kNumFiltros> label;    // description labels (Label10, Label1, ...)
    std::array<std::string, kNumFiltros> texto;    // text of each row's first value control as the form shows it
    std::array<std::string, kNumFiltros> textoFim; // text of the end date of a range
    std::string empresa;                           // display name of the chosen company
    double codigoEmpresa = 0;
    std::string usuario; // database user
    std::string titulo;  // report name typed on the form
};

// Texts of the header's value labels, by component name, for the analytic or the synthetic header.
std::map<std::string, std::string> TextosCabecalho(const DadosCabecalho& d, bool analitico);

class TExpedicaoLayouts {
public:
    TExpedicaoLayouts();
    ~TExpedicaoLayouts();

    report::TReport ppAnalitico;
    report::TReport ppSintetico;
    report::TDBPipeline ppBDEPipeline1{"ppBDEPipeline1"}; // Q_Expedicao
    report::TDBPipeline ppBDEPipeline2{"ppBDEPipeline2"}; // Q_ResumoAbate

    std::function<DadosCabecalho()> Cabecalho;
    // The chosen company's logo; a null image leaves the picture empty. Errors are swallowed by the caller.
    std::function<QImage(double codigoEmpresa)> Logotipo;
    // Called when a generation starts, before any row is read (the form re-opens a forward-only statement
    // that an earlier generation has read through).
    std::function<void()> AntesDeGerar;
    // Called when the slaughter-lot summary is reached, before its rows are read: the form opens the summary's
    // statement then, so the first pages do not wait for it.
    std::function<void()> AntesDoResumo;

    // Settings a run makes before it prints; memo is the manifest's order observations (when shown).
    void Aplica(const AjustesLayout& a, const std::string& memoObservacao);

    // Component of either layout by name.
    report::TppComponent* Componente(const std::string& nome) const;
    template <class T> T* Busca(const std::string& nome) const { return dynamic_cast<T*>(Componente(nome)); }

    // Band events.
    void ppAnaliticoBeforePrint(rtl::TObject* Sender);
    void ppSinteticoBeforePrint(rtl::TObject* Sender);
    void ppHeaderBand1BeforePrint(rtl::TObject* Sender);
    void ppHeaderBand2BeforePrint(rtl::TObject* Sender);
    void ppGroupHeaderBand1BeforePrint(rtl::TObject* Sender);

private:
    void ConstroiAnalitico();
    void ConstroiSintetico();
    void CarregaLogo(report::TppImage& img, const DadosCabecalho& d);
    void PreencheFiltros(report::TReport& r, bool analitico, const DadosCabecalho& d);
    DadosCabecalho Dados() const;
    // The form's state read once per generation (the form does not change while a report is generated), and
    // the header's value labels with their texts, worked out at the generation's first page (per layout).
    DadosCabecalho dados_;
    std::vector<std::pair<report::TppLabel*, std::string>> filtros_[2];
    report::TppLabel* ppLabel24_ = nullptr;
    report::TppDBMemo* ppDBMemo1_ = nullptr;
};

} // namespace expedicao
