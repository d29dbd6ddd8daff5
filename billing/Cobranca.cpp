// The title model and the dispatch of its bank-dependent reads.
#include "billing/Cobranca.h"

#include <cmath>

namespace billing {

// Turns a billing title into what a bank slip shows: the 44 bar-code digits, the line typed by
// hand and the picture of the bars. CodigoBarra checks the due date, the amount and the bank's
// free field before it fills a TCobCodBar; LinhaDigitavel then regroups those digits, and Imagem
// draws the elements from CodificarI25 into a TMonoBitmap. What differs by bank is looked up by
// the code in Cedente.ContaBancaria.Banco, so that code has to be set before the title is asked
// for such values. The model classes cannot be copied with "=", so Assign copies them field by
// field. The name tables are read by ordinal and must keep the order of their enums.
const std::array<std::string_view, 3> TTipoInscricaoNames = {"tiPessoaFisica", "tiPessoaJuridica", "tiOutro"};

// Position is the ordinal: EnumName indexes this table and EnumOrdinal returns the index it found.
// A new entry has to go in the same place here and in the enum. The spellings are the streamed
// identifiers, so changing one makes EnumOrdinal return nothing for text written with the old
// spelling.
const std::array<std::string_view, 31> TEspecieDocumentoNames = {"edAluguel",
                                                                 "edApoliceSeguro",
                                                                 "edCheque",
                                                                 "edContrato",
                                                                 "edContribuicaoConfederativa",
                                                                 "edCosseguros",
                                                                 "edDividaAtivaEstado",
                                                                 "edDividaAtivaMunicipio",
                                                                 "edDividaAtivaUniao",
                                                                 "edDuplicataMercantil",
                                                                 "edDuplicataMercantialIndicacao",
                                                                 "edDuplicataRural",
                                                                 "edDuplicataServico",
                                                                 "edDuplicataServicoIndicacao",
                                                                 "edFatura",
                                                                 "edLetraCambio",
                                                                 "edMensalidadeEscolar",
                                                                 "edNotaCreditoComercial",
                                                                 "edNotaCreditoExportacao",
                                                                 "edNotaCreditoIndustrial",
                                                                 "edNotaCreditoRural",
                                                                 "edNotaDebito",
                                                                 "edNotaPromissoria",
                                                                 "edNotaPromissoriaRural",
                                                                 "edNotaSeguro",
                                                                 "edOutros",
                                                                 "edParcelaConsorcio",
                                                                 "edRecibo",
                                                                 "edTriplicataMercantil",
                                                                 "edTriplicataServico",
                                                                 "edWarrant"};

// In these three tables ordinal 0 is the "yes" value and 1 the "no", the reverse of a bool, so
// casting a flag straight to the enum would swap the meaning.
const std::array<std::string_view, 2> TAceiteDocumentoNames = {"adSim", "adNao"};
const std::array<std::string_view, 2> TImprimeComprovanteEntregaNames = {"aSim", "aNao"};
const std::array<std::string_view, 2> TImprimeFichaRegistroNames = {"tSim", "tNao"};
const std::array<std::string_view, 4> TEmissaoBoletoNames = {"ebBancoEmite", "ebClienteEmite", "ebBancoReemite",
                                                             "ebBancoNaoReemite"};

// Ordinals 0 to 13 are the remittance commands and those from 14 on the return events. An entry
// added among the commands shifts the ordinal of every event after it.
const std::array<std::string_view, 71> TTipoOcorrenciaNames = {"toRemessaRegistrar",
                                                               "toRemessaBaixar",
                                                               "toRemessaDebitarEmConta",
                                                               "toRemessaConcederAbatimento",
                                                               "toRemessaCancelarAbatimento",
                                                               "toRemessaConcederDesconto",
                                                               "toRemessaCancelarDesconto",
                                                               "toRemessaAlterarVencimento",
                                                               "toRemessaProtestar",
                                                               "toRemessaCancelarInstrucaoProtesto",
                                                               "toRemessaDispensarJuros",
                                                               "toRemessaAlterarNomeEnderecoSacado",
                                                               "toRemessaAlterarNumeroControle",
                                                               "toRemessaOutrasOcorrencias",
                                                               "toRetornoRegistroConfirmado",
                                                               "toRetornoRegistroRecusado",
                                                               "toRetornoComandoRecusado",
                                                               "toRetornoLiquidado",
                                                               "toRetornoLiquidadoEmCartorio",
                                                               "toRetornoLiquidadoParcialmente",
                                                               "toRetornoLiquidadoSaldoRestante",
                                                               "toRetornoLiquidadoSemRegistro",
                                                               "toRetornoLiquidadoPorConta",
                                                               "toRetornoBaixaSolicitada",
                                                               "toRetornoBaixado",
                                                               "toRetornoBaixadoPorDevolucao",
                                                               "toRetornoBaixadoFrancoPagamento",
                                                               "toRetornoBaixaPorProtesto",
                                                               "toRetornoRecebimentoInstrucaoBaixar",
                                                               "toRetornoBaixaOuLiquidacaoEstornada",
                                                               "toRetornoTituloEmSer",
                                                               "toRetornoRecebimentoInstrucaoConcederAbatimento",
                                                               "toRetornoAbatimentoConcedido",
                                                               "toRetornoRecebimentoInstrucaoCancelarAbatimento",
                                                               "toRetornoAbatimentoCancelado",
                                                               "toRetornoRecebimentoInstrucaoConcederDesconto",
                                                               "toRetornoDescontoConcedido",
                                                               "toRetornoRecebimentoInstrucaoCancelarDesconto",
                                                               "toRetornoDescontoCancelado",
                                                               "toRetornoRecebimentoInstrucaoAlterarDados",
                                                               "toRetornoDadosAlterados",
                                                               "toRetornoRecebimentoInstrucaoAlterarVencimento",
                                                               "toRetornoVencimentoAlterado",
                                                               "toRetornoAlteracaoDadosNovaEntrada",
                                                               "toRetornoAlteracaoDadosBaixa",
                                                               "toRetornoRecebimentoInstrucaoProtestar",
                                                               "toRetornoProtestado",
                                                               "toRetornoRecebimentoInstrucaoSustarProtesto",
                                                               "toRetornoProtestoSustado",
                                                               "toRetornoInstrucaoProtestoRejeitadaSustadaOuPendente",
                                                               "toRetornoDebitoEmConta",
                                                               "toRetornoRecebimentoInstrucaoAlterarNomeSacado",
                                                               "toRetornoNomeSacadoAlterado",
                                                               "toRetornoRecebimentoInstrucaoAlterarEnderecoSacado",
                                                               "toRetornoEnderecoSacadoAlterado",
                                                               "toRetornoEncaminhadoACartorio",
                                                               "toRetornoRetiradoDeCartorio",
                                                               "toRetornoRecebimentoInstrucaoDispensarJuros",
                                                               "toRetornoJurosDispensados",
                                                               "toRetornoManutencaoTituloVencido",
                                                               "toRetornoRecebimentoInstrucaoAlterarTipoCobranca",
                                                               "toRetornoTipoCobrancaAlterado",
                                                               "toRetornoDespesasProtesto",
                                                               "toRetornoDespesasSustacaoProtesto",
                                                               "toRetornoDebitoCustasAntecipadas",
                                                               "toRetornoCustasCartorioDistribuidor",
                                                               "toRetornoCustasEdital",
                                                               "toRetornoProtestoOuSustacaoEstornado",
                                                               "toRetornoDebitoTarifas",
                                                               "toRetornoAcertoDepositaria",
                                                               "toRetornoOutrasOcorrencias"};

const std::array<std::string_view, 3> TLayoutArquivoNames = {"laCNAB240", "laCNAB400", "laOutro"};
const std::array<std::string_view, 5> TTipoMovimentoNames = {"tmRemessa", "tmRetorno", "tmRemessaTeste",
                                                             "tmRetornoTeste", "tmOutro"};

// ---- Currency ----

Currency::Currency(double value) {
    // The unit is a ten-thousandth, so 12.345 becomes 123450.
    const double unidades = value * 10000.0;
    // what the 64-bit count cannot hold is refused, not wrapped
    if (!(unidades > -9.2e18 && unidades < 9.2e18))
        throw rtl::Exception(rtl::Format("Valor %g fora do intervalo de moeda", value));
    // Rounding instead of truncating absorbs the binary error of the product: a value that lands
    // just under a whole unit still gives that unit. The range test above has to come first, since
    // llround has no defined result for a value outside 64 bits; being written negated, that test
    // also refuses NaN.
    units_ = std::llround(unidades);
}

// Integer division cuts toward zero and the remainder keeps the sign of the amount, so each sign
// needs its own rounding branch.
int64_t Currency::Cents() const {
    int64_t q = units_ / 100;
    int64_t r = units_ % 100;
    // 12.345 is 123450 units: quotient 1234, remainder 50, so 1235 cents. For -12.345 the
    // remainder is -50 and the result -1235. With 123449 units the remainder is 49 and the result
    // stays 1234.
    if (r >= 50)
        ++q;
    else if (r <= -50)
        --q;
    return q;
}

// ---- model ----

namespace {

// The first `n` characters (code points) of a UTF-8 text.
std::string PrimeirosCaracteres(std::string_view s, size_t n) {
    // Decoding first makes the cut fall between characters; cutting the bytes could split an
    // accented letter and leave invalid UTF-8.
    std::u32string u = rtl::Utf8Decode(s);
    // A text that already fits goes back byte for byte, without being encoded again.
    if (u.size() <= n) return std::string(s);
    u.resize(n);
    return rtl::Utf8Encode(u);
}

} // namespace

void TEndereco::SetEstado(std::string_view value) {
    FEstado = PrimeirosCaracteres(value, 2);
}
void TEndereco::SetCEP(std::string_view value) {
    // A postal code typed with its punctuation ("29100-000", "29.100-000") keeps its eight digits; cutting the
    // typed text would drop the last digit and every file and slip would print another address. A code of more
    // than eight digits is kept whole too, so the bank files refuse it instead of sending a shortened one.
    std::string digitos;
    // Turns false at the first character that is neither a digit nor one of the accepted marks;
    // such a text takes the plain eight-character cut at the end.
    bool soPontuacao = true;
    for (char c : value) {
        if (c >= '0' && c <= '9')
            digitos += c;
        else if (c != '-' && c != '.' && c != ' ')
            soPontuacao = false;
    }
    // "29100-000" has nine characters and eight digits, so "29100000" is stored. "2910-000" has
    // only seven digits and is kept as typed. A text of eight characters or fewer never enters
    // here, because the cut below leaves it unchanged.
    if (soPontuacao && digitos.size() >= 8 && value.size() > 8) {
        FCEP = std::move(digitos);
        return;
    }
    FCEP = PrimeirosCaracteres(value, 8);
}

// The two private fields go through their setters, which leave an already stored value as it is,
// so the copy equals the source.
void TEndereco::Assign(const TEndereco& source) {
    Rua = source.Rua;
    Numero = source.Numero;
    Complemento = source.Complemento;
    Bairro = source.Bairro;
    Cidade = source.Cidade;
    SetEstado(source.Estado());
    SetCEP(source.CEP());
    EMail = source.EMail;
}

void TBanco::SetCodigo(std::string_view value) {
    // The code is brought to three places before the comparison, so "0" and "000" both end as
    // empty, while "1" becomes "001".
    std::string codigo = AjustarCampo(value, 3, false, '0');
    // Empty is the one form of "no bank"; Digito relies on it to return an empty text instead of a
    // check digit for zeros.
    if (codigo == "000") codigo.clear();
    FCodigo = std::move(codigo);
}

std::string TBanco::Digito() const {
    return FCodigo.empty() ? std::string() : DigitoMod11(FCodigo, 9);
}

// Raises an exception, rather than returning an empty name, when the bank has no registered class
// or the class does not publish the operation. The empty last argument makes the message show the
// three-digit code.
std::string TBanco::Nome() const {
    return DespacharBanco<TGetNomeBanco>(FCodigo, ops::GetNomeBanco, "O banco %s não está disponível",
                                         "O nome do banco %s não está disponível", "");
}

void TBanco::Assign(const TBanco& source) {
    SetCodigo(source.Codigo());
}

// A field added to the class has to be added here as well, or copied titles lose it without any
// error.
void TContaBancaria::Assign(const TContaBancaria& source) {
    Banco.Assign(source.Banco);
    CodigoAgencia = source.CodigoAgencia;
    DigitoAgencia = source.DigitoAgencia;
    PostoAgencia = source.PostoAgencia;
    NumeroConta = source.NumeroConta;
    DigitoConta = source.DigitoConta;
    BancoCorrespondente = source.BancoCorrespondente;
    CodigoAgenciaCorrespondente = source.CodigoAgenciaCorrespondente;
    DigitoAgenciaCorrespondente = source.DigitoAgenciaCorrespondente;
    NumeroContaCorrespondente = source.NumeroContaCorrespondente;
    DigitoContaCorrespondente = source.DigitoContaCorrespondente;
    CIP = source.CIP;
    NomeCliente = source.NomeCliente;
    TipoConta = source.TipoConta;
    UsoBanco = source.UsoBanco;
    TipoContrato = source.TipoContrato;
    NumeroContrato = source.NumeroContrato;
    DigitoContrato = source.DigitoContrato;
    ImprimirDigitoBoleto = source.ImprimirDigitoBoleto;
    NossoNumeroRegraPadrao = source.NossoNumeroRegraPadrao;
    BoletoResponsabilidade = source.BoletoResponsabilidade;
}

void TPessoa::Assign(const TPessoa& source) {
    TipoInscricao = source.TipoInscricao;
    NumeroCPFCGC = source.NumeroCPFCGC;
    Nome = source.Nome;
    EnderecoCedente = source.EnderecoCedente;
    RazaoSocial = source.RazaoSocial;
    Endereco.Assign(source.Endereco);
    ContaBancaria.Assign(source.ContaBancaria);
}

// The base part covers the person, address and account; only the fields that TCedente adds are
// copied here.
void TCedente::Assign(const TCedente& source) {
    TPessoa::Assign(source);
    CodigoConvenio = source.CodigoConvenio;
    IdentificacaoEmpresa = source.IdentificacaoEmpresa;
    CodigoEmpresaBanco = source.CodigoEmpresaBanco;
    CodigoCedente = source.CodigoCedente;
    DigitoCodigoCedente = source.DigitoCodigoCedente;
    LinhaDigitavelRecibPagador = source.LinhaDigitavelRecibPagador;
    Cedente7posicoes = source.Cedente7posicoes;
}

// The owner pointer is only stored and handed back by Owner(); Assign does not change it.
TTitulo::TTitulo(rtl::TObject* AOwner) : FOwner(AOwner) {}

void TTitulo::SetInstrucoes(const rtl::TStringList& value) {
    // Without this test, passing the title's own list would clear it before its lines were read.
    if (&value == &FInstrucoes) return;
    FInstrucoes.Clear();
    for (int i = 0; i < value.Count(); ++i)
        FInstrucoes.Add(value[i]);
}

// Copies the billing data but not Name, Tag or the owner, so the target keeps its own identity.
// ChaveASBACE is copied as it stands and not worked out again; the next CodigoBarra call rewrites
// it.
void TTitulo::Assign(const TTitulo& source) {
    if (&source == this) return;
    OcorrenciaOriginal = source.OcorrenciaOriginal;
    TipoOcorrencia = source.TipoOcorrencia;
    MotivoRejeicaoComando = source.MotivoRejeicaoComando;
    Cedente.Assign(source.Cedente);
    Sacado.Assign(source.Sacado);
    SacadoAvalista.Assign(source.SacadoAvalista);
    LocalPagamento = source.LocalPagamento;
    SeuNumero = source.SeuNumero;
    NossoNumero = source.NossoNumero;
    NumeroDocumento = source.NumeroDocumento;
    Carteira = source.Carteira;
    AceiteDocumento = source.AceiteDocumento;
    ImprimeComprovanteEntrega = source.ImprimeComprovanteEntrega;
    ImprimeFichaRegistro = source.ImprimeFichaRegistro;
    EspecieDocumento = source.EspecieDocumento;
    DataProcessamento = source.DataProcessamento;
    DataDocumento = source.DataDocumento;
    DataVencimento = source.DataVencimento;
    DataOcorrencia = source.DataOcorrencia;
    DataCredito = source.DataCredito;
    DataAbatimento = source.DataAbatimento;
    DataDesconto = source.DataDesconto;
    DataMoraJuros = source.DataMoraJuros;
    DataProtesto = source.DataProtesto;
    DataBaixa = source.DataBaixa;
    ValorDocumento = source.ValorDocumento;
    ValorDespesaCobranca = source.ValorDespesaCobranca;
    ValorAbatimento = source.ValorAbatimento;
    ValorDesconto = source.ValorDesconto;
    ValorMoraJuros = source.ValorMoraJuros;
    ValorIOF = source.ValorIOF;
    ValorOutrasDespesas = source.ValorOutrasDespesas;
    ValorOutrosCreditos = source.ValorOutrosCreditos;
    SetInstrucoes(source.FInstrucoes);
    EmissaoBoleto = source.EmissaoBoleto;
    DescontoAbatimento = source.DescontoAbatimento;
    ValorCobrado = source.ValorCobrado;
    Parcela = source.Parcela;
    TipoIdentificadorBoleto = source.TipoIdentificadorBoleto;
    CobrancaRegistrada = source.CobrancaRegistrada;
    DataJuliana = source.DataJuliana;
    ChaveASBACE = source.ChaveASBACE;
    GeraObsevacaoPadraoVariaveis = source.GeraObsevacaoPadraoVariaveis;
}

std::string TTitulo::ModuloHsbc(const std::string& Valor1, const std::string& Valor2, const std::string& Valor3) const {
    return rtl::FloatToStr(rtl::StrToFloat(Valor1) + rtl::StrToFloat(Valor2) + rtl::StrToFloat(Valor3));
}

// ---- dispatch ----

std::string CodigoBanco3(std::string_view codigo) {
    // The length is tested first, so the indexing cannot run past a shorter code. Three plain
    // digits skip the cleaning in AjustarCampo, which keeps this cheap for the dispatcher that
    // calls it on each lookup.
    if (codigo.size() == 3 && codigo[0] >= '0' && codigo[0] <= '9' && codigo[1] >= '0' && codigo[1] <= '9' &&
        codigo[2] >= '0' && codigo[2] <= '9')
        return std::string(codigo);
    return AjustarCampo(codigo, 3, false, '0');
}

// The text built here has to match the name under which a bank's class is registered: code "1"
// gives "TBanco001".
std::string NomeClasseBanco(std::string_view codigo) {
    return "TBanco" + CodigoBanco3(codigo);
}

namespace {

// The title readers name bank 237 in their messages for a title of bank 229.
std::string CodigoParaMensagem(const std::string& codigo3) {
    return codigo3 == "229" ? "237" : codigo3;
}

} // namespace

// The lookup uses the title's real code while the error text uses the message code: bank 229 is
// searched as TBanco229, but a failure names 237.
std::string TTitulo::CalcularDigitoNossoNumero() const {
    const std::string codigo3 = CodigoBanco3(Cedente.ContaBancaria.Banco.Codigo());
    return DespacharBanco<TCalcularDigitoNossoNumero>(
        codigo3, ops::CalcularDigitoNossoNumero, "Os boletos para o banco %s não estão disponíveis",
        "O cálculo do dígito do nosso número para o banco %s não está disponível", CodigoParaMensagem(codigo3), *this);
}

namespace {

// `valor` written as exactly `largura` digits into `destino`.
void Digitos(char* destino, int largura, int64_t valor) {
    // Fills from the last digit backwards, so unused places on the left become zeros: 123 in four
    // places gives "0123". Digits beyond the width would be dropped and a negative value would
    // give characters that are not digits, so callers check the range first.
    for (int i = largura - 1; i >= 0; --i) {
        destino[i] = static_cast<char>('0' + valor % 10);
        valor /= 10;
    }
}

} // namespace

// The checks come before anything is built, and ChaveASBACE is assigned last, so a refused title
// keeps the key it had. That assignment is why the method is not const.
std::unique_ptr<TCobCodBar> TTitulo::CodigoBarra() {
    const std::string codigo3 = CodigoBanco3(Cedente.ContaBancaria.Banco.Codigo());
    // Not only for messages here: the same code fills the first three digits of the bar code. A
    // title of bank 229 gets its free field from TBanco229 but carries 237 in the code.
    const std::string codigoBanco = CodigoParaMensagem(codigo3);

    // A title without a due date carries the factor 0000; dates the four digits cannot hold are refused.
    int64_t fator = 0;
    if (DataVencimento != 0) {
        // The factor arrives as text and is turned into a number so that its range can be tested
        // before it is written in four places.
        fator = rtl::StrToInt64(FatorVencimentoBoleto(DataVencimento));
        if (fator < 0 || fator > 9999)
            throw rtl::Exception(rtl::Format("A data de vencimento %s está fora do ciclo do fator de vencimento",
                                             rtl::DateToStr(DataVencimento)));
    }

    // The field has ten places for cents, so the highest amount is 99,999,999.99.
    const int64_t centavos = ValorDocumento.Cents();
    // The sign is tested on the full amount and not on the cents: -0.001 rounds to 0 cents and
    // would otherwise pass as zero.
    if (ValorDocumento < Currency() || centavos > 9999999999LL)
        throw rtl::Exception(rtl::Format("O valor do documento %s não cabe no código de barras",
                                         rtl::FormatFloat("#,##0.00", ValorDocumento.AsDouble())));

    // The bank's operation receives the whole title and returns the part of the code whose layout
    // is its own.
    std::string campoLivre = DespacharBanco<TGetCampoLivreCodigoBarra>(
        codigo3, ops::GetCampoLivreCodigoBarra, "Os boletos para o banco %s não estão disponíveis",
        "A geração de código de barras para títulos do banco %s não está disponível", codigoBanco, *this);
    // The free field fills the 25 places from index 19 to 43. A longer one would write past the 44
    // characters, a shorter one would leave gaps, and a character that is not a digit could not be
    // drawn.
    if (campoLivre.size() != 25 || !rtl::IsDigits(campoLivre))
        throw rtl::Exception(
            rtl::Format("O campo livre \"%s\" do banco %s não tem 25 dígitos", campoLivre, codigoBanco));

    // bank, currency "9", check digit (position 5), factor, amount in cents, free field
    auto result = std::make_unique<TCobCodBar>();
    std::string& codigo = result->Codigo;
    // The full length is set first because the pieces are then written in place at fixed offsets:
    // bank 0 to 2, currency 3, check digit 4, factor 5 to 8, amount 9 to 18, free field from 19.
    codigo.resize(44);
    const std::string banco = CodigoBanco3(codigoBanco);
    std::copy(banco.begin(), banco.end(), codigo.begin());
    codigo[3] = '9';
    Digitos(&codigo[5], 4, fator);
    Digitos(&codigo[9], 10, centavos);
    std::copy(campoLivre.begin(), campoLivre.end(), codigo.begin() + 19);
    // Has to come after all other pieces, since the digit is computed from them. The calculation
    // skips index 4, so the still unset character there does not matter.
    codigo[4] = result->DigitoVerificador();
    // The free field may be moved out here because it has already been copied into the code. For a
    // bank other than 021 the key is emptied, so one from an earlier bank does not stay behind.
    ChaveASBACE = Cedente.ContaBancaria.Banco.Codigo() == "021" ? std::move(campoLivre) : std::string();
    return result;
}

// Does its own lookup instead of using DespacharBanco, because a missing class or operation must
// leave the texts alone here and not raise.
void FormatarBoletoDoBanco(const TTitulo& titulo, std::string& agenciaCodigoCedente, std::string& nossoNumero,
                           std::string& carteira, std::string& especieDocumento, std::string& usoBanco) {
    auto* cls = rtl::GetClass(NomeClasseBanco(titulo.Cedente.ContaBancaria.Banco.Codigo()));
    if (!cls) return;
    auto instancia = cls->Create();
    const std::any* metodo = cls->MethodAddress(ops::FormatarBoleto);
    // The pointer form of any_cast gives null when the stored signature is a different one, so
    // such an operation is treated like a missing one.
    const TFormatarBoleto* fn = metodo ? std::any_cast<TFormatarBoleto>(metodo) : nullptr;
    if (!fn || !*fn) return;
    (*fn)(titulo, agenciaCodigoCedente, nossoNumero, carteira, especieDocumento, usoBanco);
}

// ---- bar code ----

char TCobCodBar::DigitoVerificador() const {
    // The 43 digits are the code without index 4: four from the front and 39 from index 5 on.
    // Codigo must hold at least 44 characters when this is called, as CodigoBarra ensures by
    // sizing it first.
    char semDigito[43];
    std::copy_n(Codigo.data(), 4, semDigito);
    std::copy_n(Codigo.data() + 5, 39, semDigito + 4);
    const std::string dv = DigitoMod11(std::string_view(semDigito, sizeof semDigito), 9);
    // A bar code may not carry 0 as its check digit, so that result is written as 1.
    return dv == "0" ? '1' : dv[0];
}

std::string TCobCodBar::LinhaDigitavel() const {
    // Positions count from 1, as in the bank layouts, hence the subtraction. It serves only the
    // 44-character path, where the requested pieces lie inside the code.
    auto campo = [this](int inicio, int tamanho) { return std::string_view(Codigo).substr(inicio - 1, tamanho); };
    if (Codigo.size() != 44) {
        // a code of another length: its pieces as far as they go
        auto parte = [this](int inicio, int tamanho) { return rtl::Copy(Codigo, inicio, tamanho); };
        // Same order of pieces as in the normal path, but built with a copy that accepts positions
        // past the end, so a short or empty code still gives a line.
        std::string g1 = parte(1, 4) + parte(20, 5);
        g1 += DigitoMod10(g1);
        std::string g2 = parte(25, 10);
        g2 += DigitoMod10(g2);
        std::string g3 = parte(35, 10);
        g3 += DigitoMod10(g3);
        auto ponto = [](const std::string& g) { return rtl::Copy(g, 1, 5) + "." + rtl::Copy(g, 6, 1000); };
        return ponto(g1) + " " + ponto(g2) + " " + ponto(g3) + " " + parte(5, 1) + " " + parte(6, 14);
    }
    // "AAAAA.AAAAD BBBBB.BBBBBD CCCCC.CCCCCD K FFFFVVVVVVVVVV": 54 characters
    char g1[9];
    // The first group joins two separate stretches: bank and currency from the front, then the
    // first five digits of the free field. It needs a small buffer because no single view covers
    // both.
    std::copy_n(Codigo.data(), 4, g1);
    std::copy_n(Codigo.data() + 19, 5, g1 + 4);
    std::string linha;
    linha.reserve(54);
    // Writes one group as five digits, a point, the rest, its own modulo 10 digit and a space.
    // That digit exists only in the typed line and is not part of the bar code. The first group
    // takes 12 characters with its space and the other two 13 each; with 16 for the tail that
    // makes 54.
    auto grupo = [&linha](std::string_view g) {
        linha.append(g.substr(0, 5));
        linha += '.';
        linha.append(g.substr(5));
        linha += DigitoMod10(g)[0];
        linha += ' ';
    };
    grupo(std::string_view(g1, sizeof g1));
    grupo(campo(25, 10));
    grupo(campo(35, 10));
    // The general check digit stands alone between the groups and the last block, which holds
    // factor and amount (positions 6 to 19) without a check digit of its own.
    linha += Codigo[4];
    linha += ' ';
    linha.append(campo(6, 14));
    return linha;
}

std::string TCobCodBar::CodificarI25() const {
    // Indexed by the digit; each pattern has five elements, two of them wide.
    static constexpr std::array<std::string_view, 10> padroes = {"00110", "10001", "01001", "11000", "00101",
                                                                 "10100", "01100", "00011", "10010", "01010"};
    std::string trabalho;
    trabalho.reserve(Codigo.size() * 5 + 5);
    for (char c : Codigo) {
        // One character that is not a digit rejects the whole code. Imagem compares with this
        // exact word, so the two have to change together.
        if (c < '0' || c > '9') return "Erro";
        trabalho += padroes[c - '0'];
    }
    // Digits are encoded in pairs, so an odd count gets a leading zero; without it the last digit
    // would be left out by the loop below.
    if (Codigo.size() % 2 != 0) trabalho.insert(0, padroes[0]);
    // Start mark: four narrow elements, bar first. Its even length keeps the bars of the pairs
    // that follow on even indexes.
    std::string out = "0000";
    out.reserve(trabalho.size() + 7);
    // Ten characters are two digits. The first digit supplies the bars and the second the spaces
    // between them: "12" has the patterns 10001 and 01001, which interleave to 1001000011.
    for (size_t i = 0; i + 10 <= trabalho.size(); i += 10)
        for (size_t k = 0; k < 5; ++k) {
            out += trabalho[i + k];
            out += trabalho[i + 5 + k];
        }
    // Stop mark: wide bar, narrow space, narrow bar. A 44-digit code gives 4 + 220 + 3 = 227
    // elements in all.
    out += "100";
    return out;
}

std::unique_ptr<TMonoBitmap> TCobCodBar::Imagem() const {
    const std::string padrao = CodificarI25();
    // A rejected code yields a picture of width 0 with the word in Texto, so the caller gets an
    // object and not a null pointer.
    if (padrao == "Erro") {
        auto img = std::make_unique<TMonoBitmap>(0, 50);
        img->Texto = "Erro";
        return img;
    }
    // The width has to be known before the bitmap is made, so the elements are measured first and
    // drawn in a second pass. Both passes must use the same 3 to 1 ratio. For 44 digits that is 4
    // + 44 * 9 + 5 = 405 pixels.
    int largura = 0;
    for (char c : padrao)
        largura += c == '1' ? 3 : 1;
    auto img = std::make_unique<TMonoBitmap>(largura, 50);
    int x = 0;
    for (size_t i = 0; i < padrao.size(); ++i) {
        // Bars and spaces alternate from the first element on, so an even index is a bar; the "0"
        // or "1" tells only the width.
        const bool barra = i % 2 == 0;
        const int linhas = padrao[i] == '1' ? 3 : 1;
        for (int k = 0; k < linhas; ++k)
            img->VerticalLine(x++, barra);
    }
    return img;
}

// Negative sizes become 0. The pixel buffer is sized from the members and not from the arguments,
// which works because width_ and height_ are declared before pixels_ and so are set first. Each
// pixel takes one byte, all white at the start.
TMonoBitmap::TMonoBitmap(int width, int height)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

bool TMonoBitmap::Pixel(int x, int y) const {
    // Outside the picture everything reads as white, so callers need no bounds test of their own.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return pixels_[static_cast<size_t>(y) * width_ + x] != 0;
}

void TMonoBitmap::SetPixel(int x, int y, bool black) {
    // Drawing outside the picture is ignored instead of raising, which also covers a picture of
    // width 0.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Rows are stored one after another, so the index is y times the width plus x; Pixel has to
    // use the same formula.
    pixels_[static_cast<size_t>(y) * width_ + x] = black ? 1 : 0;
}

void TMonoBitmap::VerticalLine(int x, bool black) {
    for (int y = 0; y < height_; ++y)
        SetPixel(x, y, black);
}

// In the P1 format 1 means black, which matches what Pixel returns. Texto is not part of the
// output, so the picture of a rejected code comes out as a header and empty rows.
std::string TMonoBitmap::ToPBM() const {
    std::string out = "P1\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n";
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x)
            out += Pixel(x, y) ? '1' : '0';
        out += '\n';
    }
    return out;
}

} // namespace billing
