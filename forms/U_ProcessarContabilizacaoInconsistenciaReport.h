#pragma once
// Printed list of the accounting inconsistencies (the "Relatorio" report of the inconsistency form).

#include "platform/report/Report.h"

#include <memory>
#include <string>

namespace db {
class TDataSet;
}

namespace forms {

// The layout over the inconsistency query (columns CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO,
// DESCRICAO_ERRO). BeforePrint copies Empresa and Periodo into the header labels.
class TInconsistenciaReport {
public:
    explicit TInconsistenciaReport(db::TDataSet* data);
    // Rows from any source (tests).
    explicit TInconsistenciaReport(report::IRowSource* rows);

    std::string Empresa = "-"; // sEmpresaContabil
    std::string Periodo = "-"; // sPeriodoContabil

    report::TppReport Relatorio;
    report::TDBPipeline Q_Relatorio{"Q_Relatorio"};
    report::TppLabel* pplbEmpresa = nullptr;
    report::TppLabel* pplbPeriodo = nullptr;

private:
    void build();
};

// Prints the report on the printer device; the print dialog comes first (cancelling it prints nothing).
void PrintInconsistencyReport(db::TDataSet& data, const std::string& empresa, const std::string& periodo);

} // namespace forms
