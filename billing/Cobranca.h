// Bank billing: the title model, the field and check-digit helpers and the dispatch to the bank rule classes.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace billing {

using rtl::TDateTime;

// ---------------------------------------------------------------------------------------------------------------
// Enumerations (ordinals count from 0 in declaration order; the name tables hold the streamed identifiers)

enum TTipoInscricao { tiPessoaFisica, tiPessoaJuridica, tiOutro };

enum TEspecieDocumento {
    edAluguel,
    edApoliceSeguro,
    edCheque,
    edContrato,
    edContribuicaoConfederativa,
    edCosseguros,
    edDividaAtivaEstado,
    edDividaAtivaMunicipio,
    edDividaAtivaUniao,
    edDuplicataMercantil,
    edDuplicataMercantialIndicacao,
    edDuplicataRural,
    edDuplicataServico,
    edDuplicataServicoIndicacao,
    edFatura,
    edLetraCambio,
    edMensalidadeEscolar,
    edNotaCreditoComercial,
    edNotaCreditoExportacao,
    edNotaCreditoIndustrial,
    edNotaCreditoRural,
    edNotaDebito,
    edNotaPromissoria,
    edNotaPromissoriaRural,
    edNotaSeguro,
    edOutros,
    edParcelaConsorcio,
    edRecibo,
    edTriplicataMercantil,
    edTriplicataServico,
    edWarrant
};

enum TAceiteDocumento { adSim, adNao };
enum TImprimeComprovanteEntrega { aSim, aNao };
enum TImprimeFichaRegistro { tSim, tNao };
enum TEmissaoBoleto { ebBancoEmite, ebClienteEmite, ebBancoReemite, ebBancoNaoReemite };

enum TTipoOcorrencia {
    // remittance commands
    toRemessaRegistrar,
    toRemessaBaixar,
    toRemessaDebitarEmConta,
    toRemessaConcederAbatimento,
    toRemessaCancelarAbatimento,
    toRemessaConcederDesconto,
    toRemessaCancelarDesconto,
    toRemessaAlterarVencimento,
    toRemessaProtestar,
    toRemessaCancelarInstrucaoProtesto,
    toRemessaDispensarJuros,
    toRemessaAlterarNomeEnderecoSacado,
    toRemessaAlterarNumeroControle,
    toRemessaOutrasOcorrencias,
    // return events
    toRetornoRegistroConfirmado,
    toRetornoRegistroRecusado,
    toRetornoComandoRecusado,
    toRetornoLiquidado,
    toRetornoLiquidadoEmCartorio,
    toRetornoLiquidadoParcialmente,
    toRetornoLiquidadoSaldoRestante,
    toRetornoLiquidadoSemRegistro,
    toRetornoLiquidadoPorConta,
    toRetornoBaixaSolicitada,
    toRetornoBaixado,
    toRetornoBaixadoPorDevolucao,
    toRetornoBaixadoFrancoPagamento,
    toRetornoBaixaPorProtesto,
    toRetornoRecebimentoInstrucaoBaixar,
    toRetornoBaixaOuLiquidacaoEstornada,
    toRetornoTituloEmSer,
    toRetornoRecebimentoInstrucaoConcederAbatimento,
    toRetornoAbatimentoConcedido,
    toRetornoRecebimentoInstrucaoCancelarAbatimento,
    toRetornoAbatimentoCancelado,
    toRetornoRecebimentoInstrucaoConcederDesconto,
    toRetornoDescontoConcedido,
    toRetornoRecebimentoInstrucaoCancelarDesconto,
    toRetornoDescontoCancelado,
    toRetornoRecebimentoInstrucaoAlterarDados,
    toRetornoDadosAlterados,
    toRetornoRecebimentoInstrucaoAlterarVencimento,
    toRetornoVencimentoAlterado,
    toRetornoAlteracaoDadosNovaEntrada,
    toRetornoAlteracaoDadosBaixa,
    toRetornoRecebimentoInstrucaoProtestar,
    toRetornoProtestado,
    toRetornoRecebimentoInstrucaoSustarProtesto,
    toRetornoProtestoSustado,
    toRetornoInstrucaoProtestoRejeitadaSustadaOuPendente,
    toRetornoDebitoEmConta,
    toRetornoRecebimentoInstrucaoAlterarNomeSacado,
    toRetornoNomeSacadoAlterado,
    toRetornoRecebimentoInstrucaoAlterarEnderecoSacado,
    toRetornoEnderecoSacadoAlterado,
    toRetornoEncaminhadoACartorio,
    toRetornoRetiradoDeCartorio,
    toRetornoRecebimentoInstrucaoDispensarJuros,
    toRetornoJurosDispensados,
    toRetornoManutencaoTituloVencido,
    toRetornoRecebimentoInstrucaoAlterarTipoCobranca,
    toRetornoTipoCobrancaAlterado,
    toRetornoDespesasProtesto,
    toRetornoDespesasSustacaoProtesto,
    toRetornoDebitoCustasAntecipadas,
    toRetornoCustasCartorioDistribuidor,
    toRetornoCustasEdital,
    toRetornoProtestoOuSustacaoEstornado,
    toRetornoDebitoTarifas,
    toRetornoAcertoDepositaria,
    toRetornoOutrasOcorrencias
};

enum TLayoutArquivo { laCNAB240, laCNAB400, laOutro };
enum TTipoMovimento { tmRemessa, tmRetorno, tmRemessaTeste, tmRetornoTeste, tmOutro };

// Name tables, indexed by ordinal.
extern const std::array<std::string_view, 3> TTipoInscricaoNames;
extern const std::array<std::string_view, 31> TEspecieDocumentoNames;
extern const std::array<std::string_view, 2> TAceiteDocumentoNames;
extern const std::array<std::string_view, 2> TImprimeComprovanteEntregaNames;
extern const std::array<std::string_view, 2> TImprimeFichaRegistroNames;
extern const std::array<std::string_view, 4> TEmissaoBoletoNames;
extern const std::array<std::string_view, 71> TTipoOcorrenciaNames;
extern const std::array<std::string_view, 3> TLayoutArquivoNames;
extern const std::array<std::string_view, 5> TTipoMovimentoNames;

template <class E, size_t N> std::string_view EnumName(const std::array<std::string_view, N>& names, E value) {
    auto i = static_cast<size_t>(value);
    return i < N ? names[i] : std::string_view{};
}

// Ordinal of a name (case-insensitive, as the streaming system reads identifiers), or nothing.
template <size_t N>
std::optional<int> EnumOrdinal(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (rtl::SameText(names[i], name)) return static_cast<int>(i);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------------
// Currency: signed 64-bit count of ten-thousandths.

class Currency {
public:
    constexpr Currency() = default;
    Currency(double value); // rounded to the nearest ten-thousandth
    static constexpr Currency FromUnits(int64_t units) {
        Currency c;
        c.units_ = units;
        return c;
    }
    constexpr int64_t Units() const { return units_; }
    double AsDouble() const { return static_cast<double>(units_) / 10000.0; }
    // Whole cents, a fraction of a cent rounded half away from zero.
    int64_t Cents() const;
    constexpr auto operator<=>(const Currency&) const = default;
    constexpr Currency operator+(Currency o) const { return FromUnits(units_ + o.units_); }
    constexpr Currency operator-(Currency o) const { return FromUnits(units_ - o.units_); }

private:
    int64_t units_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Field and check-digit helpers

// Value of a digit character; anything else raises the conversion error, naming the number field it came from.
int ValorDigito(char c);
std::string DigitoMod10(std::string_view digits);
std::string DigitoMod11(std::string_view digits, int base = 9, bool resto = false);
std::string DigitoMod11Base9(std::string_view digits);
std::string DigitoMod11ZeroUm(std::string_view digits, int base = 9, bool resto = false);
std::string DigitoPesos1973(std::string_view digits);
int DigitoAsbaceMod10(std::string_view digits);
int DigitoAsbaceMod11(std::string_view digits, int& primeiroDigito);
std::string DuploDigitoAsbace(std::string_view digits);

// Cleans (upper case, trimmed, accents folded), then aligns, cuts and pads to exactly `largura` characters.
std::string AjustarCampo(std::string_view texto, int largura, bool esquerda = false, char preenchimento = '0');

// A number field of the bar code or of a slip: like AjustarCampo aligned right with zeros, but a value whose cut
// would drop anything but leading zeros is refused, so a nosso número never changes silently.
std::string AjustarNumero(std::string_view texto, int largura, std::string_view campo);
// The refusal of a number that does not fit its field: "O campo X ("valor") não cabe em N posições".
rtl::Exception CampoNaoCabe(std::string_view campo, std::string_view valor, int largura);

// Edit-mask formatting ("!000\.000\.000\-00;0; ", "00000-000;0; ").
std::string AplicarMascara(std::string_view mascara, std::string_view valor);

std::string SemZerosEsquerda(std::string_view texto);
std::string FatorVencimentoBoleto(TDateTime data);

// ---------------------------------------------------------------------------------------------------------------
// Model

class TEndereco {
public:
    TEndereco() = default;
    TEndereco(const TEndereco&) = delete;
    TEndereco& operator=(const TEndereco&) = delete;

    std::string Rua;
    std::string Numero;
    std::string Complemento;
    std::string Bairro;
    std::string Cidade;
    const std::string& Estado() const { return FEstado; }
    void SetEstado(std::string_view value); // at most 2 characters are kept
    const std::string& CEP() const { return FCEP; }
    void SetCEP(std::string_view value); // at most 8 characters are kept
    std::string EMail;

    void Assign(const TEndereco& source);

private:
    std::string FEstado;
    std::string FCEP;
};

class TBanco {
public:
    TBanco() = default;
    TBanco(const TBanco&) = delete;
    TBanco& operator=(const TBanco&) = delete;

    const std::string& Codigo() const { return FCodigo; }
    // Made three wide with zeros; "000" (and an empty value) leaves the code empty.
    void SetCodigo(std::string_view value);
    std::string Digito() const;
    std::string Nome() const; // asked of the bank's rule class

    void Assign(const TBanco& source);

private:
    std::string FCodigo;
};

class TContaBancaria {
public:
    TContaBancaria() = default;
    TContaBancaria(const TContaBancaria&) = delete;
    TContaBancaria& operator=(const TContaBancaria&) = delete;

    TBanco Banco;
    std::string CodigoAgencia;
    std::string DigitoAgencia;
    std::string PostoAgencia;
    std::string NumeroConta;
    std::string DigitoConta;
    std::string BancoCorrespondente;
    std::string CodigoAgenciaCorrespondente;
    std::string DigitoAgenciaCorrespondente;
    std::string NumeroContaCorrespondente;
    std::string DigitoContaCorrespondente;
    std::string CIP;
    std::string NomeCliente;
    std::string TipoConta;
    std::string UsoBanco;
    std::string TipoContrato;
    std::string NumeroContrato;
    std::string DigitoContrato;
    int32_t ImprimirDigitoBoleto = 0;
    int32_t NossoNumeroRegraPadrao = 0;
    std::string BoletoResponsabilidade;

    void Assign(const TContaBancaria& source);
};

class TPessoa {
public:
    TPessoa() = default;
    TPessoa(const TPessoa&) = delete;
    TPessoa& operator=(const TPessoa&) = delete;

    TTipoInscricao TipoInscricao = tiPessoaFisica;
    std::string NumeroCPFCGC;
    std::string Nome;
    std::string EnderecoCedente;
    std::string RazaoSocial;
    TEndereco Endereco;
    TContaBancaria ContaBancaria;

    void Assign(const TPessoa& source);
};

class TCedente : public TPessoa {
public:
    std::string CodigoConvenio;
    std::string IdentificacaoEmpresa;
    std::string CodigoEmpresaBanco;
    std::string CodigoCedente;
    std::string DigitoCodigoCedente;
    std::string LinhaDigitavelRecibPagador;
    bool Cedente7posicoes = false;

    void Assign(const TCedente& source);
};

// One-bit-per-pixel picture (true is black), enough for the slip's bar code.
class TMonoBitmap {
public:
    TMonoBitmap(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Pixel(int x, int y) const;
    void SetPixel(int x, int y, bool black);
    void VerticalLine(int x, bool black); // the whole height
    // Text written on the canvas (the picture of an invalid code carries "Erro").
    std::string Texto;
    // Portable bitmap (P1), for looking at it.
    std::string ToPBM() const;

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

class TCobCodBar {
public:
    std::string Codigo;
    std::string LinhaDigitavel() const;
    // The check digit (fifth position) that the other 43 digits of a 44-digit code call for: modulo 11 with weights
    // 2 to 9, where 0, 10 and 11 give 1.
    char DigitoVerificador() const;
    // New picture on every read; the reader owns it.
    std::unique_ptr<TMonoBitmap> Imagem() const;
    // Interleaved 2 of 5 elements ("0" narrow, "1" wide, bar first), or "Erro" for a code that is not digits.
    std::string CodificarI25() const;
};

inline const char* const kLocalPagamentoPadrao = "PAGÁVEL EM QUALQUER BANCO ATÉ O VENCIMENTO";

class TTitulo : public rtl::TObject {
public:
    explicit TTitulo(rtl::TObject* AOwner = nullptr);
    TTitulo(const TTitulo&) = delete;
    TTitulo& operator=(const TTitulo&) = delete;
    std::string ClassName() const override { return "TTitulo"; }

    rtl::TObject* Owner() const { return FOwner; }
    std::string Name;
    int64_t Tag = 0;

    TTipoOcorrencia TipoOcorrencia = toRemessaRegistrar;
    std::string OcorrenciaOriginal;
    std::string MotivoRejeicaoComando;
    std::string LocalPagamento = kLocalPagamentoPadrao;
    TCedente Cedente;
    TPessoa Sacado;
    TPessoa SacadoAvalista;
    std::string SeuNumero;
    std::string NossoNumero;
    std::string NumeroDocumento;
    std::string Carteira;
    TAceiteDocumento AceiteDocumento = adNao;
    TImprimeComprovanteEntrega ImprimeComprovanteEntrega = aNao;
    TImprimeFichaRegistro ImprimeFichaRegistro = tNao;
    TEspecieDocumento EspecieDocumento = edRecibo;
    TDateTime DataProcessamento = 0;
    TDateTime DataDocumento = 0;
    TDateTime DataVencimento = 0;
    TDateTime DataOcorrencia = 0;
    TDateTime DataCredito = 0;
    TDateTime DataAbatimento = 0;
    TDateTime DataDesconto = 0;
    TDateTime DataMoraJuros = 0;
    TDateTime DataProtesto = 0;
    TDateTime DataBaixa = 0;
    Currency ValorDocumento;
    Currency ValorDespesaCobranca;
    Currency ValorAbatimento;
    Currency ValorDesconto;
    Currency ValorMoraJuros;
    Currency ValorIOF;
    Currency ValorOutrasDespesas;
    Currency ValorOutrosCreditos;
    const rtl::TStringList& Instrucoes() const { return FInstrucoes; }
    rtl::TStringList& Instrucoes() { return FInstrucoes; }
    void SetInstrucoes(const rtl::TStringList& value); // copies the lines
    TEmissaoBoleto EmissaoBoleto = ebClienteEmite;
    Currency DescontoAbatimento;
    Currency ValorCobrado;
    std::string Parcela;
    int32_t TipoIdentificadorBoleto = 4;
    int32_t CobrancaRegistrada = 1;
    std::string DataJuliana;
    std::string ChaveASBACE;
    int32_t GeraObsevacaoPadraoVariaveis = 0;

    // Worked out anew on every read.
    std::string CalcularDigitoNossoNumero() const;
    std::string DigitoNossoNumero() const { return CalcularDigitoNossoNumero(); }
    // A new bar-code object on every read (the reader owns it); also rewrites ChaveASBACE.
    std::unique_ptr<TCobCodBar> CodigoBarra();

    // Sum of three decimal texts, written back with the process's format settings.
    std::string ModuloHsbc(const std::string& Valor1, const std::string& Valor2, const std::string& Valor3) const;

    void Assign(const TTitulo& source);

private:
    rtl::TObject* FOwner;
    rtl::TStringList FInstrucoes;
};

// ---------------------------------------------------------------------------------------------------------------
// Bank rule classes: "TBanco" + three-digit code in the class registry, operations published by name.

class TCobranca; // collection component (remittance and return files)

namespace ops {
inline constexpr const char* GetNomeBanco = "GetNomeBanco";
inline constexpr const char* CalcularDigitoNossoNumero = "CalcularDigitoNossoNumero";
inline constexpr const char* GetCampoLivreCodigoBarra = "GetCampoLivreCodigoBarra";
inline constexpr const char* FormatarBoleto = "FormatarBoleto";
inline constexpr const char* GerarRemessa = "GerarRemessa";
inline constexpr const char* LerRetorno = "LerRetorno";
inline constexpr const char* DataJuliano = "DataJuliano";
} // namespace ops

// Signatures of the published operations, as stored in the registry.
using TGetNomeBanco = std::string (*)();
using TCalcularDigitoNossoNumero = std::string (*)(const TTitulo& ATitulo);
using TGetCampoLivreCodigoBarra = std::string (*)(const TTitulo& ATitulo);
using TFormatarBoleto = void (*)(const TTitulo& ATitulo, std::string& AAgenciaCodigoCedente, std::string& ANossoNumero,
                                 std::string& ACarteira, std::string& AEspecieDocumento, std::string& AUsoBanco);
using TGerarRemessa = bool (*)(TCobranca& ACobranca, rtl::TStringList& Remessa);
using TLerRetorno = bool (*)(TCobranca& ACobranca, rtl::TStringList& Retorno);
using TDataJuliano = int (*)(TDateTime DT);

// "TBanco" + the code made three wide with zeros.
std::string NomeClasseBanco(std::string_view codigo);

// The code made three wide with zeros (a code of three digits as it is, without the cleaning).
std::string CodigoBanco3(std::string_view codigo);

// Finds the bank's class and its operation and calls it. Bank classes keep no state: their operations run without
// an instance. What a lookup found is remembered per thread (for operation and code) for as long as the class
// registry stays the same, so a batch of titles does not look the bank up by name for every field.
// Raises `faltaClasse` / `faltaOperacao` (formats with one %s: `codigoMensagem`, or the padded code) when missing.
template <class Fn, class... Args>
auto DespacharBanco(std::string_view codigo, const char* operacao, const char* faltaClasse, const char* faltaOperacao,
                    std::string_view codigoMensagem, Args&&... args) {
    const std::string codigo3 = CodigoBanco3(codigo);
    const bool numerico = codigo3.size() == 3 && codigo3[0] >= '0' && codigo3[0] <= '9' && codigo3[1] >= '0' &&
                          codigo3[1] <= '9' && codigo3[2] >= '0' && codigo3[2] <= '9';
    // a plain table per thread, one place per key (a key that shares its place takes it over): nothing to destroy
    static_assert(std::is_trivially_destructible_v<Fn>);
    struct Entrada {
        uint64_t chave = 0, geracao = 0;
        Fn fn{};
    };
    thread_local Entrada lembradas[256];
    static_assert(std::is_trivially_destructible_v<decltype(lembradas)>);
    const uint64_t geracao = rtl::RegistryGeneration();
    uint64_t chave = 0;
    Entrada* lugar = nullptr;
    if (numerico) {
        chave = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(operacao)) << 10) |
                static_cast<uint64_t>((codigo3[0] - '0') * 100 + (codigo3[1] - '0') * 10 + (codigo3[2] - '0'));
        lugar = &lembradas[(chave ^ (chave >> 10) ^ (chave >> 18)) % 256];
        if (lugar->chave == chave && lugar->geracao == geracao && lugar->fn)
            return (lugar->fn)(std::forward<Args>(args)...);
    }
    const std::string mensagem = codigoMensagem.empty() ? codigo3 : std::string(codigoMensagem);
    auto* cls = rtl::GetClass("TBanco" + codigo3);
    if (!cls) throw rtl::Exception(rtl::Format(faltaClasse, mensagem));
    const std::any* metodo = cls->MethodAddress(operacao);
    const Fn* fn = metodo ? std::any_cast<Fn>(metodo) : nullptr;
    if (!fn || !*fn) throw rtl::Exception(rtl::Format(faltaOperacao, mensagem));
    if (lugar) *lugar = Entrada{chave, geracao, *fn};
    return (*fn)(std::forward<Args>(args)...);
}

// Slip fills: the bank's printed forms of five fields; a missing class or operation leaves them as they are.
void FormatarBoletoDoBanco(const TTitulo& titulo, std::string& agenciaCodigoCedente, std::string& nossoNumero,
                           std::string& carteira, std::string& especieDocumento, std::string& usoBanco);

} // namespace billing
