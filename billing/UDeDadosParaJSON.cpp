/*
 * Builds and frees five lists that tell which JSON field and value kind belong to each billing
 * column or field. InicializarDeDadosParaJSON fills the global list pointers from the tables
 * below, and FinalizarDeDadosParaJSON frees them and allows a new build. Two lists are keyed by
 * dataset column, the other three by the JSON field itself, so a caller must know which kind of
 * name to pass to IndexOf. The lists own nothing; the release code deletes the mapping objects
 * first and the lists after them.
 */
#include "billing/UDeDadosParaJSON.h"

#include "platform/rtl/SysUtils.h"

namespace billing {

namespace {
// A plain int without locking, so mapping objects must not be created or destroyed on two threads
// at once. Copying is deleted in the class, so each object passes through the constructor that
// counts it.
int instancias = 0;
} // namespace

TDeDadosParaJSON::TDeDadosParaJSON(std::string ANomeColunaDataSet, std::string ANomeColunaAPI,
                                   TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(std::move(ANomeColunaDataSet)), FNomeColunaAPI(std::move(ANomeColunaAPI)),
      FTipoDoCampoJSON(ATipoDoCampoJSon) {
    ++instancias;
}

TDeDadosParaJSON::~TDeDadosParaJSON() {
    --instancias;
}

int TDeDadosParaJSON::Instancias() {
    return instancias;
}

// Keeps the pointer as given, accepts a string that is already in the list, and returns the new
// entry's index, 0 for the first.
int TListaDeDadosParaJSON::AddObject(std::string s, TDeDadosParaJSON* objeto) {
    itens_.emplace_back(std::move(s), objeto);
    return Count() - 1;
}

// Searches from the front, so a later entry with the same string can be reached by index alone.
// Test for -1 before calling Objects, whose at() throws on it.
int TListaDeDadosParaJSON::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i)
        if (rtl::SameText(itens_[i].first, s)) return i;
    return -1;
}

// These pointers are null before the build and again after the release; code that may run outside
// that span must test them and must not keep copies.
TListaDeDadosParaJSON* ListaCamposTitulo = nullptr;
TListaDeDadosParaJSON* ListaCamposTipoImpressao = nullptr;
TListaDeDadosParaJSON* ListaCamposCedente = nullptr;
TListaDeDadosParaJSON* ListaCamposConta = nullptr;
TListaDeDadosParaJSON* ListaCamposConvenio = nullptr;

namespace {

struct Coluna {
    const char* dataset;
    const char* api;
    TJSONTipoCampo tipo;
};

// Entries keyed by dataset column (the JSON field rides on the object).
TListaDeDadosParaJSON* CriarPorColuna(std::initializer_list<Coluna> colunas) {
    // The rows live only for this call, but the key and the object's names are std::string copies,
    // so the list does not depend on them.
    auto* lista = new TListaDeDadosParaJSON;
    for (const auto& c : colunas)
        lista->AddObject(c.dataset, new TDeDadosParaJSON(c.dataset, c.api, c.tipo));
    return lista;
}

struct Campo {
    const char* api;
    TJSONTipoCampo tipo;
};

// Entries keyed by JSON field; the object carries only the kind.
TListaDeDadosParaJSON* CriarPorCampo(std::initializer_list<Campo> campos) {
    // The field name is stored as the entry's string alone: read it with Strings(i), not with
    // NomeColunaAPI().
    auto* lista = new TListaDeDadosParaJSON;
    for (const auto& c : campos)
        lista->AddObject(c.api, new TDeDadosParaJSON("", "", c.tipo));
    return lista;
}

// Takes the pointer by reference so that the global itself becomes null, and a second call then
// does nothing. An object must sit in one entry only, or it would be deleted twice.
void Liberar(TListaDeDadosParaJSON*& lista) {
    if (!lista) return;
    // The objects go before the list, which holds their addresses; deleting the list alone would
    // leak them.
    for (int i = 0; i < lista->Count(); ++i) {
        try {
            delete lista->Objects(i);
        } catch (...) {
            // one broken entry does not keep the others alive
        }
    }
    auto* l = lista;
    lista = nullptr;
    delete l;
}

bool inicializado = false;

} // namespace

void InicializarDeDadosParaJSON() {
    if (inicializado) return;
    inicializado = true;
    // IndexOf("valor") ignores case and gives 22, the entry whose object holds TituloValor and
    // tpMoney. A row inserted higher up shifts the indexes below it, so look entries up by name.
    ListaCamposTitulo = CriarPorColuna({
        {"LOCAL_PAGAMENTO", "TituloLocalPagamento", tpString},
        {"CONTA_CORRENTE_DEFAULT", "CedenteContaNumero", tpString},
        {"DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV", tpString},
        {"ID_ESPECIE_COBRANCA", "CedenteConvenioNumero", tpString},
        {"CODIGO_BANCO", "CedenteContaCodigoBanco", tpString},
        {"CNPJ_CLIENTE", "SacadoCPFCNPJ", tpString},
        {"EMAIL_FINANCEIRO", "SacadoEmail", tpString},
        {"ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero", tpString},
        {"BAIRRO", "SacadoEnderecoBairro", tpString},
        {"CEP", "SacadoEnderecoCep", tpString},
        {"CIDADE", "SacadoEnderecoCidade", tpString},
        {"COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento", tpString},
        {"ENDERECO", "SacadoEnderecoLogradouro", tpString},
        {"SacadoEnderecoPais", "SacadoEnderecoPais", tpString},
        {"UF", "SacadoEnderecoUf", tpString},
        {"NOME_CLIENTE", "SacadoNome", tpString},
        {"SacadoTelefone", "SacadoTelefone", tpString},
        {"SacadoCelular", "SacadoCelular", tpString},
        {"DATA_EMISSAO", "TituloDataEmissao", tpString},
        {"DATA_VENCIMENTO", "TituloDataVencimento", tpString},
        {"NUMERO_TITULO_BANCO", "TituloNossoNumero", tpString},
        {"NUMERO_TITULO", "TituloNumeroDocumento", tpString},
        {"VALOR", "TituloValor", tpMoney},
        {"ACEITE_COBRANCA", "TituloAceite", tpString},
        {"TituloDocEspecie", "TituloDocEspecie", tpString},
        {"", "TituloCodDesconto", tpString},
        {"DATA_DESCONTO", "TituloDataDesconto", tpString},
        {"DESCONTO", "TituloValorDescontoTaxa", tpString},
        {"", "TituloCodDesconto2", tpString},
        {"", "TituloDataDesconto2", tpString},
        {"", "TituloValorDescontoTaxa2", tpString},
        {"", "TituloCodigoJuros", tpString},
        {"", "TituloDataJuros", tpString},
        {"", "TituloValorJuros", tpString},
        {"TituloCodigoMulta", "TituloCodigoMulta", tpString},
        {"TituloDataMulta", "TituloDataMulta", tpString},
        {"MULTA", "TituloValorMultaTaxa", tpString},
        {"CODIGO_PROTESTO", "titulocodprotesto", tpString},
        {"DIAS_PROTESTO", "TituloPrazoProtesto", tpString},
        {"", "TituloCodBaixaDevolucao", tpString},
        {"", "TituloPrazoBaixa", tpString},
        {"", "TituloSacadorAvalista", tpString},
        {"", "TituloSacadorAvalistaEndereco", tpString},
        {"", "TituloSacadorAvalistaCidade", tpString},
        {"", "TituloSacadorAvalistaCEP", tpString},
        {"", "TituloSacadorAvalistaUF", tpString},
        {"", "TituloInscricaoSacadorAvalista", tpString},
        {"", "TituloEmissaoBoleto", tpString},
        {"", "TituloCategoria", tpString},
        {"", "TituloPostagemBoleto", tpString},
        {"", "TituloCodEmissaoBloqueto", tpString},
        {"", "TituloOutrosAcrescimos", tpString},
        {"", "TituloInformacoesAdicionais", tpString},
        {"", "TituloInstrucoes", tpString},
        {"", "TituloParcela", tpString},
        {"", "TituloVariacaoCarteira", tpString},
        {"", "TituloCodigoReferencia", tpString},
        {"", "TituloTipoCobranca", tpString},
        {"hibrido", "hibrido", tpBoolean},
    });
    // Also keyed by column: IndexOf("TIPO_IMPRESSAO_PLUGBOLETO") gives 0, but "TipoImpressao"
    // gives -1.
    ListaCamposTipoImpressao = CriarPorColuna({{"TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger}});
    ListaCamposCedente = CriarPorCampo({
        {"CedenteRazaoSocial", tpString},
        {"CedenteNomeFantasia", tpString},
        {"CedenteCPFCNPJ", tpString},
        {"CedenteEnderecoLogradouro", tpString},
        {"CedenteEnderecoNumero", tpString},
        {"CedenteEnderecoComplemento", tpString},
        {"CedenteEnderecoBairro", tpString},
        {"CedenteEnderecoCEP", tpString},
        {"CedenteEnderecoCidadeIBGE", tpString},
        {"CedenteTelefone", tpString},
        {"CedenteEmail", tpString},
    });
    ListaCamposConta = CriarPorCampo({
        {"ContaCodigoBanco", tpString},
        {"ContaAgencia", tpString},
        {"ContaAgenciaDV", tpString},
        {"ContaNumero", tpString},
        {"ContaNumeroDV", tpString},
        {"ContaTipo", tpString},
        {"ContaCodigoBeneficiario", tpString},
        {"ContaCodigoEmpresa", tpString},
        {"ContaValidacaoAtiva", tpBoolean},
        {"ContaImpressaoAtualizada", tpBoolean},
    });
    // With this list the build has created 59 + 1 + 11 + 10 + 15 = 96 mapping objects, which
    // Instancias() counts until they are released.
    ListaCamposConvenio = CriarPorCampo({
        {"ConvenioNumero", tpString},
        {"ConvenioDescricao", tpString},
        {"ConvenioCarteira", tpString},
        {"ConvenioEspecie", tpString},
        {"ConvenioPadraoCNAB", tpString},
        {"ConvenioReiniciarDiariamente", tpBoolean},
        {"ConvenioNumeroRemessa", tpString},
        {"ConvenioUtilizaVan", tpBoolean},
        {"Conta", tpInteger},
        {"ConvenioDensidaDeRemessa", tpInteger},
        {"ConvenioApiId", tpString},
        {"ConvenioApiKey", tpString},
        {"ConvenioApiSecret", tpString},
        {"ConvenioEstacao", tpString},
        {"ConvenioNossoNumeroBanco", tpBoolean},
    });
}

void FinalizarDeDadosParaJSON() {
    if (!inicializado) return;
    Liberar(ListaCamposTitulo);
    Liberar(ListaCamposTipoImpressao);
    Liberar(ListaCamposCedente);
    Liberar(ListaCamposConta);
    Liberar(ListaCamposConvenio);
    // Without this reset a later InicializarDeDadosParaJSON would return at once and leave the
    // five pointers null.
    inicializado = false;
}

} // namespace billing
