// The batch report: the file's data, then every title.
#include "billing/CobrancaRemessa.h"

namespace billing {

namespace {

// Builds the batch report as a list of text lines: a heading with the file's data, then one block
// for each title, closed by a dashed line. Optional fields leave no line when they are blank, when
// their date is 0 or when their amount is not above zero. The beneficiary and the payer go through
// the same helper, which prints the person, address and account and adds the beneficiary's code
// when it is given one. Nothing in the batch is changed, and the caller owns the list returned.
std::string Valor(Currency v) {
    return rtl::FormatFloat("#,##0.00", v.AsDouble());
}

bool Vazio(std::string_view s) {
    return rtl::Trim(s).empty();
}

// Writes up to four lines for a person. `cedente` is the same person seen as a beneficiary, or
// nullptr for the payer, and decides whether the line with the beneficiary's code can appear.
void LinhasPessoa(rtl::TStringList& r, const TPessoa& p, const TCedente* cedente) {
    switch (p.TipoInscricao) {
    case tiPessoaFisica:
        // The mask supplies the punctuation, so cnab::Inscricao first strips what was typed:
        // "123.456" and "123456" reach it as the same digits.
        r.Add(" Nome / CPF      : " + p.Nome + " / " +
              AplicarMascara("!###\\.###\\.###\\-##;0; ", cnab::Inscricao(p.NumeroCPFCGC)));
        break;
    case tiPessoaJuridica:
        r.Add(" Nome / CNPJ     : " + p.Nome + " / " +
              AplicarMascara("!##\\.###\\.###\\/####\\-##;0; ", cnab::Inscricao(p.NumeroCPFCGC)));
        break;
    default:
        // With no known kind of registration there is no mask to choose, and the number is shown
        // as it was typed.
        r.Add(" Nome / Inscrição: " + p.Nome + " / " + p.NumeroCPFCGC);
        break;
    }
    // the postal code has eight digits: the mask keeps all of them
    const auto& e = p.Endereco;
    // The parts are joined so that one filled part is enough to print the line. The blank ones
    // still leave their separators, so an address with only a city shows dashes around it.
    if (!Vazio(e.Rua + e.Numero + e.Complemento + e.Bairro + e.Cidade + e.Estado() + e.CEP()))
        r.Add(" Endereço        : " + e.Rua + " " + e.Numero + " " + e.Complemento + " - " + e.Bairro + " - " +
              e.Cidade + " - " + e.Estado() + " - " + AplicarMascara("#####\\-###;0; ", e.CEP()));
    const auto& c = p.ContaBancaria;
    // The bank's code alone decides: a branch or account filled in without it is not shown.
    if (!Vazio(c.Banco.Codigo()))
        r.Add(" Banco/Ag./Conta : " + c.Banco.Codigo() + "-" + c.Banco.Digito() + " - " + c.Banco.Nome() + " / " +
              rtl::Trim(c.CodigoAgencia) + " / " + rtl::Trim(c.NumeroConta) + "-" + rtl::Trim(c.DigitoConta));
    // The null test must come first, since the rest reads through the pointer. Either the code or
    // its digit is enough for the line.
    if (cedente && !Vazio(cedente->CodigoCedente + cedente->DigitoCodigoCedente))
        r.Add(" Código cedente  : " + rtl::Trim(cedente->CodigoCedente) + "-" +
              rtl::Trim(cedente->DigitoCodigoCedente));
}

} // namespace

std::unique_ptr<rtl::TStringList> TCobranca::GerarRelatorio() const {
    auto r = std::make_unique<rtl::TStringList>();
    const std::string igual(80, '='), traco(80, '-');
    r->Add(igual);
    r->Add("");
    r->Add("Nome do arquivo  : " + NomeArquivo);
    r->Add("Número do arquivo: " + rtl::IntToStr(NumeroArquivo));
    r->Add("Data do arquivo  : " + rtl::DateTimeToStr(DataArquivo));
    switch (LayoutArquivo) {
    case laCNAB240:
        r->Add("Layout do arquivo: CNAB240");
        break;
    case laCNAB400:
        r->Add("Layout do arquivo: CNAB400");
        break;
    default:
        r->Add("Layout do arquivo: Outro");
        break;
    }
    switch (TipoMovimento) {
    case tmRemessa:
        r->Add("Tipo de movimento: Remessa");
        break;
    case tmRetorno:
        r->Add("Tipo de movimento: Retorno");
        break;
    case tmRemessaTeste:
        r->Add("Tipo de movimento: Remessa - Teste");
        break;
    case tmRetornoTeste:
        r->Add("Tipo de movimento: Retorno - Teste");
        break;
    default:
        r->Add("Tipo de movimento: Outro");
        break;
    }
    r->Add("");
    r->Add(igual);

    // The amounts below are compared with this as Currency, strictly greater, so zero and negative
    // amounts print no line.
    const Currency zero;
    // Adds a labelled date, or nothing for date 0, which stands for a date not set.
    auto data = [&](const char* rotulo, TDateTime d) {
        if (d != 0) r->Add(rotulo + rtl::DateToStr(d));
    };
    // With no titles the report is just the heading; unlike GerarRemessa, this does not throw.
    for (int i = 0; i < FTitulos.Count(); ++i) {
        const TTitulo& t = FTitulos[i];
        r->Add("");
        r->Add("Tipo ocorrência  : " + TextoOcorrencia(t.TipoOcorrencia));
        if (!Vazio(t.MotivoRejeicaoComando)) r->Add("Motivo rejeição  : " + t.MotivoRejeicaoComando);
        if (!Vazio(t.SeuNumero)) r->Add("Seu número       : " + t.SeuNumero);
        if (!Vazio(t.NossoNumero)) {
            // The check digit is calculated only when the account asks for it to be printed.
            if (t.Cedente.ContaBancaria.ImprimirDigitoBoleto == 1)
                r->Add("Nosso número     : " + t.NossoNumero + "-" + t.CalcularDigitoNossoNumero());
            else
                r->Add("Nosso número     : " + t.NossoNumero);
        }
        if (!Vazio(t.Carteira)) r->Add("Carteira         : " + t.Carteira);
        if (!Vazio(t.NumeroDocumento)) r->Add("Número documento : " + t.NumeroDocumento);
        data("Data documento   : ", t.DataDocumento);
        data("Data vencimento  : ", t.DataVencimento);
        data("Data ocorrência  : ", t.DataOcorrencia);
        data("Data crédito     : ", t.DataCredito);
        r->Add("Valor documento  : " + Valor(t.ValorDocumento));
        if (t.ValorDespesaCobranca > zero) r->Add("Despesa cobrança : " + Valor(t.ValorDespesaCobranca));
        data("Abatimento até   : ", t.DataAbatimento);
        if (t.ValorAbatimento > zero) r->Add("Valor abatimento : " + Valor(t.ValorAbatimento));
        // The date changes what the amount means to the reader: with one, the limit date and a
        // value per day are shown, without one a single total. The interest below follows the same
        // pattern.
        if (t.ValorDesconto > zero) {
            if (t.DataDesconto != 0) {
                r->Add("Desconto até     : " + rtl::DateToStr(t.DataDesconto));
                r->Add("Vr. desconto/dia : " + Valor(t.ValorDesconto));
            } else {
                r->Add("Valor desconto   : " + Valor(t.ValorDesconto));
            }
        }
        if (t.ValorMoraJuros > zero) {
            if (t.DataMoraJuros != 0) {
                r->Add("Juros a partir de: " + rtl::DateToStr(t.DataMoraJuros));
                r->Add("Valor juros/dia  : " + Valor(t.ValorMoraJuros));
            } else {
                r->Add("Valor mora/juros : " + Valor(t.ValorMoraJuros));
            }
        }
        if (t.ValorOutrosCreditos > zero) r->Add("Outros acréscimos: " + Valor(t.ValorOutrosCreditos));
        if (t.ValorIOF > zero) r->Add("Valor IOF        : " + Valor(t.ValorIOF));
        // Without a credit date nothing has been credited, so no net value is shown. A document of
        // 100,00 with 2,00 of charges, 5,00 of discount and 1,50 of interest gives 94,50. The sum
        // is done in Currency and turned into a double only for formatting.
        if (t.DataCredito != 0)
            r->Add("Valor do crédito : " +
                   Valor(t.ValorDocumento - t.ValorDespesaCobranca - t.ValorAbatimento - t.ValorDesconto +
                         t.ValorMoraJuros + t.ValorOutrosCreditos - t.ValorOutrasDespesas));
        data("Protestar em     : ", t.DataProtesto);
        data("Baixar em        : ", t.DataBaixa);
        r->Add("CEDENTE");
        // The title's beneficiary is passed twice, once as a person and once for the code that
        // only a beneficiary has.
        LinhasPessoa(*r, t.Cedente, &t.Cedente);
        r->Add("SACADO");
        LinhasPessoa(*r, t.Sacado, nullptr);
        const std::string instrucoes = t.Instrucoes().Text();
        if (!instrucoes.empty()) {
            r->Add("<INSTRUÇÕES>     :");
            // The whole text goes in with a single Add, so this one entry can hold several lines.
            r->Add(instrucoes);
        }
        r->Add("");
        r->Add(traco);
    }
    return r;
}

} // namespace billing
