// Lists that tie the billing dataset's columns to the JSON fields of the outside boleto-registration service.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace billing {

enum TJSONTipoCampo { tpString, tpNumeric, tpInteger, tpBoolean, tpDate, tpDateTime, tpMoney };

class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(std::string ANomeColunaDataSet, std::string ANomeColunaAPI, TJSONTipoCampo ATipoDoCampoJSon);
    ~TDeDadosParaJSON();
    TDeDadosParaJSON(const TDeDadosParaJSON&) = delete;
    TDeDadosParaJSON& operator=(const TDeDadosParaJSON&) = delete;

    const std::string& NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void SetNomeColunaDataSet(std::string value) { FNomeColunaDataSet = std::move(value); }
    const std::string& NomeColunaAPI() const { return FNomeColunaAPI; }
    void SetNomeColunaAPI(std::string value) { FNomeColunaAPI = std::move(value); }
    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void SetTipoDoCampoJSON(TJSONTipoCampo value) { FTipoDoCampoJSON = value; }

    // Mapping objects alive now (each list entry holds one).
    static int Instancias();

private:
    std::string FNomeColunaDataSet;
    std::string FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

// A string list whose entries carry a mapping object each; the list does not own the objects.
class TListaDeDadosParaJSON {
public:
    int Count() const { return static_cast<int>(itens_.size()); }
    const std::string& Strings(int i) const { return itens_.at(i).first; }
    TDeDadosParaJSON* Objects(int i) const { return itens_.at(i).second; }
    int AddObject(std::string s, TDeDadosParaJSON* objeto);
    // First entry with this string (case-insensitive), -1 when absent.
    int IndexOf(std::string_view s) const;

private:
    std::vector<std::pair<std::string, TDeDadosParaJSON*>> itens_;
};

// Built by InicializarDeDadosParaJSON (at load), freed and cleared by FinalizarDeDadosParaJSON (at unload).
extern TListaDeDadosParaJSON* ListaCamposTitulo;
extern TListaDeDadosParaJSON* ListaCamposTipoImpressao;
extern TListaDeDadosParaJSON* ListaCamposCedente;
extern TListaDeDadosParaJSON* ListaCamposConta;
extern TListaDeDadosParaJSON* ListaCamposConvenio;

void InicializarDeDadosParaJSON(); // once; a repeated call keeps the lists it built
void FinalizarDeDadosParaJSON();

} // namespace billing
