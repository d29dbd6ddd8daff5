/*
 * Writes a title's data into the named labels, memos, images and bands of a slip report, in one of
 * four layouts. The four public functions differ just in the layout they pass to a Preenchedor,
 * which lives for one run of Preencher. That run first checks the title and prepares the texts
 * that several parts share, then fills the slip part by part through Parte, and ends with the bar
 * code and digitable line. Controls are reached by name, with the part as an argument, so one body
 * of code serves the delivery proof, receipt, registration and compensation parts. Bank
 * differences are decided by comparing code strings, and many of them hold for the general layout
 * alone.
 */
#include "billing/BoletoPreencher.h"

#include <QString>

#include <map>

namespace billing {

namespace {

using enum TParteBoleto;
using M = TModeloBoleto;

// Each 0 takes one digit and the escaped signs are literals: 12345678901 prints as 123.456.789-01.
// The 0 after the first semicolon says that the value comes without its punctuation, which is why
// Digitos strips it beforehand.
const char* const kMascaraCPF = "!000\\.000\\.000\\-00;0; ";
const char* const kMascaraCNPJ = "!00\\.000\\.000\\/0000\\-00;0; ";
// Unlike the two masks above, this one is applied to the CEP as the address returns it, with no
// pass through Digitos.
const char* const kMascaraCEP = "00000-000;0; ";

// A date box; a title without the date (0) leaves the box empty instead of printing the calendar's day zero.
std::string Data(TDateTime d) {
    return d == 0 ? std::string() : rtl::FormatDateTime("dd/mm/yyyy", d);
}

// Amount for a box, where the currency stands in a field of its own. The format groups thousands
// and keeps at least one whole digit and two decimals, so a zero prints as a zero amount and not
// as blank; callers that want an empty box must test for it first.
std::string Valor(Currency v) {
    return rtl::FormatFloat("#,##0.00", v.AsDouble());
}

// Amount inside an instruction sentence, which has no currency field beside it and so carries its
// own "R$".
std::string ValorInstrucao(Currency v) {
    return "R$ " + rtl::FormatFloat("#,##0.00", v.AsDouble());
}

// A CPF / CNPJ typed with its punctuation ("98.765.432/0001-10") goes into the mask as its digits, which the mask
// places itself; a number with anything else in it goes in as it stands.
std::string Digitos(const std::string& numero) {
    // "98.765.432/0001-10" gives "98765432000110". One foreign character makes the whole input
    // come back untouched, dots and dashes included, so a caller can't assume that the result
    // holds digits alone.
    std::string d;
    for (char c : numero) {
        if (c >= '0' && c <= '9')
            d += c;
        else if (c != '.' && c != '-' && c != '/' && c != ' ')
            return numero;
    }
    return d;
}

// Unicode's full case mapping ("ß" becomes "SS", "ǆ" "Ǆ"), of the composed text, so that a name stored composed or
// decomposed prints the same.
std::string Maiusculas(std::string_view s) {
    // Composing first lets both spellings of an accented letter reach toUpper as the same text.
    // The second pass is needed because full case mapping can itself yield a letter followed by
    // combining marks.
    const std::string nfc = rtl::Utf8Nfc(s);
    return rtl::Utf8Nfc(QString::fromUtf8(nfc.data(), static_cast<qsizetype>(nfc.size())).toUpper().toStdString());
}

// Fills one report from one title. It keeps references to both, so they must outlive it, and it is
// good for a single Preencher: the instruction list only grows, and a second run would print the
// instructions twice.
class Preenchedor {
public:
    // banco_ and correspondente_ are read through conta_, so conta_ must stay declared before
    // them; members are initialised in declaration order, whatever the order written here.
    Preenchedor(TTitulo& t, TSlipReport& r, M m)
        : t_(t), r_(r), m_(m), conta_(t.Cedente.ContaBancaria), banco_(conta_.Banco.Codigo()),
          correspondente_(conta_.BancoCorrespondente) {}

    // The order matters: the shared texts must be complete before the first Parte, which copies
    // them into the controls. The checks on the title's number come before the report is touched,
    // so a title refused there leaves the controls as they were. The agency box holds
    // "agency/assignor code", but the assignor code alone in the layout without registration and
    // for bank 399 in the general one.
    void Preencher() {
        // working values
        agenciaCodigo_ = m_ == M::SemRegistro || (m_ == M::Geral && banco_ == "399")
                             ? t_.Cedente.CodigoCedente
                             : conta_.CodigoAgencia + "/" + t_.Cedente.CodigoCedente;
        // The number is parsed only to validate it; the original text is what prints, so leading
        // zeros survive. "12A" fails the conversion, while an empty text skips it and leaves nn at
        // 0, which the next test refuses together with "0000".
        double nn = 0;
        if (!t_.NossoNumero.empty() && !rtl::TryStrToFloat(t_.NossoNumero, nn))
            throw rtl::EConvertError("Nosso Número em branco ou Inválido (" + t_.NossoNumero + ")!");
        if (nn == 0) throw rtl::Exception("Nosso Número em branco ou Inválido (" + t_.NossoNumero + ")!");
        // The check digit is joined on before the bank's own formatting below, which therefore
        // receives the number with or without "-digit" depending on the account's setting.
        nossoNumero_ = m_ != M::SemRegistro && conta_.ImprimirDigitoBoleto == 1
                           ? t_.NossoNumero + "-" + t_.CalcularDigitoNossoNumero()
                           : t_.NossoNumero;
        carteira_ = t_.Carteira;
        cip_ = conta_.CIP;
        // The drafts go in here and the bank's printed forms are used from here on. especie_ and
        // usoBanco_ enter empty and are assigned nowhere else in the class, so this call is their
        // one source.
        FormatarBoletoDoBanco(t_, agenciaCodigo_, nossoNumero_, carteira_, especie_, usoBanco_);
        // Today's date, not one from the title. It is read once so that the parts agree even if
        // midnight passes during the filling.
        dataProcessamento_ = rtl::FormatDateTime("dd/mm/yyyy", rtl::Date());
        // The ASBACE key comes from the bar code: read it now, so every part prints the key of this title.
        if (m_ == M::B021) t_.CodigoBarra();

        // Must run before the parts, since each instruction memo is copied from the finished list.
        Instrucoes();

        // NomeELogo, CodigoBanco and the payment-place caption use these two values, so they too
        // have to be set before the parts.
        nomeBanco_ = conta_.Banco.Nome();
        digitoBanco_ = conta_.Banco.Digito();
        r_.ReportTitle = m_ == M::SemRegistro
                             ? "Cobrança - " + t_.NumeroDocumento + " - " + nomeBanco_ + " - Sacado: " + t_.Sacado.Nome
                             : " Cobrança - " + t_.NumeroDocumento + "  " + nomeBanco_ + " - Sacado: " + t_.Sacado.Nome;

        auto& entrega = r_.Band("QRBandComprovanteEntrega");
        // A part that was not asked for is disabled and skipped, and its controls keep whatever
        // they held. The registration band below works the same way.
        entrega.Enabled = t_.ImprimeComprovanteEntrega == aSim;
        if (entrega.Enabled) Parte(Entrega);
        Parte(Recibo);
        auto& registro = r_.Band("QRFichaRegistro");
        registro.Enabled = t_.ImprimeFichaRegistro == tSim;
        if (registro.Enabled) Parte(Registro);
        Parte(Compensacao);

        // One bar code object supplies both the image and the digitable line, so the two can't
        // disagree. The picture shares ownership of the bitmap, which thus outlives this method.
        auto codigo = t_.CodigoBarra();
        const std::string linha = codigo->LinhaDigitavel();
        r_.Label("txtLinhaDigitavel3").Caption = linha;
        r_.Image("imgCodigoBarras3").Picture.Bitmap = std::shared_ptr<const TMonoBitmap>(codigo->Imagem());
        // This layout has one more label for the line, and it must show the same text as the
        // first.
        if (m_ == M::B104) r_.Label("txtLinhaDigitavel4").Caption = linha;
    }

private:
    // Builds the list in print order. Generated sentences come first and the title's own
    // instructions after them, except for bank 329 in the general layout, where its own come
    // first. The assignment text for correspondent 320 closes the list.
    void Instrucoes() {
        auto proprias = [this] {
            for (int i = 0; i < t_.Instrucoes().Count(); ++i)
                instrucoes_.Add(t_.Instrucoes()[i]);
        };
        if (m_ == M::Geral && banco_ == "329") proprias();
        // This switch governs just the generated sentences; the title's own instructions and the
        // text for correspondent 320 are added whatever its value.
        if (t_.GeraObsevacaoPadraoVariaveis == 1) {
            if (t_.DataProtesto != 0) instrucoes_.Add("Protestar em " + Data(t_.DataProtesto));
            // An abatement with no date of its own falls back to the due date, so this sentence
            // keeps its deadline clause. Discount and interest below have no such fallback:
            // without a date their sentence simply ends earlier.
            if (t_.ValorAbatimento != Currency())
                instrucoes_.Add("Conceder abatimento de " + ValorInstrucao(t_.ValorAbatimento) +
                                " para pagamento até " +
                                Data(t_.DataAbatimento != 0 ? t_.DataAbatimento : t_.DataVencimento));
            if (t_.ValorDesconto != Currency()) {
                if (t_.DataDesconto != 0)
                    instrucoes_.Add("Conceder desconto de " + ValorInstrucao(t_.ValorDesconto) +
                                    " para pagamento até " + Data(t_.DataDesconto));
                else
                    instrucoes_.Add("Conceder desconto de " + ValorInstrucao(t_.ValorDesconto));
            }
            if (t_.ValorMoraJuros != Currency()) {
                if (t_.DataMoraJuros != 0)
                    instrucoes_.Add("Cobrar juros de " + ValorInstrucao(t_.ValorMoraJuros) +
                                    " por dia de atraso para pagamento a partir de " + Data(t_.DataMoraJuros));
                else
                    instrucoes_.Add("Cobrar juros de " + ValorInstrucao(t_.ValorMoraJuros) + " por dia de atraso");
            }
        }
        if (!(m_ == M::Geral && banco_ == "329")) proprias();
        // The layout without registration leaves out the warning against paying the assignor
        // directly, but still prints the assignor's identification and address.
        if (correspondente_ == "320" && m_ != M::B021) {
            const TCedente& c = t_.Cedente;
            const TEndereco& e = c.Endereco;
            if (m_ != M::SemRegistro)
                instrucoes_.Add("Titulo cedido fiduciariamente, não pagar diretamente a " + c.RazaoSocial);
            instrucoes_.Add(c.RazaoSocial + " CNPJ: " + c.NumeroCPFCGC);
            instrucoes_.Add(e.Rua + ", " + e.Numero + " - " + e.CEP() + " " + e.Bairro + " " + e.Cidade + " " +
                            e.Estado());
        }
    }

    // Each part has its own copy of a control, named from a common base and the part. L and Set go
    // through this, so a base name passed to them must exist in that part of the layout in use.
    std::string N(const std::string& base, TParteBoleto p) const { return NomeControle(base, p); }
    TSlipLabel& L(const std::string& base, TParteBoleto p) const { return r_.Label(N(base, p)); }
    void Set(const std::string& base, TParteBoleto p, std::string texto) const {
        L(base, p).Caption = std::move(texto);
    }

    // Bank name label and logo of the general layout.
    void LogoGeral(TParteBoleto p) {
        // The caption is set first and then cleared in the branches where the logo replaces it.
        // What is left in it matters later: LegendaLocalPagamento reads this label.
        TSlipLabel& nome = L("txtNomeBanco", p);
        nome.Caption = nomeBanco_;
        // The logos of all banks sit in the layout together. The loop saves and clears each
        // picture of this part, and devolver then puts back the current bank's alone. A control
        // may appear once per part in the list, since a second visit would save the picture
        // already cleared.
        std::map<std::string, TSlipPicture> guardadas;
        for (const auto& l : LogosBoleto()) {
            const char* n = l.Nome(p);
            if (!*n) continue;
            auto& img = r_.Image(n);
            guardadas[n] = img.Picture;
            img.Picture.Clear();
        }
        // Restores the bank's saved logo, and raises it above its neighbours when asked. A bank
        // without a logo in this part changes nothing.
        auto devolver = [&](bool frente) {
            const TLogoBanco* l = LogoDoBanco(banco_);
            const char* n = l ? l->Nome(p) : "";
            if (!*n) return;
            auto& img = r_.Image(n);
            img.Picture = guardadas[n];
            if (frente) img.BringToFront();
        };
        const bool entrega = p == Entrega;
        const std::string& b = banco_;
        // For this bank the logo stands alone, without being raised; the larger font stays on the
        // emptied label.
        if (b == "033") {
            nome.Font.Size = 15;
            devolver(false);
            nome.Caption.clear();
        } else if (b == "246" || b == "212") {
            if (!entrega) nome.Font.Size = 15;
            // Only 212 is raised, and only on the delivery proof; 246 keeps its stacking order in
            // every part.
            devolver(b == "212" && entrega);
            nome.Caption.clear();
        } else if (b == "399" || b == "356") {
            // These two banks show the logo and the name together, so the caption is kept.
            devolver(false);
        } else if (b == "341" || b == "653") {
            devolver(false);
            nome.Caption.clear();
        } else if (b == "748" || b == "707" || b == "224" || b == "756" || b == "643" || b == "329" || b == "604" ||
                   b == "457" || b == "094") {
            devolver(true); // 707 and 224 have no delivery-proof logo: the part shows neither logo nor name
            nome.Caption.clear();
        } else {
            // No logo is restored for the remaining banks, so the name stays as text, in a smaller
            // size for 004.
            nome.Font.Size = b == "004" ? 8 : 10;
        }
    }

    // Sets the bank's name and logo for one part. Parte calls it first because the payment-place
    // caption may read the name label.
    void NomeELogo(TParteBoleto p) {
        switch (m_) {
        case M::Geral:
            LogoGeral(p);
            break;
        case M::B021:
            break; // the bank's only logo prints in every part
        case M::B104: {
            TSlipLabel& nome = L("txtNomeBanco", p);
            nome.Caption = nomeBanco_;
            if (p != Entrega) nome.Font.Size = 15;
            // The label ends up empty here; the payment-place caption of this layout is a fixed
            // text and does not depend on it.
            nome.Caption.clear();
            break;
        }
        case M::SemRegistro: {
            L("txtNomeBanco", p).Caption = nomeBanco_;
            // The name prints as text, and the logo kept under code 356 is emptied. The logo list
            // must go on having an entry for 356, as the result is dereferenced directly.
            r_.Image(LogoDoBanco("356")->Nome(p)).Picture.Clear();
            break;
        }
        }
    }

    // Picks the caption over the payment place. Two layouts have a fixed text; in the general one,
    // banks with their own wording return early and the others get a sentence with the bank's
    // name. Bank 237 gets the bare caption only through correspondent 229 or 707; otherwise it
    // falls through to the sentence.
    std::string LegendaLocalPagamento(TParteBoleto p) const {
        if (m_ == M::B104) return "Local de Pagamento";
        if (m_ == M::SemRegistro) return "Local de Pagamento (Pagar preferencialmente em agência do HSBC)";
        const std::string& b = banco_;
        if (b == "341") return "Local de Pagamento (ATÉ O VENCIMENTO PAGUE PREFERENCIALMENTE NO ITAU)";
        if (b == "399") return "Local de Pagamento (Pagar preferencialmente em agência do HSBC)";
        if (b == "409") return "Local de Pagamento:   Até o vencimento pagável em qualquer Banco.";
        if (b == "001" || b == "329") return "Local de Pagamento";
        if (b == "237" && (correspondente_ == "229" || correspondente_ == "707")) return "Local de Pagamento";
        // a bank whose name label gives way to its logo still names itself here
        const std::string& rotulo = L("txtNomeBanco", p).Caption;
        return "Local de Pagamento (Pagável preferencialmente em qualquer Agência " +
               (rtl::Trim(rotulo).empty() ? nomeBanco_ : rotulo) + ")";
    }

    // Bank code with its digit. The general layout has fixed values for some banks, and for 237
    // they depend on the correspondent: "237-2" through 229, "237-4" through 707. Everything else
    // joins code and digit, so 341 with digit 7 gives "341-7".
    std::string CodigoBanco(TParteBoleto p) const {
        if (m_ == M::Geral) {
            const std::string& b = banco_;
            if (b == "237" && correspondente_ == "229") return "237-2";
            if (b == "094") return p == Entrega ? "094-9" : "094-1";
            if (b == "237" && correspondente_ == "707") return "237-4";
            if (b == "748") return "748-X";
            if (b == "329") return "329-8";
        }
        return banco_ + "-" + digitoBanco_;
    }

    // The tests are in order of priority. Correspondent 707 adds its bank's name before the
    // delivery part is considered, so it shows there too and displaces the CNPJ. The CNPJ follows
    // the name only outside the delivery proof and when a number exists. Just the name is
    // uppercased; suffixes keep their own case.
    std::string NomeCedente(TParteBoleto p) const {
        const TCedente& c = t_.Cedente;
        const std::string nome = Maiusculas(c.Nome);
        if (m_ == M::B021 && p != Registro) return nome;
        if (correspondente_ == "707") return nome + " / BANCO DAYCOVAL S.A";
        if (p == Entrega || c.NumeroCPFCGC.empty()) return nome;
        if (m_ == M::SemRegistro || correspondente_ == "637") return nome + "      CNPJ: " + c.NumeroCPFCGC;
        return nome;
    }

    // Places the assignor's name and address. The layout without registration writes them on the
    // receipt alone, from the street and complement fields, and moves nothing.
    void EnderecoCedente(TParteBoleto p) {
        if (m_ == M::SemRegistro) {
            if (p == Recibo) {
                r_.Label("txtCedenteRuaNumeroComplementoBairro").Caption = t_.Cedente.Endereco.Rua;
                r_.Label("txtCedenteCEPEstado").Caption = t_.Cedente.Endereco.Complemento;
            }
            return;
        }
        struct Pos {
            int nome, endereco, esquerda, legenda;
        };
        // Rows are picked by the part's numeric value; row 0 is a filler, because the delivery
        // proof does not come here, and the other parts must be 1 to 3. In row 1, with an address,
        // the name sits at top 61 and left 48, beside its caption at 63, with the address at 74.
        // Without one it drops to top 71 and left 8, under the caption at 61.
        static const Pos com[] = {{}, {61, 74, 48, 63}, {59, 72, 48, 61}, {63, 76, 48, 65}};
        static const Pos sem[] = {{}, {71, 74, 8, 61}, {68, 72, 8, 59}, {72, 76, 8, 61}};
        const int i = static_cast<int>(p);
        TSlipLabel& nome = L("txtNomeCedente", p);
        TSlipLabel& endereco = L("txtEnderecoCedente", p);
        TSlipLabel& legenda = L("lblNomeCedente", p);
        // In this layout the compensation part takes the no-address positions even when the
        // assignor has an address.
        const bool temEndereco = !t_.Cedente.EnderecoCedente.empty() && !(m_ == M::B021 && p == Compensacao);
        const Pos& pos = temEndereco ? com[i] : sem[i];
        if (temEndereco) {
            endereco.Caption = t_.Cedente.EnderecoCedente;
            endereco.Visible = true;
        } else {
            endereco.Caption.clear();
            endereco.Visible = false;
            endereco.SendToBack();
        }
        // Positions are set in both cases, so a report filled earlier with the other kind of
        // assignor is put back in place.
        nome.Top = pos.nome;
        endereco.Top = pos.endereco;
        nome.Left = pos.esquerda;
        legenda.Top = pos.legenda;
    }

    // The receipt's heading shows either the digitable line with the "Recibo Pagador" label or the
    // older payer label. Both branches set visibility, stacking and text, so the outcome does not
    // depend on an earlier filling.
    void CabecalhoRecibo() {
        auto& linha = r_.Label("txtLinhaDigitavel");
        auto& sacado = r_.Label("lblReciboSacado");
        auto& pagador = r_.Label("lblReciboPagador");
        if (t_.Cedente.LinhaDigitavelRecibPagador == "1") {
            linha.Caption = t_.CodigoBarra()->LinhaDigitavel();
            sacado.Visible = false;
            sacado.SendToBack();
            linha.BringToFront();
            linha.Visible = true;
            pagador.Visible = true;
            pagador.Caption = "Recibo Pagador";
        } else {
            linha.Caption.clear();
            linha.SendToBack();
            linha.Visible = false;
            sacado.Visible = true;
            sacado.BringToFront();
            pagador.Visible = false;
            pagador.Caption.clear();
        }
    }

    // Only "S" names the guarantor as responsible; another value, or none, names the beneficiary.
    std::string LegendaInstrucoes(TParteBoleto p) const {
        const bool sacador = conta_.BoletoResponsabilidade == "S";
        if (m_ == M::B104) {
            if (!sacador) return "Instruções (Texto de Responsabilidade do Beneficiário)";
            return p == Registro ? "Instruções (Texto de Responsabilidade do Sacador/Avalista.)"
                                 : "Instruções (Texto de Responsabilidade do Sacador/Avalista)";
        }
        return sacador ? "Instruções (Todas as informações deste bloqueto são de exclusiva responsabilidade do "
                         "Sacador/Avalista.)"
                       : "Instruções (Todas as informações deste bloqueto são de exclusiva responsabilidade do "
                         "beneficiário.)";
    }

    // The payer's declared kind chooses the mask, not the length of the number. With a kind other
    // than these two, the number prints as stored, with no prefix.
    std::string CPFCNPJSacado() const {
        const TPessoa& s = t_.Sacado;
        switch (s.TipoInscricao) {
        case tiPessoaFisica:
            return "CPF: " + AplicarMascara(kMascaraCPF, Digitos(s.NumeroCPFCGC));
        case tiPessoaJuridica:
            return "CNPJ: " + AplicarMascara(kMascaraCNPJ, Digitos(s.NumeroCPFCGC));
        default:
            return s.NumeroCPFCGC;
        }
    }

    // The guarantor's number prints as a CNPJ whatever the guarantor's kind (hosts leave the kind unset); only a
    // number of exactly 11 digits, which no CNPJ has, prints as the CPF it is instead of a broken CNPJ.
    static std::string CPFCNPJAvalista(const std::string& numero) {
        // Digitos may hand back text with letters, so the length alone is not enough:
        // "1234567890X" also has 11 characters, and the digit test keeps it from being labelled a
        // CPF.
        const std::string digitos = Digitos(numero);
        if (digitos.size() == 11 && rtl::IsDigits(digitos)) return "CPF: " + AplicarMascara(kMascaraCPF, digitos);
        return "CNPJ: " + AplicarMascara(kMascaraCNPJ, digitos);
    }

    std::string MoedaEspecie() const {
        if (m_ == M::SemRegistro || (m_ == M::Geral && banco_ == "399")) return "REAL";
        return "R$";
    }

    // Fills one part. Some steps rely on earlier ones: the payment-place caption on the name
    // label, and the blanking for bank 341 on the boxes already written.
    void Parte(TParteBoleto p) {
        NomeELogo(p);
        // The delivery proof's label doesn't follow the naming rule of the other parts, so its
        // name is spelled out.
        const std::string lblLocal = p == Entrega ? "lblLocalPagamentoEntrega" : N("lblLocalPagamento", p);
        if (m_ != M::B021) r_.Label(lblLocal).Caption = LegendaLocalPagamento(p);
        Set("txtCodigoBanco", p, CodigoBanco(p));
        TSlipLabel& local = L("txtLocalPagamento", p);
        // Bank 409 prints the payment place in the case it was typed; the others get it in
        // capitals.
        local.Caption = m_ == M::Geral && banco_ == "409" ? t_.LocalPagamento : Maiusculas(t_.LocalPagamento);
        if (p != Entrega) {
            if (m_ == M::Geral) local.Font.Size = banco_ == "001" ? 7 : 8;
            if (m_ == M::B021) local.Font.Size = 8;
        }

        // The delivery proof has a short set of boxes and ends here. Code below can count on the
        // part being one of the other three.
        if (p == Entrega) {
            Set("txtNomeCedente", p, NomeCedente(p));
            Set("txtAgenciaCodigoCedente", p, agenciaCodigo_);
            Set("txtNumeroDocumento", p, t_.NumeroDocumento);
            Set("txtDataVencimento", p, Data(t_.DataVencimento));
            Set("txtDataProcessamento", p, dataProcessamento_);
            Set("txtNossoNumero", p, nossoNumero_);
            Set("txtEspecieMoeda", p, MoedaEspecie());
            Set("txtValorDocumento", p, Valor(t_.ValorDocumento));
            Set("txtSacadoNome", p, Maiusculas(t_.Sacado.Nome));
            return;
        }

        Set("txtNomeCedente", p, NomeCedente(p));
        EnderecoCedente(p);
        if (p == Recibo && (m_ == M::Geral || m_ == M::B021)) CabecalhoRecibo();
        if (m_ == M::SemRegistro) Set("txtParcela", p, t_.Parcela);
        Set("lblInstrucoes", p, LegendaInstrucoes(p));

        const bool semRegistro = m_ == M::SemRegistro;
        Set("txtDataVencimento", p, Data(t_.DataVencimento));
        Set("txtAgenciaCodigoCedente", p, agenciaCodigo_);
        Set("txtDataDocumento", p, Data(t_.DataDocumento));
        Set("txtNumeroDocumento", p, t_.NumeroDocumento);
        if (m_ == M::Geral || m_ == M::B021) Set("txtCIP", p, cip_);
        Set("txtEspecieDocumento", p, semRegistro ? "" : m_ == M::Geral && banco_ == "399" ? "PD" : especie_);
        // An acceptance value other than adSim prints "N"; there is no blank state outside the
        // layout without registration.
        Set("txtAceite", p, semRegistro ? "" : t_.AceiteDocumento == adSim ? "S" : "N");
        Set("txtDataProcessamento", p, semRegistro ? "" : dataProcessamento_);
        Set("txtNossoNumero", p, nossoNumero_);
        Set("txtUsoBanco", p, usoBanco_);
        Set("txtEspecieMoeda", p, MoedaEspecie());
        Set("txtQuantidadeMoeda", p, "");
        Set("txtValorMoeda", p, "");
        Set("txtValorDocumento", p, Valor(t_.ValorDocumento));
        // The lines are cleared before adding, otherwise instructions already in the memo would
        // stay above the new ones.
        auto& memo = r_.Memo(N("txtInstrucoes", p));
        memo.Lines.Clear();
        for (int i = 0; i < instrucoes_.Count(); ++i)
            memo.Lines.Add(instrucoes_[i]);
        // The replacement is made in the printed text only. carteira_ keeps "101", so the
        // comparison also holds for the next part.
        Set("txtCarteira", p, m_ == M::Geral && banco_ == "033" && carteira_ == "101" ? "RCR" : carteira_);
        // These three boxes stay empty for a zero or negative amount, whereas the document's value
        // above prints even when it is zero.
        Set("txtValorDescontoAbatimento", p, t_.DescontoAbatimento > Currency() ? Valor(t_.DescontoAbatimento) : "");
        Set("txtValorCobrado", p, t_.ValorCobrado > Currency() ? Valor(t_.ValorCobrado) : "");
        Set("txtValorMoraMultaB", p, t_.ValorOutrosCreditos > Currency() ? Valor(t_.ValorOutrosCreditos) : "");
        Set("txtValorDescontoAbatimentoB", p, "");
        Set("txtValorMoraMulta", p, "");
        const TPessoa& s = t_.Sacado;
        const TEndereco& e = s.Endereco;
        Set("txtSacadoNome", p, Maiusculas(s.Nome));
        Set("txtSacadoCPFCGC", p, CPFCNPJSacado());
        // a payer with no address prints none, not its separators and the CEP mask's dash
        const bool semEndereco = e.Rua.empty() && e.Numero.empty() && e.Complemento.empty() && e.Bairro.empty() &&
                                 e.Cidade.empty() && e.Estado().empty() && e.CEP().empty();
        Set("txtSacadoRuaNumeroComplemento", p,
            semEndereco ? "" : Maiusculas(e.Rua + ", " + e.Numero + "   " + e.Complemento));
        Set("txtSacadoCEPBairroCidadeEstado", p,
            semEndereco ? ""
                        : Maiusculas(AplicarMascara(kMascaraCEP, e.CEP()) + "    " + e.Bairro + "    " + e.Cidade +
                                     "    " + e.Estado()));
        // The box for the write-off code repeats the title's number, except in the layout without
        // registration and for unregistered collection at bank 399.
        const bool semBaixa = semRegistro || (m_ == M::Geral && banco_ == "399" && t_.CobrancaRegistrada == 0);
        Set("txtCodigoBaixa", p, semBaixa ? "" : nossoNumero_);
        // Unregistered collection at this bank leaves these boxes and two captions blank. It must
        // come after the assignments above, which would fill them again.
        if (m_ == M::Geral && banco_ == "341" && t_.CobrancaRegistrada == 0)
            for (const char* c : {"txtCarteira", "txtValorDescontoAbatimento", "txtValorCobrado", "txtValorMoraMultaB",
                                  "lblOutrasDeducoes", "lblOutrosAcrescimos"})
                Set(c, p, "");
        if (m_ == M::B021)
            r_.Label("txtChaveASBACE" + std::to_string(static_cast<int>(p))).Caption =
                "CHAVE ASBACE: " + t_.ChaveASBACE;

        // The registration part gets no guarantor. Elsewhere the name decides: with no name the
        // caption and both boxes are blanked, even if a number was given.
        if (p != Registro) {
            const TPessoa& a = t_.SacadoAvalista;
            if (a.Nome.empty()) {
                Set("lblSacadoAvalista", p, "");
                Set("txtSacadoAvalistaNome", p, "");
                Set("txtSacadoAvalistaCPFCGC", p, "");
            } else {
                Set("txtSacadoAvalistaNome", p, Maiusculas(a.Nome));
                Set("txtSacadoAvalistaCPFCGC", p, CPFCNPJAvalista(a.NumeroCPFCGC));
            }
        }
    }

    TTitulo& t_;
    TSlipReport& r_;
    M m_;
    // A reference into the title's assignor, not a copy.
    const TContaBancaria& conta_;
    std::string banco_, correspondente_;
    // Prepared once by Preencher and only read by the parts, so the same text appears wherever it
    // is repeated.
    std::string agenciaCodigo_, nossoNumero_, carteira_, especie_, usoBanco_, cip_;
    std::string dataProcessamento_, nomeBanco_, digitoBanco_;
    rtl::TStringList instrucoes_;
};

} // namespace

// General layout, the one where most bank-code exceptions apply. The report type and the layout
// value must go together, since the layout decides which control names are looked up.
void PreencherBoleto(TTitulo& titulo, TBoleto& boleto) {
    Preenchedor(titulo, boleto, M::Geral).Preencher();
}

// This layout keeps its logo as designed, skips the payment-place caption and adds the ASBACE key
// to the parts other than the delivery proof.
void PreencherBoleto021(TTitulo& titulo, TBoleto021& boleto) {
    Preenchedor(titulo, boleto, M::B021).Preencher();
}

void PreencherBoleto104(TTitulo& titulo, TBoleto104& boleto) {
    Preenchedor(titulo, boleto, M::B104).Preencher();
}

// Here the species, acceptance, processing date and write-off boxes are blank outside the delivery
// proof, and the instalment is printed.
void PreencherBoletoSemRegistro(TTitulo& titulo, TBoletoSemRegistro& boleto) {
    Preenchedor(titulo, boleto, M::SemRegistro).Preencher();
}

} // namespace billing
