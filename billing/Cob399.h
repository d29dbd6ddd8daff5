// Rules of bank 399: registered and unregistered collection.
#pragma once

#include "billing/CobBanco.h"

namespace billing {

class TBanco399 : public rtl::TObject {
public:
    static constexpr const char* NomeClasse = "TBanco399";
    std::string ClassName() const override { return NomeClasse; }
    static std::string GetNomeBanco();
    static std::string CalcularDigitoNossoNumero(const TTitulo& ATitulo);
    static std::string GetCampoLivreCodigoBarra(const TTitulo& ATitulo);
    static void FormatarBoleto(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                               std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco);
    // Julian date of the unregistered free field: day of the year (three digits) and the year's last digit (DDDY).
    static int DataJuliano(TDateTime DT);
};

void RegistrarCob399();

} // namespace billing
