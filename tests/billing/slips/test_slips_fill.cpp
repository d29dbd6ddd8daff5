// Slip layouts and their fills: layout choice, the bank rules of the printed boxes, the instruction lines, the
// special layouts, pagination, and golden page dumps of the four layouts.
#include "Fixture.h"

#include "billing/BoletoPreencher.h"
#include "billing/BoletoSaida.h"
#include "tests/common/UserLocale.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace slips_teste;

namespace {

// Runs during static initialisation, so the environment is registered before any test starts.
// GoogleTest takes ownership of the raw pointer and deletes it; the variable itself exists so that
// the call can stand at namespace scope.
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

// Turns an expected exception into a value that EXPECT_EQ can compare. When f returns normally the
// marker text comes back, so a missing exception shows as an ordinary mismatch; an exception
// outside the rtl::Exception family passes through and fails the test.
std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(nada levantado)";
}

// Keeps a title together with the report filled from it. Members are destroyed in reverse order,
// so the report goes before its title.
struct Preenchido {
    TTitulo t;
    std::unique_ptr<TSlipReport> r;
    // The reference points into the report's own label, so it must not outlive this object.
    const std::string& operator[](const std::string& nome) const { return r->Label(nome).Caption; }
    // Copies a memo into a vector so that one EXPECT_EQ checks the lines, their number and their
    // order together.
    std::vector<std::string> Linhas(const std::string& memo) const {
        std::vector<std::string> v;
        for (int i = 0; i < r->Memo(memo).Lines.Count(); ++i)
            v.push_back(r->Memo(memo).Lines[i]);
        return v;
    }
};

// Fills the title's layout after `ajustar` changed the prepared title.
std::unique_ptr<Preenchido> Preencher(const std::string& banco, const std::function<void(TTitulo&)>& ajustar = {}) {
    // The pair is allocated on the heap, so the title keeps its address when the result is handed
    // to the test.
    auto p = std::make_unique<Preenchido>();
    PrepararTitulo(p->t, banco);
    // The order matters: PrepararTitulo sets the defaults first, so the adjustment can override
    // them, and it has to come before CriarBoletoPreenchido because the layout is both chosen and
    // filled from the title in that call. An empty function tests false and leaves the prepared
    // title as it is.
    if (ajustar) ajustar(p->t);
    p->r = CriarBoletoPreenchido(p->t);
    return p;
}

// Reads in binary mode so that the comparison is byte for byte, with no newline translation. A
// file that cannot be opened yields an empty string, so a missing golden file is reported as a
// difference and not as a separate error.
std::string Ler(const std::string& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// Among these banks the registration flag changes the layout for 399 alone: 0 gives
// TBoletoSemRegistro and 1 the general TBoleto, while 104 gets TBoleto104 with either value.
TEST(SlipLayout, ChosenByBankAndRegistration) {
    struct Caso {
        const char* banco;
        int registrada;
        const char* layout;
    } casos[] = {
        {"399", 0, "TBoletoSemRegistro"}, {"399", 1, "TBoleto"}, {"104", 0, "TBoleto104"}, {"104", 1, "TBoleto104"},
        {"021", 1, "TBoleto021"},         {"341", 0, "TBoleto"}, {"001", 1, "TBoleto"}};
    for (const auto& c : casos) {
        auto p = Preencher(c.banco, [&](TTitulo& t) { t.CobrancaRegistrada = c.registrada; });
        // The choosing function and the class of the object really created are checked separately,
        // so the two cannot drift apart unnoticed.
        EXPECT_EQ(LayoutDoTitulo(p->t), c.layout) << c.banco;
        EXPECT_EQ(p->r->ClassName(), c.layout) << c.banco;
    }
}

// Golden dumps of the page model: every position, font and text of the four layouts for one fixed title.
TEST(SlipLayout, GoldenPagesOfTheFourLayouts) {
    struct Caso {
        const char* banco;
        int registrada;
        const char* arquivo;
    } casos[] = {{"341", 1, "boleto_341.txt"},
                 {"021", 1, "boleto_021.txt"},
                 {"104", 1, "boleto_104.txt"},
                 {"399", 0, "boleto_399_sem_registro.txt"}};
    // The variable's presence is what counts, so even an empty value rewrites the golden files. In
    // that mode each dump is written and then read straight back; a run without the variable is
    // what compares the two locales with the stored file.
    const bool atualizar = std::getenv("UPDATE_GOLDEN") != nullptr;
    // the same pages in the plants' locale, whose decimal point is a comma, as in C
    for (const char* locale : {"C.UTF-8", testes::kLocaleDasPlantas}) {
        // Has to stay in scope through both the fill and the dump, because each of them turns
        // numbers into text. Both locales are held to the same golden file, so a position or an
        // amount that followed the process locale would show up as a difference.
        testes::ProcessLocale in(locale);
        SKIP_WITHOUT_LOCALE(in);
        for (const auto& c : casos) {
            // Switches on the delivery proof and an instalment text so that the dumps cover these
            // optional parts as well.
            auto p = Preencher(c.banco, [&](TTitulo& t) {
                t.CobrancaRegistrada = c.registrada;
                t.ImprimeComprovanteEntrega = aSim;
                t.Parcela = "1/3";
            });
            const std::string dump = report::DumpPages(p->r->Prepare());
            const std::string arquivo = std::string(TEST_DATA_DIR) + "/golden/" + c.arquivo;
            // The temporary stream is closed at the end of this statement, so the Ler call below
            // sees the complete file.
            if (atualizar) std::ofstream(arquivo, std::ios::binary) << dump;
            // On a difference the new dump is left beside the test's output for a diff.
            if (dump != Ler(arquivo)) {
                // Written under the bare file name, that is, into the working directory. Both
                // locales use the same name, so when both differ the dump of the later one
                // remains.
                std::ofstream(std::string(c.arquivo) + ".actual", std::ios::binary) << dump;
                // A non-fatal failure, so the remaining layouts are still compared after the first
                // difference.
                ADD_FAILURE() << "page dump differs from golden/" << c.arquivo << " under " << locale << ": see "
                              << c.arquivo << ".actual";
            }
        }
    }
}

TEST(SlipLayout, UnfilledLayoutsShowTheirLayoutTexts) {
    // The layouts are constructed directly, with no title and no fill, so the captions seen here
    // are the ones the layout itself defines. Memo lines count from zero, which is why index 8
    // holds "Linha 9".
    TBoleto b;
    EXPECT_EQ(b.Label("txtCodigoBanco3").Caption, "000-0");
    EXPECT_EQ(b.Label("txtNomeBanco").Caption, "txtNomeBanco");
    EXPECT_EQ(b.Memo("txtInstrucoes2").Lines[8], "Linha 9");
    // The layouts do not share one set of controls. Code that addresses controls by name across
    // layouts has to ask Has first or keep to names that the layout at hand contains.
    TBoletoSemRegistro s;
    EXPECT_FALSE(s.Has("txtLinhaDigitavel"));
    EXPECT_FALSE(s.Has("txtCIP3"));
    EXPECT_TRUE(s.Has("txtParcela2"));
    TBoleto104 c;
    EXPECT_FALSE(c.Has("txtCip2"));
    EXPECT_TRUE(c.Has("txtLinhaDigitavel4"));
    TBoleto021 e;
    EXPECT_FALSE(e.Has("txtNomeBanco"));
    EXPECT_TRUE(e.Has("txtChaveASBACE2"));
}

// Parts on pages: the compensation form moves to a second page only when the enabled bands do not fit on one.
TEST(SlipLayout, PagesByEnabledParts) {
    // The same choice of parts can need a different number of pages: with the registration form
    // alone, 341 stays on one page while 104 and 399 take two. For 341 it takes both optional
    // parts together to force the second page.
    struct Caso {
        const char* banco;
        int registrada;
        bool entrega, registro;
        int paginas;
    } casos[] = {{"341", 1, false, false, 1}, {"341", 1, true, false, 1}, {"341", 1, false, true, 1},
                 {"341", 1, true, true, 2},   {"104", 1, false, true, 2}, {"399", 0, false, true, 2},
                 {"021", 1, true, false, 1}};
    for (const auto& c : casos) {
        auto p = Preencher(c.banco, [&](TTitulo& t) {
            t.CobrancaRegistrada = c.registrada;
            t.ImprimeComprovanteEntrega = c.entrega ? aSim : aNao;
            t.ImprimeFichaRegistro = c.registro ? tSim : tNao;
        });
        auto paginas = p->r->Prepare();
        SCOPED_TRACE(std::string(c.banco) + (c.entrega ? " entrega" : "") + (c.registro ? " registro" : ""));
        // Fatal, because the loops below rely on this page count.
        ASSERT_EQ(paginas.PageCount(), c.paginas);
        const auto& lugares = p->r->Placements();
        // Two bands are placed in every case, and each enabled option adds one, since a bool
        // counts as 0 or 1 in the sum: 341 with both options expects 2 + 1 + 1 = 4 placements.
        // Being fatal, the check also protects the back() calls that follow.
        ASSERT_EQ(lugares.size(), 2u + c.entrega + c.registro);
        EXPECT_EQ(lugares.back().Band, "bandDetalhe");
        EXPECT_EQ(lugares.back().Page, c.paginas);
        // Nothing prints outside its band (the images kept below the payer's part never print), nor off the page.
        for (int pg = 1; pg <= paginas.PageCount(); ++pg)
            for (const auto& item : paginas.Pages[pg - 1].Items) {
                // An item passes if its top lies in some band placed on the same page. The upper
                // edge allows 0.01 for rounding; the lower edge is exclusive, so an item starting
                // exactly where a band ends does not belong to that band.
                bool dentro = false;
                for (const auto& l : lugares)
                    dentro |= l.Page == pg && item.Rect.Top >= l.Top - 0.01 && item.Rect.Top < l.Top + l.Height;
                EXPECT_TRUE(dentro) << "page " << pg << " item at " << item.Rect.Top << " " << item.Text;
                EXPECT_LE(item.Rect.Top, 297.0);
            }
    }
}

// The bank rules of the general layout: logo, bank name, local-payment caption and bank code box.
TEST(SlipFill, BankRulesOfTheGeneralLayout) {
    // A null code means the plain "bank number-check digit" form, while a given string is an
    // exception to it. The correspondent bank can decide that exception: 237 prints 237-2 with
    // correspondent 229 but 237-4 with 707. For 094 the payer's part and the delivery proof differ
    // as well.
    struct Caso {
        const char* banco;
        const char* correspondente;
        const char* codigo;        // payer's part
        const char* codigoEntrega; // delivery proof
        const char* legenda;       // empty: the "any agency" caption with the bank's name
        const char* logo;          // the payer's part's logo left, or ""
        bool nomeFica;             // the bank name stays beside the logo
    } casos[] = {
        {"094", "", "094-1", "094-9", "", "imgNomeBancoFinaxis", false},
        {"756", "", nullptr, nullptr, "", "imgNomeBancoSicoob", false},
        {"748", "", "748-X", "748-X", "", "imgNomeBancoSicredi", false},
        {"329", "", "329-8", "329-8", "Local de Pagamento", "imgNomeBancoQI", false},
        {"237", "229", "237-2", "237-2", "Local de Pagamento", "", true},
        {"237", "707", "237-4", "237-4", "Local de Pagamento", "", true},
        {"399", "", nullptr, nullptr, "Local de Pagamento (Pagar preferencialmente em agência do HSBC)", "imgNomeBanco",
         true},
        {"341", "", nullptr, nullptr, "Local de Pagamento (ATÉ O VENCIMENTO PAGUE PREFERENCIALMENTE NO ITAU)",
         "imgNomeBancoItau", false},
        {"409", "", nullptr, nullptr, "Local de Pagamento:   Até o vencimento pagável em qualquer Banco.", "", true},
        {"001", "", nullptr, nullptr, "Local de Pagamento", "", true},
        {"004", "", nullptr, nullptr, "", "", true},
        {"033", "", nullptr, nullptr, "", "imgNomeBancoSantander", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.banco) + "/" + c.correspondente);
        auto p = Preencher(c.banco, [&](TTitulo& t) {
            t.Cedente.ContaBancaria.BancoCorrespondente = c.correspondente;
            t.ImprimeComprovanteEntrega = aSim;
            // Given in mixed case with an accented letter, so that the upper-casing of the printed
            // box can be told apart from text copied unchanged.
            t.LocalPagamento = "Pagável em qualquer banco";
        });
        // Taken from the title's bank and not from the label, because the label is emptied for the
        // banks whose logo replaces the name while the caption still needs the name.
        const std::string nomeBanco = p->t.Cedente.ContaBancaria.Banco.Nome();
        const std::string padrao = c.banco + std::string("-") + p->t.Cedente.ContaBancaria.Banco.Digito();
        EXPECT_EQ((*p)["txtCodigoBanco"], c.codigo ? c.codigo : padrao);
        EXPECT_EQ((*p)["txtCodigoBanco3"], c.codigo ? c.codigo : padrao);
        EXPECT_EQ((*p)["txtCodigoBancoEntrega"], c.codigoEntrega ? c.codigoEntrega : padrao);
        // Having a logo does not by itself remove the name: 399 shows both, whereas 341 shows the
        // logo alone.
        EXPECT_EQ((*p)["txtNomeBanco"], c.nomeFica ? nomeBanco : "");
        // the bank's name, also where its label gives way to the logo (never "... Agência )")
        const std::string legenda =
            *c.legenda ? c.legenda
                       : "Local de Pagamento (Pagável preferencialmente em qualquer Agência " + nomeBanco + ")";
        EXPECT_EQ((*p)["lblLocalPagamento"], legenda);
        // Goes through the whole logo table, so the test also catches a second logo left on the
        // slip. Where the expected name is "", every picture has to be empty.
        for (const auto& l : LogosBoleto())
            EXPECT_EQ(p->r->Image(l.Recibo).Picture.Empty(), std::string(l.Recibo) != c.logo) << l.Recibo;
        // Bank 409 prints the payment place as typed; the other rows print it in upper case.
        EXPECT_EQ((*p)["txtLocalPagamento"],
                  std::string(c.banco) == "409" ? "Pagável em qualquer banco" : "PAGÁVEL EM QUALQUER BANCO");
    }
}

TEST(SlipFill, BoxesOfTheGeneralLayout) {
    auto p = Preencher("399", [](TTitulo& t) {
        t.ImprimeFichaRegistro = tSim;
        t.AceiteDocumento = adSim;
        // A negative discount leaves its box blank instead of printing a minus sign, while the
        // charged amount of 1300.5 appears as "1.300,50" with a point for thousands and a comma
        // for decimals.
        t.DescontoAbatimento = Currency(-1);
        t.ValorCobrado = Currency(1300.5);
        t.ValorOutrosCreditos = Currency(0);
    });
    const auto& P = *p;
    // The suffix selects the part: none for the payer's receipt, 2 for the registration form, 3
    // for the compensation form. Comparing all three against the same values shows that the parts
    // agree with one another.
    for (const char* s : {"", "2", "3"}) {
        const std::string k = s;
        SCOPED_TRACE("part " + k);
        EXPECT_EQ(P["txtDataVencimento" + k], "31/12/2026");
        EXPECT_EQ(P["txtDataDocumento" + k], "01/12/2026");
        EXPECT_EQ(P["txtDataProcessamento" + k], "12/12/2026");
        EXPECT_EQ(P["txtAgenciaCodigoCedente" + k], P["txtAgenciaCodigoCedente"]);
        EXPECT_EQ(P["txtEspecieDocumento" + k], "PD");
        EXPECT_EQ(P["txtEspecieMoeda" + k], "REAL");
        EXPECT_EQ(P["txtAceite" + k], "S");
        EXPECT_EQ(P["txtValorDocumento" + k], "1.234,56");
        EXPECT_EQ(P["txtValorDescontoAbatimento" + k], "");
        EXPECT_EQ(P["txtValorCobrado" + k], "1.300,50");
        EXPECT_EQ(P["txtValorMoraMultaB" + k], "");
        EXPECT_EQ(P["txtQuantidadeMoeda" + k], "");
        // The write-off code box repeats the nosso número of its own part, so a change to how that
        // number is formatted changes both boxes.
        EXPECT_EQ(P["txtCodigoBaixa" + k], P["txtNossoNumero" + k]);
        EXPECT_EQ(P["txtSacadoNome" + k], "AÇOUGUE SÃO JOÃO LTDA");
        EXPECT_EQ(P["txtSacadoCPFCGC" + k], "CNPJ: 98.765.432/0001-10");
        EXPECT_EQ(P["txtSacadoRuaNumeroComplemento" + k], "RUA DAS FLORES, 120   SALA 2");
        EXPECT_EQ(P["txtSacadoCEPBairroCidadeEstado" + k], "75000-123    CENTRO    ANÁPOLIS    GO");
        EXPECT_EQ(P["txtNomeCedente" + k], "FRIGORÍFICO VALE VERDE LTDA");
        // The CIP control's name comes from NomeControle for the given part instead of being built
        // from the suffix as for the other boxes.
        EXPECT_EQ(P[NomeControle("txtCIP", k.empty()  ? TParteBoleto::Recibo
                                           : k == "2" ? TParteBoleto::Registro
                                                      : TParteBoleto::Compensacao)],
                  "865");
    }
    EXPECT_EQ(p->r->Image("imgNomeBanco03").Picture.Logo, "HSBC");
    // The title starts with a space here, and it carries the payer's name as stored, unlike the
    // printed box, which is in upper case.
    EXPECT_EQ(p->r->ReportTitle,
              " Cobrança - 4512-1  " + p->t.Cedente.ContaBancaria.Banco.Nome() + " - Sacado: Açougue São João Ltda");
    // no guarantor: the whole line is empty, caption included
    EXPECT_EQ(P["lblSacadoAvalista"], "");
    EXPECT_EQ(P["txtSacadoAvalistaNome3"], "");
}

TEST(SlipFill, PayerGuarantorAndSpecialCases) {
    auto p = Preencher("341", [](TTitulo& t) {
        // An inscription of the "other" kind is printed exactly as typed, with neither a mask nor
        // a CPF or CNPJ prefix.
        t.Sacado.TipoInscricao = tiOutro;
        t.Sacado.NumeroCPFCGC = "EX-12345";
        t.SacadoAvalista.Nome = "Cooperativa Sul";
        t.SacadoAvalista.TipoInscricao = tiPessoaFisica; // printed as a CNPJ whatever its kind
        t.SacadoAvalista.NumeroCPFCGC = "11222333000181";
        t.DataDocumento = 0;
        t.CobrancaRegistrada = 0;
        // A non-zero amount on purpose: the empty box checked below then proves that the value was
        // cleared, not that there was nothing to print.
        t.ValorCobrado = Currency(10);
    });
    const auto& P = *p;
    EXPECT_EQ(P["txtSacadoCPFCGC"], "EX-12345");
    EXPECT_EQ(P["txtSacadoAvalistaNome"], "COOPERATIVA SUL");
    EXPECT_EQ(P["txtSacadoAvalistaCPFCGC3"], "CNPJ: 11.222.333/0001-81");
    EXPECT_EQ(P["lblSacadoAvalista"], "Sacador / Avalista ");
    // a title without a document date prints an empty box, not the calendar's day zero
    EXPECT_EQ(P["txtDataDocumento"], "");
    // bank 341 without registration: carteira, value boxes and their captions are emptied
    for (const char* c : {"txtCarteira", "txtValorCobrado3", "lblOutrasDeducoes", "lblOutrosAcrescimos3"})
        EXPECT_EQ(P[c], "") << c;

    auto cpf = Preencher("001", [](TTitulo& t) {
        t.Sacado.TipoInscricao = tiPessoaFisica;
        t.Sacado.NumeroCPFCGC = "123.456.789-09"; // typed with its punctuation: the mask gets the digits
        t.Cedente.ContaBancaria.BancoCorrespondente = "637";
        t.Cedente.EnderecoCedente.clear();
    });
    EXPECT_EQ((*cpf)["txtSacadoCPFCGC"], "CPF: 123.456.789-09");
    // a payer with no address: both address lines empty, without the separators and the CEP's dash
    auto esvazia = [](TEndereco& e) {
        // Every component has to be emptied, because a single remaining one brings the separators
        // back, as the city-only case further down shows.
        e.Rua = e.Numero = e.Complemento = e.Bairro = e.Cidade = "";
        e.SetEstado("");
        e.SetCEP("");
    };
    auto semEndereco = Preencher("104", [&](TTitulo& t) { esvazia(t.Sacado.Endereco); });
    for (const char* c : {"txtSacadoRuaNumeroComplemento", "txtSacadoCEPBairroCidadeEstado",
                          "txtSacadoRuaNumeroComplemento3", "txtSacadoCEPBairroCidadeEstado3"})
        EXPECT_EQ((*semEndereco)[c], "") << c;
    // one part given: the line keeps its separators, as for any address
    auto soCidade = Preencher("104", [&](TTitulo& t) {
        esvazia(t.Sacado.Endereco);
        t.Sacado.Endereco.Cidade = "Anápolis";
    });
    EXPECT_EQ((*soCidade)["txtSacadoRuaNumeroComplemento"], ",    ");
    // a guarantor who is a person: eleven digits print as a CPF, not squeezed into the CNPJ mask
    for (const char* numero : {"98765432100", "987.654.321-00"}) {
        auto avalista = Preencher("001", [numero](TTitulo& t) {
            t.SacadoAvalista.Nome = "Maria Souza";
            t.SacadoAvalista.NumeroCPFCGC = numero;
        });
        EXPECT_EQ((*avalista)["txtSacadoAvalistaCPFCGC"], "CPF: 987.654.321-00") << numero;
        EXPECT_EQ((*avalista)["txtSacadoAvalistaCPFCGC3"], "CPF: 987.654.321-00") << numero;
    }
    // Back to the bank 001 title built earlier. The CNPJ appended to the beneficiary's name is
    // printed as bare digits, unlike the masked number in the payer's box.
    EXPECT_EQ((*cpf)["txtNomeCedente3"], "FRIGORÍFICO VALE VERDE LTDA      CNPJ: 12345678000195");
    EXPECT_EQ(cpf->r->Label("txtLocalPagamento").Font.Size, 7);
}

TEST(SlipFill, BeneficiaryAddressMovesTheName) {
    struct Caso {
        const char* endereco;
        // Expected positions on the compensation form: nome is the name label's top, endLeft is
        // that same label's left edge, and legenda is the top of its caption.
        int nome, endLeft, legenda;
        bool visivel;
    } casos[] = {{"Rua A, 1", 63, 48, 65, true}, {"", 72, 8, 61, false}};
    // With an address the name moves up to 63 and right to 48, making room for the address label.
    // Without one the name drops to 72 at the left edge 8, its caption sits at 61, and the address
    // label is hidden as well as empty.
    for (const auto& c : casos) {
        auto p = Preencher("341", [&](TTitulo& t) { t.Cedente.EnderecoCedente = c.endereco; });
        auto& nome = p->r->Label("txtNomeCedente3");
        auto& endereco = p->r->Label("txtEnderecoCedente3");
        EXPECT_EQ(nome.Top, c.nome);
        EXPECT_EQ(nome.Left, c.endLeft);
        EXPECT_EQ(p->r->Label("lblNomeCedente3").Top, c.legenda);
        EXPECT_EQ(endereco.Visible, c.visivel);
        EXPECT_EQ(endereco.Caption, c.endereco);
    }
}

TEST(SlipFill, PayersReceiptHeader) {
    // The flag puts the digitable line on the payer's receipt, identical to the one on the
    // compensation form, and changes the heading from one label to another. Without it the line's
    // label is both emptied and hidden.
    auto com = Preencher("341", [](TTitulo& t) { t.Cedente.LinhaDigitavelRecibPagador = "1"; });
    EXPECT_EQ((*com)["txtLinhaDigitavel"], (*com)["txtLinhaDigitavel3"]);
    EXPECT_EQ((*com)["lblReciboPagador"], "Recibo Pagador");
    EXPECT_FALSE(com->r->Label("lblReciboSacado").Visible);
    auto sem = Preencher("341");
    EXPECT_EQ((*sem)["txtLinhaDigitavel"], "");
    EXPECT_FALSE(sem->r->Label("txtLinhaDigitavel").Visible);
    EXPECT_TRUE(sem->r->Label("lblReciboSacado").Visible);
    // The compensation form carries the full formatted line and the bar code whether or not the
    // receipt repeats the line.
    EXPECT_EQ((*sem)["txtLinhaDigitavel3"].size(), 54u);
    EXPECT_FALSE(sem->r->Image("imgCodigoBarras3").Picture.Empty());
}

TEST(SlipFill, InstructionLines) {
    // Sets the flag that generates the standard lines, plus the values they are built from. Titles
    // prepared without this function print just their own instructions.
    auto padrao = [](TTitulo& t) {
        t.GeraObsevacaoPadraoVariaveis = 1;
        t.DataProtesto = rtl::EncodeDate(2027, 1, 15);
        t.ValorAbatimento = Currency(10);
        t.ValorDesconto = Currency(1234.5);
        t.ValorMoraJuros = Currency(0.41);
        t.DataMoraJuros = rtl::EncodeDate(2027, 1, 1);
    };
    // The order is part of the expectation: protest, abatement, discount, interest.
    const std::vector<std::string> linhasPadrao = {
        "Protestar em 15/01/2027", "Conceder abatimento de R$ 10,00 para pagamento até 31/12/2026",
        "Conceder desconto de R$ 1.234,50",
        "Cobrar juros de R$ 0,41 por dia de atraso para pagamento a partir de 01/01/2027"};
    const std::string propria = "Não receber após 30 dias do vencimento.";

    auto geral = Preencher("341", padrao);
    auto esperado = linhasPadrao;
    // In the general case the title's own instruction follows the generated lines; for bank 329,
    // checked next, it comes before them.
    esperado.push_back(propria);
    EXPECT_EQ(geral->Linhas("txtInstrucoes"), esperado);
    EXPECT_EQ(geral->Linhas("txtInstrucoes3"), esperado);

    auto qi = Preencher("329", padrao);
    esperado = linhasPadrao;
    esperado.insert(esperado.begin(), propria);
    EXPECT_EQ(qi->Linhas("txtInstrucoes"), esperado);

    // Correspondent 320 appends three lines after the title's own instruction: the notice of
    // fiduciary assignment, the beneficiary with its CNPJ, and its address.
    auto fiduciario = Preencher("341", [](TTitulo& t) { t.Cedente.ContaBancaria.BancoCorrespondente = "320"; });
    EXPECT_EQ(fiduciario->Linhas("txtInstrucoes"),
              (std::vector<std::string>{
                  propria, "Titulo cedido fiduciariamente, não pagar diretamente a Frigorífico Vale Verde Ltda",
                  "Frigorífico Vale Verde Ltda CNPJ: 12345678000195",
                  "Rod. GO-060, km 12 - 75380000 Zona Rural Trindade GO"}));
    // The unregistered layout prints three lines in all for the same correspondent, one fewer than
    // the general layout.
    auto semRegistro = Preencher("399", [](TTitulo& t) {
        t.CobrancaRegistrada = 0;
        t.Cedente.ContaBancaria.BancoCorrespondente = "320";
    });
    EXPECT_EQ(semRegistro->Linhas("txtInstrucoes").size(), 3u);

    // With no instructions and no standard lines the memos have to end up empty, so the fill must
    // also remove the "Linha n" texts that the layout starts with.
    auto vazio = Preencher("341", [](TTitulo& t) { t.Instrucoes().Clear(); });
    EXPECT_TRUE(vazio->Linhas("txtInstrucoes").empty());
    EXPECT_TRUE(vazio->Linhas("txtInstrucoes3").empty());
}

TEST(SlipFill, InvalidNossoNumeroWritesNothing) {
    for (const char* nn : {"", "0", "000"}) {
        TTitulo t;
        PrepararTitulo(t, "341");
        t.NossoNumero = nn;
        // The layout is created here, not through Preencher, so that it can still be inspected
        // after the exception. The untouched caption and the empty report title show that the
        // number is checked before those are written.
        TBoleto b;
        EXPECT_EQ(Mensagem([&] { PreencherBoleto(t, b); }),
                  "Nosso Número em branco ou Inválido (" + t.NossoNumero + ")!");
        EXPECT_EQ(b.Label("txtNossoNumero").Caption, "Nosso Número");
        EXPECT_EQ(b.ReportTitle, "");
    }
    // a nosso número that is no number at all: a conversion error that names it
    for (const char* nn : {"12A", "../1"}) {
        TTitulo t;
        PrepararTitulo(t, "341");
        t.NossoNumero = nn;
        TBoleto b;
        // The fill runs twice on the same layout, first to check the exception's type and then its
        // message. The second call fails in the same way, so the first attempt left nothing behind
        // that changes the outcome.
        EXPECT_THROW(PreencherBoleto(t, b), rtl::EConvertError);
        EXPECT_EQ(Mensagem([&] { PreencherBoleto(t, b); }), std::string("Nosso Número em branco ou Inválido (") + nn + ")!");
        EXPECT_EQ(b.ReportTitle, "");
    }
    // a bank without a rule class fails in the bank's own operation, unchanged
    TTitulo semClasse;
    // Preparing a title for an unknown bank succeeds; the error appears once the filled slip is
    // requested, with the bank's own message instead of the nosso número text.
    PrepararTitulo(semClasse, "999");
    EXPECT_EQ(Mensagem([&] { CriarBoletoPreenchido(semClasse); }), "O banco 999 não está disponível");
}

TEST(SlipFill, Bank021PrintsTheKeyOfThisTitle) {
    // First print, no digitable line on the payer's receipt and no key left on the title: every part still shows
    // the key of the title's own bar code.
    auto p = Preencher("021", [](TTitulo& t) {
        t.ChaveASBACE.clear();
        t.ImprimeComprovanteEntrega = aSim;
        t.ImprimeFichaRegistro = tSim;
    });
    // Read after the fill: the key was cleared beforehand, so its 25 characters show that the fill
    // stores the computed key back on the title. The labels are then compared with that stored
    // value.
    const std::string chave = p->t.ChaveASBACE;
    ASSERT_EQ(chave.size(), 25u);
    for (const char* c : {"txtChaveASBACE1", "txtChaveASBACE2", "txtChaveASBACE3"})
        EXPECT_EQ((*p)[c], "CHAVE ASBACE: " + chave) << c;
    for (const char* img : {"imgNomeBancoEntregaBanestes", "imgNomeBancoBanestes1", "imgNomeBancoBanestes3"})
        EXPECT_EQ(p->r->Image(img).Picture.Logo, "Banestes");
    EXPECT_EQ((*p)["txtCIP3"], "865");
    // the compensation form never shows the beneficiary's address
    EXPECT_FALSE(p->r->Label("txtEnderecoCedente3").Visible);
    // The address stays visible on the payer's receipt, so the rule of hiding it concerns the
    // compensation form and not the whole slip.
    EXPECT_TRUE(p->r->Label("txtEnderecoCedente").Visible);
    EXPECT_EQ(p->r->Label("txtLocalPagamento3").Font.Size, 8);
    EXPECT_EQ((*p)["lblLocalPagamento"],
              "Local de Pagamento (Pagável preferencialmente em qualquer agência até o vencimento)");
}

TEST(SlipFill, Bank104) {
    auto p = Preencher("104", [](TTitulo& t) {
        t.ImprimeFichaRegistro = tSim;
        // Adds the responsibility notice to the instruction captions. The two captions are not
        // identical: the one on the registration form has a full stop before the closing
        // parenthesis.
        t.Cedente.ContaBancaria.BoletoResponsabilidade = "S";
    });
    const auto& P = *p;
    // This layout has a fourth label for the digitable line, and it has to be filled with the same
    // text as the compensation form's label.
    EXPECT_EQ(P["txtLinhaDigitavel4"], P["txtLinhaDigitavel3"]);
    EXPECT_EQ(P["txtLinhaDigitavel4"].size(), 54u);
    for (const char* c : {"txtNomeBanco", "txtNomeBanco2", "txtNomeBanco3"})
        EXPECT_EQ(P[c], "") << c;
    EXPECT_EQ(P["lblLocalPagamento3"], "Local de Pagamento");
    EXPECT_EQ(P["lblInstrucoes"], "Instruções (Texto de Responsabilidade do Sacador/Avalista)");
    EXPECT_EQ(P["lblInstrucoes2"], "Instruções (Texto de Responsabilidade do Sacador/Avalista.)");
    EXPECT_EQ(P["txtAgenciaCodigoCedente"], P["txtAgenciaCodigoCedente3"]);
    EXPECT_EQ(P["txtCodigoBaixa3"], P["txtNossoNumero3"]);
}

TEST(SlipFill, UnregisteredBank399) {
    auto p = Preencher("399", [](TTitulo& t) {
        t.CobrancaRegistrada = 0;
        // Switched on to show that this layout ignores it: the nosso número below is still printed
        // without a check digit.
        t.Cedente.ContaBancaria.ImprimirDigitoBoleto = 1;
        t.Parcela = "2/5";
        // In this layout the complement supplies the second address line of the beneficiary, as
        // the check on txtCedenteCEPEstado shows.
        t.Cedente.Endereco.Complemento = "75380-000 TRINDADE GO";
        t.ImprimeComprovanteEntrega = aSim;
    });
    const auto& P = *p;
    for (const char* s : {"", "3"}) {
        const std::string k = s;
        EXPECT_EQ(P["txtEspecieDocumento" + k], "");
        EXPECT_EQ(P["txtAceite" + k], "");
        EXPECT_EQ(P["txtDataProcessamento" + k], "");
        EXPECT_EQ(P["txtCodigoBaixa" + k], "");
        EXPECT_EQ(P["txtEspecieMoeda" + k], "REAL");
        EXPECT_EQ(P["txtNossoNumero" + k], "1234567890"); // never with the check digit
        EXPECT_EQ(P["txtParcela" + k], "2/5");
        EXPECT_EQ(P["txtNomeCedente" + k], "FRIGORÍFICO VALE VERDE LTDA      CNPJ: 12345678000195");
        EXPECT_EQ(P["lblLocalPagamento" + k], "Local de Pagamento (Pagar preferencialmente em agência do HSBC)");
    }
    // The delivery proof prints the beneficiary's name alone, while the other two parts append the
    // CNPJ to it.
    EXPECT_EQ(P["txtNomeCedenteEntrega"], "FRIGORÍFICO VALE VERDE LTDA");
    EXPECT_EQ(P["txtEspecieMoedaEntrega"], "REAL");
    EXPECT_EQ(P["txtCodigoBancoEntrega"], "399-" + p->t.Cedente.ContaBancaria.Banco.Digito());
    EXPECT_EQ(P["txtNomeBanco"], p->t.Cedente.ContaBancaria.Banco.Nome());
    EXPECT_EQ(P["txtCedenteRuaNumeroComplementoBairro"], "Rod. GO-060");
    EXPECT_EQ(P["txtCedenteCEPEstado"], "75380-000 TRINDADE GO");
    EXPECT_FALSE(p->r->Image("imgNomeBanco03").Picture.Empty());
    EXPECT_TRUE(p->r->Image("imgNomeBancoReal3").Picture.Empty());
    // The title format differs from the general layout's: there is no leading space, and a dash
    // stands between the account and the bank's name.
    EXPECT_EQ(p->r->ReportTitle,
              "Cobrança - 4512-1 - " + p->t.Cedente.ContaBancaria.Banco.Nome() + " - Sacado: Açougue São João Ltda");
}

// Names print as stored: what is not UTF-8 shows as U+FFFD before upper-casing (never as a Latin-1 letter or the
// character an overlong form spells), and a caption keeps its whole word beside a payer's name of any length.
TEST(SlipFill, NamesAsStoredAndCaptionsWhole) {
    const std::string R = "\xEF\xBF\xBD";
    auto p = Preencher("341", [](TTitulo& t) {
        // C0 cannot begin a valid sequence and AF is then a stray continuation byte, so each is
        // replaced and two marks appear. E2 82 below is the valid beginning of a three-byte
        // character that was cut short, so the pair becomes a single mark.
        t.Sacado.Nome = "over\xC0\xAFlong";
        t.Cedente.Nome = "trunc\xE2\x82";
    });
    EXPECT_EQ((*p)["txtSacadoNome"], "OVER" + R + R + "LONG");
    EXPECT_EQ((*p)["txtNomeCedente"], "TRUNC" + R);

    // Sizes are in bytes and are minimums. The base name has 23 bytes and each addition brings 20,
    // accented letters counting two, so the names tested have 23, 63, 83 and 123 bytes.
    for (size_t tamanho : {20, 60, 80, 120}) {
        std::string nome = "Distribuidora de Carnes";
        while (nome.size() < tamanho)
            nome += " Irmãos Conceição";
        auto longo = Preencher("341", [&](TTitulo& t) {
            t.Sacado.Nome = nome;
            t.ImprimeComprovanteEntrega = aSim;
        });
        // Counts the one-word items that start with "Paga", so a caption cut to "Pagado" is found
        // and fails the comparison. The final minimum of three keeps the test from passing when no
        // caption is found at all.
        int captions = 0;
        for (const auto& page : longo->r->Prepare().Pages)
            for (const auto& it : page.Items)
                if (it.Text.rfind("Paga", 0) == 0 && it.Text.find(' ') == std::string::npos) {
                    ++captions;
                    EXPECT_EQ(it.Text, "Pagador") << tamanho << " characters";
                }
        EXPECT_GE(captions, 3) << tamanho;
    }
}

// Upper-casing is Unicode's full case mapping of the composed text: a name prints the same whether it was stored
// composed or decomposed, and letters outside Latin-1 (Vietnamese, Romanian, Greek, the digraphs) are upper-cased too.
TEST(SlipFill, NamesUpperCasedInFullComposedOrNot) {
    // Upper-casing may change the length: "ß" becomes "SS". In the decomposed spellings the horn
    // and the dot below are separate combining characters, and they have to be joined with their
    // letters for the output to match the composed form byte for byte.
    const std::pair<std::string, std::string> casos[] = {
        {"Phượng", "PHƯỢNG"},
        {"Phu\xCC\x9Bo\xCC\x9B\xCC\xA3ng", "PHƯỢNG"}, // the same name decomposed
        {"ơ ư ș ά ǆ ß", "Ơ Ư Ș Ά Ǆ SS"},
        {"o\xCC\x9B u\xCC\x9B s\xCC\xA6 \xCE\xB1\xCC\x81", "Ơ Ư Ș Ά"},
    };
    for (const auto& caso : casos) {
        const std::string& nome = caso.first;
        const std::string& impresso = caso.second;
        // The receipt and the compensation form are both checked, because each has its own label
        // for the payer's name.
        auto p = Preencher("341", [&](TTitulo& t) { t.Sacado.Nome = nome; });
        EXPECT_EQ((*p)["txtSacadoNome"], impresso) << nome;
        EXPECT_EQ((*p)["txtSacadoNome3"], impresso) << nome;
    }
}
