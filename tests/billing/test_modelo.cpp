// The title model (defaults, normalised fields, full copies), the bank registry with its failure messages, and the
// column-to-JSON mapping lists.
#include "billing/BillingInit.h"
#include "billing/Cobranca.h"
#include "billing/UDeDadosParaJSON.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace billing;

namespace {

// The column lists tested at the end exist only between Initialize and Finalize, so the load has
// to happen before the first test runs.
struct Ambiente : ::testing::Environment {
    void SetUp() override { Initialize(); }
};
// GoogleTest takes ownership and deletes the object; the variable only gives the registration an
// initialiser to run in.
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

// Fills a person with values that differ from a new object's. The prefix s keeps the cedente,
// sacado and avalista apart, so a copy that mixes two of them shows up in the names and addresses.
void PreencherPessoa(TPessoa& p, const std::string& s) {
    p.TipoInscricao = tiPessoaJuridica;
    p.NumeroCPFCGC = s + "cpf";
    p.Nome = s + "nome";
    p.EnderecoCedente = s + "endcedente";
    p.RazaoSocial = s + "razao";
    p.Endereco.Rua = s + "rua";
    p.Endereco.Numero = s + "numero";
    p.Endereco.Complemento = s + "compl";
    p.Endereco.Bairro = s + "bairro";
    p.Endereco.Cidade = s + "cidade";
    // State, CEP and bank code go through setters that normalise their input; these values already
    // have the final form and are stored as given.
    p.Endereco.SetEstado("ES");
    p.Endereco.SetCEP("29100000");
    p.Endereco.EMail = s + "email";
    auto& c = p.ContaBancaria;
    c.Banco.SetCodigo("237");
    c.CodigoAgencia = "1234";
    c.DigitoAgencia = "5";
    c.PostoAgencia = "07";
    c.NumeroConta = "1234567";
    c.DigitoConta = "8";
    c.BancoCorrespondente = "422";
    c.CodigoAgenciaCorrespondente = "45";
    c.DigitoAgenciaCorrespondente = "6";
    c.NumeroContaCorrespondente = "98765";
    c.DigitoContaCorrespondente = "4";
    c.CIP = "130";
    c.NomeCliente = s + "cliente";
    c.TipoConta = "02";
    c.UsoBanco = "USO";
    c.TipoContrato = "12";
    c.NumeroContrato = "3456789";
    c.DigitoContrato = "1";
    // These flags start at 0 in a new account, so 1 is needed to notice that a copy left them out.
    c.ImprimirDigitoBoleto = 1;
    c.NossoNumeroRegraPadrao = 1;
    c.BoletoResponsabilidade = "S";
}

// Gives the title values unlike its defaults, for example CobrancaRegistrada 0 instead of 1 and
// TipoIdentificadorBoleto 7 instead of 4. A field that Assign forgets then differs from the
// source. A new property belongs here and in ExpectTituloIgual.
void PreencherTitulo(TTitulo& t) {
    t.TipoOcorrencia = toRetornoLiquidado;
    t.OcorrenciaOriginal = "06";
    t.MotivoRejeicaoComando = "motivo";
    t.LocalPagamento = "local";
    // This fills the part that the cedente shares with the other persons; the fields it has on its
    // own follow.
    PreencherPessoa(t.Cedente, "ced");
    t.Cedente.CodigoConvenio = "1234567";
    t.Cedente.IdentificacaoEmpresa = "ident";
    t.Cedente.CodigoEmpresaBanco = "87654321";
    t.Cedente.CodigoCedente = "2468";
    t.Cedente.DigitoCodigoCedente = "3";
    t.Cedente.LinhaDigitavelRecibPagador = "1";
    t.Cedente.Cedente7posicoes = true;
    PreencherPessoa(t.Sacado, "sac");
    PreencherPessoa(t.SacadoAvalista, "ava");
    t.SeuNumero = "seu";
    t.NossoNumero = "12345678";
    t.NumeroDocumento = "doc";
    t.Carteira = "09";
    t.AceiteDocumento = adSim;
    t.ImprimeComprovanteEntrega = aSim;
    t.ImprimeFichaRegistro = tSim;
    t.EspecieDocumento = edDuplicataMercantil;
    // Each date gets its own day, from 1 May 2024 in DataProcessamento to 10 May in DataBaixa, so
    // two swapped dates cannot compare equal.
    TDateTime d = rtl::EncodeDate(2024, 5, 1);
    for (TDateTime* campo :
         {&t.DataProcessamento, &t.DataDocumento, &t.DataVencimento, &t.DataOcorrencia, &t.DataCredito,
          &t.DataAbatimento, &t.DataDesconto, &t.DataMoraJuros, &t.DataProtesto, &t.DataBaixa})
        *campo = d++;
    // The increment comes before the assignment, so ValorDocumento gets 2.25 and ValorCobrado, the
    // tenth, 11.25. Quarters are exact in binary, which keeps rounding out of the comparison.
    double v = 1.25;
    for (Currency* campo :
         {&t.ValorDocumento, &t.ValorDespesaCobranca, &t.ValorAbatimento, &t.ValorDesconto, &t.ValorMoraJuros,
          &t.ValorIOF, &t.ValorOutrasDespesas, &t.ValorOutrosCreditos, &t.DescontoAbatimento, &t.ValorCobrado})
        *campo = Currency(v += 1);
    t.Instrucoes().Add("linha 1");
    t.Instrucoes().Add("linha 2");
    t.EmissaoBoleto = ebBancoEmite;
    t.Parcela = "2";
    t.TipoIdentificadorBoleto = 7;
    // Together with DataJuliana below, this selects the unregistered case that the bank 399
    // variant of the copy test relies on.
    t.CobrancaRegistrada = 0;
    t.DataJuliana = "1182";
    t.ChaveASBACE = "chave";
    t.GeraObsevacaoPadraoVariaveis = 1;
}

// Applies the same member path to both objects and prints it on failure. The path may end in a
// getter call, as in Endereco.Estado(), because it is pasted as text.
#define EXPECT_CAMPO(a, b, campo) EXPECT_EQ((a).campo, (b).campo) << #campo

// Compares field by field without stopping at the first difference, so one run lists everything a
// copy lost. A field added to TPessoa has to be added here and in PreencherPessoa, or its loss
// goes unnoticed.
void ExpectPessoaIgual(const TPessoa& a, const TPessoa& b) {
    EXPECT_CAMPO(a, b, TipoInscricao);
    EXPECT_CAMPO(a, b, NumeroCPFCGC);
    EXPECT_CAMPO(a, b, Nome);
    EXPECT_CAMPO(a, b, EnderecoCedente);
    EXPECT_CAMPO(a, b, RazaoSocial);
    EXPECT_CAMPO(a, b, Endereco.Rua);
    EXPECT_CAMPO(a, b, Endereco.Numero);
    EXPECT_CAMPO(a, b, Endereco.Complemento);
    EXPECT_CAMPO(a, b, Endereco.Bairro);
    EXPECT_CAMPO(a, b, Endereco.Cidade);
    EXPECT_CAMPO(a, b, Endereco.Estado());
    EXPECT_CAMPO(a, b, Endereco.CEP());
    EXPECT_CAMPO(a, b, Endereco.EMail);
    // Short names for the two accounts; the macro then prints the path inside the account only.
    const auto &x = a.ContaBancaria, &y = b.ContaBancaria;
    EXPECT_CAMPO(x, y, Banco.Codigo());
    EXPECT_CAMPO(x, y, CodigoAgencia);
    EXPECT_CAMPO(x, y, DigitoAgencia);
    EXPECT_CAMPO(x, y, PostoAgencia);
    EXPECT_CAMPO(x, y, NumeroConta);
    EXPECT_CAMPO(x, y, DigitoConta);
    EXPECT_CAMPO(x, y, BancoCorrespondente);
    EXPECT_CAMPO(x, y, CodigoAgenciaCorrespondente);
    EXPECT_CAMPO(x, y, DigitoAgenciaCorrespondente);
    EXPECT_CAMPO(x, y, NumeroContaCorrespondente);
    EXPECT_CAMPO(x, y, DigitoContaCorrespondente);
    EXPECT_CAMPO(x, y, CIP);
    EXPECT_CAMPO(x, y, NomeCliente);
    EXPECT_CAMPO(x, y, TipoConta);
    EXPECT_CAMPO(x, y, UsoBanco);
    EXPECT_CAMPO(x, y, TipoContrato);
    EXPECT_CAMPO(x, y, NumeroContrato);
    EXPECT_CAMPO(x, y, DigitoContrato);
    EXPECT_CAMPO(x, y, ImprimirDigitoBoleto);
    EXPECT_CAMPO(x, y, NossoNumeroRegraPadrao);
    EXPECT_CAMPO(x, y, BoletoResponsabilidade);
}

// Checks the persons through ExpectPessoaIgual and the cedente's own fields one by one. Name and
// Tag are left out on purpose of the check, since Assign must not carry them over; the copy test
// looks at them separately.
void ExpectTituloIgual(const TTitulo& a, const TTitulo& b) {
    EXPECT_CAMPO(a, b, TipoOcorrencia);
    EXPECT_CAMPO(a, b, OcorrenciaOriginal);
    EXPECT_CAMPO(a, b, MotivoRejeicaoComando);
    EXPECT_CAMPO(a, b, LocalPagamento);
    ExpectPessoaIgual(a.Cedente, b.Cedente);
    EXPECT_CAMPO(a, b, Cedente.CodigoConvenio);
    EXPECT_CAMPO(a, b, Cedente.IdentificacaoEmpresa);
    EXPECT_CAMPO(a, b, Cedente.CodigoEmpresaBanco);
    EXPECT_CAMPO(a, b, Cedente.CodigoCedente);
    EXPECT_CAMPO(a, b, Cedente.DigitoCodigoCedente);
    EXPECT_CAMPO(a, b, Cedente.LinhaDigitavelRecibPagador);
    EXPECT_CAMPO(a, b, Cedente.Cedente7posicoes);
    ExpectPessoaIgual(a.Sacado, b.Sacado);
    ExpectPessoaIgual(a.SacadoAvalista, b.SacadoAvalista);
    EXPECT_CAMPO(a, b, SeuNumero);
    EXPECT_CAMPO(a, b, NossoNumero);
    EXPECT_CAMPO(a, b, NumeroDocumento);
    EXPECT_CAMPO(a, b, Carteira);
    EXPECT_CAMPO(a, b, AceiteDocumento);
    EXPECT_CAMPO(a, b, ImprimeComprovanteEntrega);
    EXPECT_CAMPO(a, b, ImprimeFichaRegistro);
    EXPECT_CAMPO(a, b, EspecieDocumento);
    EXPECT_CAMPO(a, b, DataProcessamento);
    EXPECT_CAMPO(a, b, DataDocumento);
    EXPECT_CAMPO(a, b, DataVencimento);
    EXPECT_CAMPO(a, b, DataOcorrencia);
    EXPECT_CAMPO(a, b, DataCredito);
    EXPECT_CAMPO(a, b, DataAbatimento);
    EXPECT_CAMPO(a, b, DataDesconto);
    EXPECT_CAMPO(a, b, DataMoraJuros);
    EXPECT_CAMPO(a, b, DataProtesto);
    EXPECT_CAMPO(a, b, DataBaixa);
    EXPECT_CAMPO(a, b, ValorDocumento);
    EXPECT_CAMPO(a, b, ValorDespesaCobranca);
    EXPECT_CAMPO(a, b, ValorAbatimento);
    EXPECT_CAMPO(a, b, ValorDesconto);
    EXPECT_CAMPO(a, b, ValorMoraJuros);
    EXPECT_CAMPO(a, b, ValorIOF);
    EXPECT_CAMPO(a, b, ValorOutrasDespesas);
    EXPECT_CAMPO(a, b, ValorOutrosCreditos);
    // Compares the contents of the two lists, not their identity; that they are separate lists is
    // tested by adding to the source afterwards.
    EXPECT_CAMPO(a, b, Instrucoes());
    EXPECT_CAMPO(a, b, EmissaoBoleto);
    EXPECT_CAMPO(a, b, DescontoAbatimento);
    EXPECT_CAMPO(a, b, ValorCobrado);
    EXPECT_CAMPO(a, b, Parcela);
    EXPECT_CAMPO(a, b, TipoIdentificadorBoleto);
    EXPECT_CAMPO(a, b, CobrancaRegistrada);
    EXPECT_CAMPO(a, b, DataJuliana);
    EXPECT_CAMPO(a, b, ChaveASBACE);
    EXPECT_CAMPO(a, b, GeraObsevacaoPadraoVariaveis);
}

// Turns a raised rtl::Exception into its text. When f returns normally, the fixed text makes the
// comparison fail instead of passing silently.
std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(nada levantado)";
}

} // namespace

// The fill helpers count on these defaults: a default changed to the value that PreencherTitulo
// sets would blind the copy test to that field.
TEST(Modelo, ValoresIniciais) {
    TTitulo t;
    EXPECT_EQ(t.Owner(), nullptr);
    EXPECT_EQ(t.LocalPagamento, "PAGÁVEL EM QUALQUER BANCO ATÉ O VENCIMENTO");
    EXPECT_EQ(t.TipoOcorrencia, toRemessaRegistrar);
    EXPECT_EQ(t.EspecieDocumento, edRecibo);
    EXPECT_EQ(t.AceiteDocumento, adNao);
    EXPECT_EQ(t.ImprimeComprovanteEntrega, aNao);
    EXPECT_EQ(t.ImprimeFichaRegistro, tNao);
    EXPECT_EQ(t.EmissaoBoleto, ebClienteEmite);
    EXPECT_EQ(t.CobrancaRegistrada, 1);
    EXPECT_EQ(t.TipoIdentificadorBoleto, 4);
    EXPECT_EQ(t.GeraObsevacaoPadraoVariaveis, 0);
    EXPECT_EQ(t.Cedente.TipoInscricao, tiPessoaFisica);
    EXPECT_FALSE(t.Cedente.Cedente7posicoes);
    EXPECT_EQ(t.Cedente.ContaBancaria.ImprimirDigitoBoleto, 0);
    EXPECT_EQ(t.Cedente.ContaBancaria.NossoNumeroRegraPadrao, 0);
    EXPECT_EQ(t.Cedente.ContaBancaria.Banco.Codigo(), "");
    EXPECT_EQ(t.DataVencimento, 0);
    EXPECT_EQ(t.ValorDocumento, Currency());
    EXPECT_EQ(t.Instrucoes().Count(), 0);
    EXPECT_EQ(t.NossoNumero, "");
}

TEST(Modelo, EnumeracoesComOrdinaisENomes) {
    // Ordinals start at 0, so 31 names end at ordinal 30 and 71 names at ordinal 70. The
    // assertions on edWarrant and toRetornoOutrasOcorrencias tie both ends together.
    EXPECT_EQ(TEspecieDocumentoNames.size(), 31u);
    EXPECT_EQ(TTipoOcorrenciaNames.size(), 71u);
    EXPECT_EQ(edRecibo, 27);
    EXPECT_EQ(edWarrant, 30);
    EXPECT_EQ(toRetornoRegistroConfirmado, 14);
    EXPECT_EQ(toRetornoOutrasOcorrencias, 70);
    // Probes every tenth entry, so a name missing, doubled or out of order in the table shifts at
    // least one of the later marks.
    const std::pair<int, const char*> marcos[] = {{20, "toRetornoLiquidadoSaldoRestante"},
                                                  {30, "toRetornoTituloEmSer"},
                                                  {40, "toRetornoDadosAlterados"},
                                                  {50, "toRetornoDebitoEmConta"},
                                                  {60, "toRetornoRecebimentoInstrucaoAlterarTipoCobranca"}};
    for (auto [ordinal, nome] : marcos)
        EXPECT_EQ(EnumName(TTipoOcorrenciaNames, static_cast<TTipoOcorrencia>(ordinal)), nome);
    EXPECT_EQ(EnumName(TEspecieDocumentoNames, edDuplicataMercantialIndicacao), "edDuplicataMercantialIndicacao");
    // The lookup by name ignores case, and a name that is not in the table gives an empty optional
    // instead of an exception.
    EXPECT_EQ(EnumOrdinal(TTipoMovimentoNames, "TMREMESSATESTE"), tmRemessaTeste);
    EXPECT_EQ(EnumOrdinal(TLayoutArquivoNames, "laCNAB999"), std::nullopt);
    EXPECT_EQ(EnumName(TEmissaoBoletoNames, ebBancoNaoReemite), "ebBancoNaoReemite");
}

TEST(Modelo, CodigoDoBancoNormalizadoEDigito) {
    // A code is trimmed, put in upper case, padded with zeros to three characters or cut to its
    // last three: "41" becomes "041" and "1234" becomes "234". A code made only of zeros counts as
    // no code.
    const std::pair<const char*, const char*> casos[] = {
        {"0", ""}, {"00", ""}, {"000", ""}, {"", ""}, {"41", "041"}, {"1234", "234"}, {"abc", "ABC"}, {" 33 ", "033"}};
    for (auto [valor, esperado] : casos) {
        TBanco b;
        // Setting another code first proves that an input such as "000" clears the old value; on a
        // new object the empty result would prove nothing.
        b.SetCodigo("999");
        b.SetCodigo(valor);
        EXPECT_EQ(b.Codigo(), esperado) << valor;
    }
    TBanco b;
    EXPECT_EQ(b.Digito(), "");
    b.SetCodigo("237");
    EXPECT_EQ(b.Digito(), "2");
}

TEST(Modelo, EstadoECepCortados) {
    TEndereco e;
    // The state keeps its first two characters, counted as characters and not as bytes, so an
    // accented letter is never cut in half.
    e.SetEstado("ESP");
    e.SetCEP("29100-000");
    EXPECT_EQ(e.Estado(), "ES");
    EXPECT_EQ(e.CEP(), "29100000"); // typed with its hyphen: every digit kept
    e.SetCEP("29.100-000");
    EXPECT_EQ(e.CEP(), "29100000");
    e.SetCEP("ABCDEFGHIJ");
    EXPECT_EQ(e.CEP(), "ABCDEFGH"); // anything else is cut to eight characters
    e.SetCEP("291000001");
    EXPECT_EQ(e.CEP(), "291000001"); // too many digits: kept whole, so the bank files refuse it
    e.SetEstado("Ãé");
    EXPECT_EQ(e.Estado(), "Ãé"); // two characters, four bytes
}

TEST(Modelo, MoedaEModuloHsbc) {
    // A unit is a ten-thousandth, so 123.45 is 1234500 units. Halves round away from zero: 0.00005
    // becomes 1 unit and -0.015 becomes -2 cents.
    EXPECT_EQ(Currency(123.45).Units(), 1234500);
    EXPECT_EQ(Currency(0.00005).Units(), 1);
    EXPECT_EQ(Currency(-0.015).Cents(), -2);
    // 1e20 would need 1e24 units, far beyond a 64-bit integer, and NaN has no integer value; both
    // must raise instead of storing a meaningless amount.
    EXPECT_THROW(Currency(1e20), rtl::Exception);
    EXPECT_THROW(Currency(std::nan("")), rtl::Exception);

    TTitulo t;
    // 1, 2 and 3 give 6 whether added or multiplied; the next case settles it, since 1,5 + 2 + 0
    // is 3,5. Numbers are read and written with a decimal comma.
    EXPECT_EQ(t.ModuloHsbc("1", "2", "3"), "6");
    EXPECT_EQ(t.ModuloHsbc("1,5", "2", "0"), "3,5");
    EXPECT_THROW(t.ModuloHsbc("1", "x", "3"), rtl::EConvertError);
}

TEST(Modelo, InstrucoesSaoCopiadas) {
    rtl::TStringList linhas;
    linhas.Add("a");
    linhas.Add("b");
    TTitulo t;
    // The title takes its own copy of the lines, so neither the line added to the source nor the
    // one changed in it may appear in the title.
    t.SetInstrucoes(linhas);
    linhas.Add("c");
    linhas[0] = "mudou";
    ASSERT_EQ(t.Instrucoes().Count(), 2);
    EXPECT_EQ(t.Instrucoes()[0], "a");
}

// A copy must carry everything that the digit, the bar code and the slip read.
TEST(Modelo, AssignCopiaTodasAsPropriedades) {
    TTitulo origem;
    PreencherTitulo(origem);
    TTitulo copia;
    // Name and Tag are set before Assign so that the checks below can show they belong to the
    // receiving object and survive the copy.
    copia.Name = "copia";
    copia.Tag = 9;
    copia.Assign(origem);
    ExpectTituloIgual(copia, origem);
    EXPECT_EQ(copia.Name, "copia");
    EXPECT_EQ(copia.Tag, 9);

    // the copy's own instruction list
    origem.Instrucoes().Add("depois");
    EXPECT_EQ(copia.Instrucoes().Count(), 2);

    // copying into a title that had other values leaves nothing of them
    TTitulo alvo;
    PreencherTitulo(alvo);
    alvo.Cedente.ContaBancaria.CIP = "outro";
    alvo.Cedente.CodigoEmpresaBanco = "outro";
    alvo.DataJuliana = "outra";
    TTitulo vazio;
    // Copying from an empty title must also reset fields, so an Assign that skips empty or zero
    // source values would fail here.
    alvo.Assign(vazio);
    ExpectTituloIgual(alvo, vazio);
}

TEST(Modelo, CopiaDaOMesmoDigitoECodigoDeBarras) {
    // Each variant picks a bank whose rules read other fields of the title, so a field lost in the
    // copy changes the digit or the bar code.
    const std::function<void(TTitulo&)> variantes[] = {
        [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("237"); }, // correspondent 422
        [](TTitulo& t) { t.Cedente.ContaBancaria.Banco.SetCodigo("653"); }, // company code at the bank
        [](TTitulo& t) {
            t.Cedente.ContaBancaria.Banco.SetCodigo("399"); // unregistered, Julian date
            t.NossoNumero = "12345678901234";
        },
    };
    for (const auto& variante : variantes) {
        TTitulo origem;
        PreencherTitulo(origem);
        // The variant runs last because PreencherTitulo sets the bank and the nosso número too and
        // would overwrite its choice.
        origem.Cedente.Cedente7posicoes = false;
        origem.Cedente.CodigoConvenio = "123";
        variante(origem);
        TTitulo copia;
        copia.Assign(origem);
        // No expected literal is given: the test only asks that source and copy agree, whatever
        // the bank's rule yields.
        EXPECT_EQ(copia.CalcularDigitoNossoNumero(), origem.CalcularDigitoNossoNumero());
        EXPECT_EQ(copia.CodigoBarra()->Codigo, origem.CodigoBarra()->Codigo);
    }
}

TEST(Modelo, CadaLeituraDoCodigoDeBarrasEUmObjetoNovo) {
    TTitulo t;
    t.Cedente.ContaBancaria.Banco.SetCodigo("341");
    auto a = t.CodigoBarra();
    auto b = t.CodigoBarra();
    // Both objects are alive at this point, so different addresses really mean two objects and not
    // memory used again.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->Codigo, b->Codigo);
}

TEST(Registro, VinteEOitoClassesPorNome) {
    const char* codigos[] = {"707", "237", "001", "004", "275", "356", "033", "341", "453", "422",
                             "399", "479", "409", "347", "653", "745", "748", "756", "104", "246",
                             "212", "643", "224", "021", "604", "329", "457", "094"};
    for (const char* codigo : codigos) {
        auto* cls = rtl::GetClass(NomeClasseBanco(codigo));
        // Stops before the null class is used below, and names the bank that is not registered.
        ASSERT_NE(cls, nullptr) << codigo;
        // The addresses are only looked up, not called; a bank that lacks one of these operations
        // would otherwise fail only when a title needs it.
        for (const char* op : {ops::GetNomeBanco, ops::CalcularDigitoNossoNumero, ops::GetCampoLivreCodigoBarra,
                               ops::FormatarBoleto, ops::GerarRemessa, ops::LerRetorno})
            EXPECT_NE(cls->MethodAddress(op), nullptr) << codigo << " " << op;
        // The created object is a temporary that lives until the end of this statement, long
        // enough for its class name to be compared.
        EXPECT_EQ(cls->Create()->ClassName(), NomeClasseBanco(codigo));
    }
    // The class name is TBanco plus the three-character code. A short code is padded first, and an
    // empty one gives 000.
    EXPECT_EQ(NomeClasseBanco("33"), "TBanco033");
    EXPECT_EQ(NomeClasseBanco(""), "TBanco000");
    TBanco b;
    b.SetCodigo("33");
    EXPECT_EQ(b.Nome(), "Santander");
}

namespace {

// Test doubles: a bank class without operations, and one whose operation fails.
int instanciasVivas = 0;
// Counts its own live instances, up in the constructor and down in the destructor, so a test can
// see whether the code that created one also released it.
struct BancoDeTeste : rtl::TObject {
    BancoDeTeste() { ++instanciasVivas; }
    ~BancoDeTeste() override { --instanciasVivas; }
};

// Has the return type and parameter of a digit calculation so that it can be registered as one,
// but leaves only by exception.
std::string Falha(const TTitulo&) {
    throw rtl::Exception("falha do banco");
}

// Registers the two test classes for as long as the object lives. The destructor removes them even
// when an assertion leaves the test early, so they do not stay in the shared registry.
struct Dubles {
    Dubles() {
        // Bank 998 has a class but no operations. Bank 997 uses the same class and registers a
        // digit calculation that raises.
        rtl::RegisterClass("TBanco998", [] { return std::unique_ptr<rtl::TObject>(new BancoDeTeste); });
        auto& info = rtl::RegisterClass("TBanco997", [] { return std::unique_ptr<rtl::TObject>(new BancoDeTeste); });
        info.RegisterMethod(ops::CalcularDigitoNossoNumero, TCalcularDigitoNossoNumero(&Falha));
    }
    ~Dubles() {
        rtl::UnRegisterClass("TBanco998");
        rtl::UnRegisterClass("TBanco997");
    }
};

} // namespace

TEST(Registro, AsSeisMensagensDeFalha) {
    // Must come before the calls below and stay in scope, because bank 998 exists only while this
    // object is alive.
    Dubles dubles;
    TTitulo semClasse;
    // No class is registered for this code, and the message must quote it in its normalised form,
    // 041.
    semClasse.Cedente.ContaBancaria.Banco.SetCodigo("41");
    TTitulo semOperacao;
    semOperacao.Cedente.ContaBancaria.Banco.SetCodigo("998");
    TBanco vazio;
    TBanco incompleto;
    incompleto.SetCodigo("998");

    // A bank without a code is reported as 000, while a bank with a class but no name operation
    // gets a different message.
    EXPECT_EQ(Mensagem([&] { vazio.Nome(); }), "O banco 000 não está disponível");
    EXPECT_EQ(Mensagem([&] { incompleto.Nome(); }), "O nome do banco 998 não está disponível");
    EXPECT_EQ(Mensagem([&] { semClasse.CalcularDigitoNossoNumero(); }),
              "Os boletos para o banco 041 não estão disponíveis");
    EXPECT_EQ(Mensagem([&] { semOperacao.DigitoNossoNumero(); }),
              "O cálculo do dígito do nosso número para o banco 998 não está disponível");
    EXPECT_EQ(Mensagem([&] { semClasse.CodigoBarra(); }), "Os boletos para o banco 041 não estão disponíveis");
    EXPECT_EQ(Mensagem([&] { semOperacao.CodigoBarra(); }),
              "A geração de código de barras para títulos do banco 998 não está disponível");

    // the slip's formatting is skipped without a class or an operation
    std::string ag = "a", nn = "n", cart = "c", esp = "e", uso = "u";
    FormatarBoletoDoBanco(semClasse, ag, nn, cart, esp, uso);
    FormatarBoletoDoBanco(semOperacao, ag, nn, cart, esp, uso);
    EXPECT_EQ(ag + nn + cart + esp + uso, "anceu");

    // a title of bank 229 is reported as 237's
    TTitulo t229;
    t229.Cedente.ContaBancaria.Banco.SetCodigo("229");
    EXPECT_EQ(Mensagem([&] { t229.CalcularDigitoNossoNumero(); }), "Os boletos para o banco 237 não estão disponíveis");
    // Looking up an operation that the class lacks must not leave the instance created for it
    // behind.
    EXPECT_EQ(instanciasVivas, 0);
}

TEST(Registro, InstanciaLiberadaQuandoAOperacaoFalha) {
    Dubles dubles;
    TTitulo t;
    t.Cedente.ContaBancaria.Banco.SetCodigo("997");
    // The bank's own message has to arrive unchanged, without being replaced by one of the
    // availability texts; the count below shows that the instance was destroyed while the
    // exception passed through.
    EXPECT_EQ(Mensagem([&] { t.CalcularDigitoNossoNumero(); }), "falha do banco");
    EXPECT_EQ(instanciasVivas, 0);
}

TEST(Mapeamento, ListasMontadasNaCarga) {
    // Stops the test if the load did not happen, since the lines below dereference the lists.
    ASSERT_NE(ListaCamposTitulo, nullptr);
    EXPECT_EQ(ListaCamposTitulo->Count(), 59);
    EXPECT_EQ(ListaCamposTipoImpressao->Count(), 1);
    EXPECT_EQ(ListaCamposCedente->Count(), 11);
    EXPECT_EQ(ListaCamposConta->Count(), 10);
    EXPECT_EQ(ListaCamposConvenio->Count(), 15);

    // Each column name in a list carries an object with the API name and the JSON type; IndexOf
    // finds the position that Objects then takes.
    auto* valor = ListaCamposTitulo->Objects(ListaCamposTitulo->IndexOf("VALOR"));
    EXPECT_EQ(valor->NomeColunaAPI(), "TituloValor");
    EXPECT_EQ(valor->TipoDoCampoJSON(), tpMoney);
    int vazios = 0;
    // Adds 1 for each entry without a column name. Such entries cannot be told apart by name, so
    // later checks address them by position.
    for (int i = 0; i < ListaCamposTitulo->Count(); ++i)
        vazios += ListaCamposTitulo->Strings(i).empty();
    EXPECT_EQ(vazios, 26);
    EXPECT_EQ(ListaCamposTitulo->Objects(ListaCamposTitulo->IndexOf(""))->NomeColunaAPI(), "TituloCodDesconto");
    // Positions are part of what is tested: an entry inserted before this one moves it and breaks
    // the check.
    EXPECT_EQ(ListaCamposTitulo->Objects(37)->NomeColunaAPI(), "titulocodprotesto");
    EXPECT_EQ(ListaCamposTitulo->Objects(58)->TipoDoCampoJSON(), tpBoolean);
    EXPECT_EQ(ListaCamposTipoImpressao->Objects(0)->NomeColunaAPI(), "TipoImpressao");
    EXPECT_EQ(ListaCamposTipoImpressao->Objects(0)->TipoDoCampoJSON(), tpInteger);

    auto* cnpj = ListaCamposCedente->Objects(ListaCamposCedente->IndexOf("CedenteCPFCNPJ"));
    EXPECT_EQ(cnpj->NomeColunaDataSet(), "");
    EXPECT_EQ(cnpj->NomeColunaAPI(), "");
    EXPECT_EQ(ListaCamposConta->Objects(9)->TipoDoCampoJSON(), tpBoolean);
    EXPECT_EQ(ListaCamposConta->Strings(9), "ContaImpressaoAtualizada");
    EXPECT_EQ(ListaCamposConvenio->Objects(ListaCamposConvenio->IndexOf("Conta"))->TipoDoCampoJSON(), tpInteger);
    EXPECT_EQ(ListaCamposConvenio->Strings(14), "ConvenioNossoNumeroBanco");
}

TEST(Mapeamento, DescarregarLiberaCadaObjetoUmaVez) {
    const int antes = TDeDadosParaJSON::Instancias();
    // One mapping object exists for each entry of the five lists, 96 in all. The terms are the
    // counts checked in the previous test and have to change with them.
    EXPECT_EQ(antes, 59 + 1 + 11 + 10 + 15);
    Initialize(); // a repeated load builds nothing twice
    EXPECT_EQ(TDeDadosParaJSON::Instancias(), antes);
    // Unloading must release every object once and set the list pointers to null, so that a later
    // Initialize can tell it has to build them again.
    Finalize();
    EXPECT_EQ(TDeDadosParaJSON::Instancias(), 0);
    EXPECT_EQ(ListaCamposTitulo, nullptr);
    EXPECT_EQ(ListaCamposTipoImpressao, nullptr);
    EXPECT_EQ(ListaCamposCedente, nullptr);
    EXPECT_EQ(ListaCamposConta, nullptr);
    EXPECT_EQ(ListaCamposConvenio, nullptr);
    // A second unload finds nothing left and must do nothing. The load after it rebuilds the same
    // 96 objects and puts back the state that any test running later expects.
    Finalize();
    Initialize();
    EXPECT_EQ(TDeDadosParaJSON::Instancias(), antes);
}
