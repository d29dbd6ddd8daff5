/*
 * Draws the bank payment slip in four variants by adding bands, labels, lines, memos and images at
 * fixed coordinates to a report. MontarBoleto runs a short-lived Montador, which draws the
 * delivery receipt on its own and the other three parts through one shared grid. The model chooses
 * captions, logos and optional boxes; the part chooses the vertical shift and the ending of the
 * control names. Those names are the link to code that fills the slip, so a changed name or suffix
 * breaks that link. The TBoleto constructor builds the general variant and then hooks its last
 * band.
 */
#include "billing/Boleto5.h"

namespace billing {

// Maps a base name to the control of one part: "txtCarteira" becomes "txtCarteiraEntrega",
// "txtCarteira", "txtCarteira2" or "txtCarteira3". The one irregular name is the registration
// form's "txtCip2", with a different case from "txtCIP" and "txtCIP3".
std::string NomeControle(const std::string& base, TParteBoleto parte) {
    switch (parte) {
    case TParteBoleto::Entrega:
        return base + "Entrega";
    case TParteBoleto::Recibo:
        return base;
    case TParteBoleto::Registro:
        return base == "txtCIP" ? std::string("txtCip2") : base + "2";
    case TParteBoleto::Compensacao:
        return base + "3";
    }
    // Reached only by a value outside the four enumerators; the base name then comes back
    // unchanged.
    return base;
}

// Picks the image name stored for the part. The names are kept in full because they follow no
// single suffix rule: bank 399 ends in "03" on the compensation form and bank 224 has a lower-case
// "b" in one of its names, so NomeControle could not derive them.
const char* TLogoBanco::Nome(TParteBoleto parte) const {
    switch (parte) {
    case TParteBoleto::Entrega:
        return Entrega;
    case TParteBoleto::Recibo:
        return Recibo;
    case TParteBoleto::Registro:
        return Registro;
    case TParteBoleto::Compensacao:
        return Compensacao;
    }
    return "";
}

// The table is built on the first call and lives until the program ends, which keeps the pointers
// handed out by LogoDoBanco valid. Its order is also the order in which the general layout adds
// the images.
const std::vector<TLogoBanco>& LogosBoleto() {
    static const std::vector<TLogoBanco> logos = {
        {"399", "imgNomeBancoEntrega", "imgNomeBanco", "imgNomeBanco2", "imgNomeBanco03", "HSBC", 0xDB0011},
        {"356", "imgNomeBancoEntregaReal", "imgNomeBancoReal", "imgNomeBancoReal2", "imgNomeBancoReal3", "Real",
         0x1B3A6B},
        {"748", "imgNomeBancoEntregaSicredi", "imgNomeBancoSicredi", "imgNomeBancoSicredi2", "imgNomeBancoSicredi3",
         "Sicredi", 0x3FA110},
        {"341", "imgNomeBancoEntregaItau", "imgNomeBancoItau", "imgNomeBancoItau2", "imgNomeBancoItau3", "Itaú",
         0xEC7000},
        {"653", "imgNomeBancoEntregaVoiter", "imgNomeBancoVoiter", "imgNomeBancoVoiter2", "imgNomeBancoVoiter3",
         "Voiter", 0x00416B},
        {"033", "imgNomeBancoEntregaSantander", "imgNomeBancoSantander", "imgNomeBancoSantander2",
         "imgNomeBancoSantander3", "Santander", 0xCC0000},
        {"246", "imgNomeBancoEntregaABC", "imgNomeBancoABC", "imgNomeBancoABC2", "imgNomeBancoABC3", "ABC", 0x0E2B5C},
        {"756", "imgNomeBancoEntregaSicoob", "imgNomeBancoSicoob", "imgNomeBancoSicoob2", "imgNomeBancoSicoob3",
         "Sicoob", 0x003641},
        {"707", "", "imgNomeBancoDaycoval1", "imgNomeBancoDaycoval2", "imgNomeBancoDaycoval3", "Daycoval", 0x00205B},
        {"224", "", "imgNomeBancoFibra1", "imgNomebancoFibra2", "imgNomeBancoFibra3", "Fibra", 0x005AA9},
        {"212", "imgNomeBancoEntregaOriginal", "imgNomeBancoOriginal", "imgNomeBancoOriginal2", "imgNomeBancoOriginal3",
         "Original", 0x00A868},
        {"643", "imgNomeBancoEntregaPine", "imgNomeBancoPine1", "imgNomeBancoPine2", "imgNomeBancoPine3", "Pine",
         0x2E3A87},
        {"329", "imgNomeBancoEntregaQI", "imgNomeBancoQI", "imgNomeBancoQI2", "imgNomeBancoQI3", "QI", 0x6A1B9A},
        {"604", "imgNomeBancoEntregaIndustrial", "imgNomeBancoIndustrial", "imgNomeBancoIndustrial2",
         "imgNomeBancoIndustrial3", "Industrial", 0x004B87},
        {"457", "imgNomeBancoEntregaUY3", "imgNomeBancoUY3", "imgNomeBancoUY32", "imgNomeBancoUY33", "UY3", 0x222222},
        {"094", "imgNomeBancoEntregaFinaxis", "imgNomeBancoFinaxis", "imgNomeBancoFinaxis2", "imgNomeBancoFinaxis3",
         "Finaxis", 0x0B4F6C},
    };
    return logos;
}

// Compares the code as text, so "033" is found and "33" is not. Returns null for a bank without an
// entry, such as "021" or "104".
const TLogoBanco* LogoDoBanco(const std::string& banco) {
    for (const auto& l : LogosBoleto())
        if (banco == l.Banco) return &l;
    return nullptr;
}

namespace {

using enum TParteBoleto;

// Colours for the B021 and B104 layouts, which draw one bank each and take nothing from
// LogosBoleto.
constexpr report::TColor kCorBanestes = 0x0057A4;
constexpr report::TColor kCorCaixa = 0x005CA9;

// Builds one layout; `m` decides the differences between the four.
class Montador {
public:
    // Keeps a reference to the report, which must outlive this object; MontarBoleto uses it only
    // as a temporary.
    Montador(TSlipReport& r, TModeloBoleto m) : r_(r), m_(m) {}

    // Adds the bands in order: delivery receipt, payer's part, registration form, compensation
    // form. Each band is filled before the next is added, so no band reference is used after a
    // later AddBand. The constructors look up "bandDetalhe" by name afterwards.
    void Montar() {
        auto& entrega = r_.AddBand("QRBandComprovanteEntrega", TSlipBandType::Title, 187);
        ComprovanteEntrega(entrega);
        // The height follows the foot of the part: the general dotted line lies at 343, the
        // unregistered one at 374 after its shift of 31, and the B104 one at 384 under the service
        // memo. Moving the foot in Grade means revising these heights as well.
        const int alturaRecibo = m_ == TModeloBoleto::B104 ? 390 : m_ == TModeloBoleto::SemRegistro ? 388 : 367;
        auto& recibo = r_.AddBand("QRSubDetail1", TSlipBandType::SubDetail, alturaRecibo);
        Grade(recibo, Recibo);
        auto& registro = r_.AddBand("QRFichaRegistro", TSlipBandType::SubDetail, 339);
        Grade(registro, Registro);
        auto& detalhe = r_.AddBand("bandDetalhe", TSlipBandType::Summary, m_ == TModeloBoleto::B104 ? 380 : 378);
        Grade(detalhe, Compensacao);
    }

private:
    // The unregistered model uses the older wording (Cedente, Sacado) where the others say
    // Beneficiário and Pagador.
    bool antigo() const { return m_ == TModeloBoleto::SemRegistro; }
    bool caixa() const { return m_ == TModeloBoleto::B104; }

    // The pen is the thickness of the line, so it goes in as the height here and as the width in
    // V.
    void H(TSlipBand& b, int x, int y, int w, int pen = 1) { r_.AddShape(b, TSlipShapeKind::HorzLine, x, y, w, pen); }
    void V(TSlipBand& b, int x, int y, int h, int pen = 1) { r_.AddShape(b, TSlipShapeKind::VertLine, x, y, pen, h); }
    // Caption of a box: 6 pt, unnamed.
    TSlipLabel& Cap(TSlipBand& b, int x, int y, const std::string& texto, int w = 190) {
        // The reference is returned so that a caller can still adjust the label, as Grade does
        // with the font size of one caption.
        return r_.AddLabel(b, "", x, y, w, 11, texto, 6);
    }
    void Logo(TSlipBand& b, const std::string& nome, int x, int y, int w, int h, const std::string& rotulo,
              report::TColor cor) {
        // The picture is described by a text and a colour; no image data is loaded here.
        auto& img = r_.AddImage(b, nome, x, y, w, h);
        img.Picture.Logo = rotulo;
        img.Picture.LogoColor = cor;
    }

    // Logos of one part, stacked at the top left.
    void Logos(TSlipBand& b, TParteBoleto p, int y) {
        // Every logo of a part gets the same box, 134 by 28 on the delivery receipt and 128 by 30
        // elsewhere.
        const int x = 2, w = p == Entrega ? 134 : 128, h = p == Entrega ? 28 : 30;
        switch (m_) {
        case TModeloBoleto::Geral:
            // All the banks' images land on the same spot and nothing here hides any of them. An
            // entry without a name for this part is skipped, so a bank may lack a logo on one
            // part.
            for (const auto& l : LogosBoleto())
                if (*l.Nome(p)) Logo(b, l.Nome(p), x, y, w, h, l.Rotulo, l.Cor);
            break;
        case TModeloBoleto::B021: {
            // Indexed by the numeric value of the part, so the order must match TParteBoleto:
            // delivery 0, payer 1, registration 2, compensation 3. The same holds for the B104
            // names below.
            static const char* nomes[] = {"imgNomeBancoEntregaBanestes", "imgNomeBancoBanestes1",
                                          "imgNomeBancoBanestes2", "imgNomeBancoBanestes3"};
            Logo(b, nomes[static_cast<int>(p)], x, y, w, h, "Banestes", kCorBanestes);
            break;
        }
        case TModeloBoleto::B104: {
            static const char* nomes[] = {"imgNomeBancoEntrega", "imgNomeBanco", "imgNomeBanco2", "imgNomeBanco3"};
            Logo(b, nomes[static_cast<int>(p)], x, y, w, h, "CAIXA", kCorCaixa);
            // A second image for the payer's part, named with an "x" because "imgNomeBanco3"
            // already belongs to the compensation form of this layout.
            if (p == Recibo) Logo(b, "imgNomeBancox3", x, 721, w, h, "CAIXA", kCorCaixa);
            break;
        }
        case TModeloBoleto::SemRegistro: {
            // Codes 399 and 356 must stay in LogosBoleto, since both results are used without a
            // null test.
            const auto* hsbc = LogoDoBanco("399");
            const auto* real = LogoDoBanco("356");
            Logo(b, hsbc->Nome(p), x, y, w, h, hsbc->Rotulo, hsbc->Cor);
            Logo(b, real->Nome(p), x, y, w, h, real->Rotulo, real->Cor);
            // The name does not collide with the compensation form's image, because the table
            // calls that one "imgNomeBanco03".
            if (p == Recibo) Logo(b, "imgNomeBanco3", x, 721, w, h, hsbc->Rotulo, hsbc->Cor);
            break;
        }
        }
    }

    // Draws the delivery receipt at absolute positions. It shares no rows with Grade, so the
    // shifts used there do not apply, and the control names carry their "Entrega" ending already
    // written out.
    void ComprovanteEntrega(TSlipBand& b) {
        const std::string benef = antigo() ? "Cedente" : "Beneficiário";
        const std::string pagador = antigo() ? "Sacado" : "Pagador";
        // header
        if (m_ != TModeloBoleto::B021)
            r_.AddLabel(b, "txtNomeBancoEntrega", 3, 15, 137, 16, "txtNomeBanco", 9, true, TSlipAlign::Center);
        Logos(b, Entrega, 6);
        r_.AddLabel(b, "txtCodigoBancoEntrega", 141, 7, 84, 30, "000-0", 16, true, TSlipAlign::Center);
        V(b, 139, 8, 29, 2);
        V(b, 225, 8, 29, 2);
        r_.AddLabel(b, "", 226, 15, 481, 19, "Comprovante de Entrega", 11, false, TSlipAlign::Right);
        H(b, 0, 37, 716, 2);
        // data boxes on the left, reasons for no delivery on the right
        Cap(b, 3, 39, benef);
        r_.AddLabel(b, "txtNomeCedenteEntrega", 3, 49, 294, 13, "NOME DO BENEFICIARIO", 7);
        Cap(b, 304, 39, antigo() ? "Agência/Código Cedente" : "Agência/Código Beneficiário");
        r_.AddLabel(b, "txtAgenciaCodigoCedenteEntrega", 304, 49, 135, 14, "Agência / Código Cedente", 7);
        H(b, 0, 62, 441);
        Cap(b, 3, 63, pagador);
        r_.AddLabel(b, "txtSacadoNomeEntrega", 3, 71, 291, 15, "NOME DO PAGADOR", 7);
        Cap(b, 304, 63, "Nosso Número");
        r_.AddLabel(b, "txtNossoNumeroEntrega", 304, 73, 137, 14, "Nosso Número", 7);
        H(b, 0, 87, 441);
        Cap(b, 3, 88, "Vencimento");
        r_.AddLabel(b, "txtDataVencimentoEntrega", 3, 98, 80, 13, "Data Vencimento", 7);
        Cap(b, 87, 88, "N. do Documento");
        r_.AddLabel(b, "txtNumeroDocumentoEntrega", 87, 98, 113, 13, "Nr. documento", 7);
        Cap(b, 206, 88, "Espécie Moeda");
        r_.AddLabel(b, "txtEspecieMoedaEntrega", 206, 98, 63, 14, "R$", 7, false, TSlipAlign::Center);
        Cap(b, 304, 88, "Valor do Documento");
        r_.AddLabel(b, "txtValorDocumentoEntrega", 304, 98, 134, 14, "Valor Documento", 7);
        V(b, 300, 37, 74);
        V(b, 84, 87, 24);
        V(b, 203, 87, 24);
        V(b, 441, 37, 74);
        Cap(b, 445, 39, "Motivos de não entrega(para uso da empresa entregadora)", 270);
        static const char* motivos[] = {"(  ) Mudou-se",
                                        "(  ) Recusado",
                                        "(  ) Desconhecido",
                                        "(  ) Ausente",
                                        "(  ) Não Procurado",
                                        "(  ) Endereço insuficiente",
                                        "(  ) Não existe n. indicado",
                                        "(  ) Falecido",
                                        "(  ) Outros(anotar no verso)"};
        static const int colunas[] = {445, 521, 616};
        // Fills three columns from top to bottom: i / 3 gives the column and i % 3 the row. Item 4
        // lands at x 521, y 54 + 17 = 71. The last column takes width 100, which ends exactly at
        // the right border, 616 + 100 = 716.
        for (int i = 0; i < 9; ++i)
            Cap(b, colunas[i / 3], 54 + (i % 3) * 17, motivos[i], i / 3 == 2 ? 100 : 95);
        H(b, 0, 111, 716);
        // Each caption starts 3 units right of its divider: 150, 230, 441 and 530 belong to the
        // vertical lines at 147, 227, 438 and 527 drawn below. Move both together.
        static const std::pair<int, const char*> recibo[] = {
            {3, "Recebi(emos) o bloqueto"}, {150, "Data"}, {230, "Assinatura"}, {441, "Data"}, {530, "Entregador"}};
        for (auto [x, texto] : recibo)
            Cap(b, x, 112, texto, 150);
        V(b, 147, 111, 25);
        V(b, 227, 111, 25);
        V(b, 438, 111, 25);
        V(b, 527, 111, 25);
        H(b, 0, 136, 716);
        r_.AddLabel(b, "lblLocalPagamentoEntrega", 3, 137, 613, 11, "Local de Pagamento", 6);
        r_.AddLabel(b, "txtLocalPagamentoEntrega", 3, 148, 613, 13, kLocalPagamentoPadrao, 7);
        V(b, 616, 136, 28);
        Cap(b, 619, 137, "Data Processamento", 95);
        r_.AddLabel(b, "txtDataProcessamentoEntrega", 619, 148, 90, 15, "Data processamento", 7);
        H(b, 0, 164, 716);
        // Tear line between this part and the next; it ends at 175, inside the band height of 187.
        r_.AddShape(b, TSlipShapeKind::DottedLine, 0, 173, 721, 2);
    }

    // Payer's part, registration form and compensation form share the box grid.
    void Grade(TSlipBand& b, TParteBoleto p) {
        // The registration form sits 4 units higher than the other two, in a band of only 339.
        const int dy = p == Registro ? -4 : 0;
        // The unregistered payer's part carries two address lines under the beneficiary: the rows below move down.
        const int desce = antigo() && p == Recibo ? 31 : 0;
        // Turns a nominal row into the real one. On the registration form 59 becomes 55 and 85
        // becomes 81; on the unregistered payer's part 59 stays and 85 becomes 116. Positions
        // passed without Y are absolute and must be corrected by hand if a shift changes.
        auto Y = [&](int y) { return y + dy + (y >= 85 ? desce : 0); };
        auto N = [&](const std::string& base) { return NomeControle(base, p); };
        auto Lbl = [&](const std::string& base, int x, int y, int w, int h, const std::string& texto, double size,
                       bool bold = false, TSlipAlign al = TSlipAlign::Left) -> TSlipLabel& {
            // Shifts the row and adds the part's ending to the name, so callers pass the base name
            // and the nominal row. Direct calls to r_.AddLabel below bypass both unless they use N
            // or Y themselves.
            return r_.AddLabel(b, base.empty() ? "" : N(base), x, Y(y), w, h, texto, size, bold, al);
        };
        auto CapY = [&](int x, int y, const std::string& texto, int w = 190) -> TSlipLabel& {
            return Cap(b, x, Y(y), texto, w);
        };
        const auto C = TSlipAlign::Center, R = TSlipAlign::Right;

        // header: bank name or logo, bank code, and what the part prints on the right
        if (m_ != TModeloBoleto::B021) Lbl("txtNomeBanco", 5, 8, 128, 25, "txtNomeBanco", 10, true, C);
        Logos(b, p, Y(4));
        Lbl("txtCodigoBanco", 136, 5, 84, 30, "000-0", 18, true, C);
        V(b, 133, Y(8), 27, 2);
        V(b, 222, Y(8), 27, 2);
        // The digit line has its own name in each place: "txtLinhaDigitavel4" on the B104 payer's
        // part, "txtLinhaDigitavel" on the general and B021 ones, "txtLinhaDigitavel3" on the
        // compensation form. The unregistered payer's part and the registration form have none.
        if (p == Recibo) {
            if (m_ == TModeloBoleto::B104) {
                r_.AddLabel(b, "", 224, 0, 481, 19, "Recibo do Pagador", 10, false, R);
                r_.AddLabel(b, "txtLinhaDigitavel4", 224, 16, 481, 19,
                            "00000.0000 00000.000000 00000.000000 0 00000000000000", 11, false, R);
            } else if (antigo()) {
                r_.AddLabel(b, "", 225, 14, 285, 19, "CNR - COBRANÇA NÃO REGISTRADA", 10, true);
                r_.AddLabel(b, "lblReciboSacado", 225, 12, 481, 19, "Recibo do Sacado", 11, false, R);
            } else {
                // The title is added twice under two names, at rows 12 and 0. The one at 12 shares
                // the rows of the digit line below, the one at 0 stays almost clear of it, and
                // nothing here hides either.
                r_.AddLabel(b, "lblReciboSacado", 225, 12, 481, 19, "Recibo do Pagador", 11, false, R);
                r_.AddLabel(b, "lblReciboPagador", 224, 0, 481, 19, "Recibo do Pagador", 10, false, R);
                r_.AddLabel(b, "txtLinhaDigitavel", 224, 17, 481, 18,
                            "00000.0000 00000.000000 00000.000000 0 00000000000000", 11, false, R);
            }
        } else if (p == Registro) {
            r_.AddLabel(b, "lblFichaCaixa", 224, 13, 481, 21, "Ficha de Registro", 12, false, R);
        } else {
            r_.AddLabel(b, "txtLinhaDigitavel3", 225, 16, 481, 19,
                        "00000.0000 00000.000000 00000.000000 0 00000000000000", 12, false, C);
        }
        H(b, 0, Y(35), 716, 2);

        // local of payment and due date
        std::string localCaption =
            caixa()    ? "Local de Pagamento"
            : antigo() ? "Local de Pagamento (Pagar preferencialmente em agência do HSBC)"
                       : "Local de Pagamento (Pagável preferencialmente em qualquer agência até o vencimento)";
        Lbl("lblLocalPagamento", 2, 37, 510, 19, localCaption, 6);
        Lbl("txtLocalPagamento", 8, 45, 502, 15, kLocalPagamentoPadrao, 8);
        // The unregistered layout splits the right-hand box at x 600 to make room for the
        // instalment, so the due-date caption moves from 516 to 604.
        if (antigo()) {
            r_.AddLabel(b, N("lblParcela"), 516, Y(38), 80, 11, "Parcela", 6);
            // Absolute rows by part, with the registration form's offset already included, hence
            // no Y around them. Entry 0 only fills the delivery slot, as Montar does not call
            // Grade for that part.
            static const int yParcela[] = {0, 46, 43, 47};
            r_.AddLabel(b, N("txtParcela"), 519, yParcela[static_cast<int>(p)], 78, 15, "", 8);
            V(b, 600, Y(37), 22);
            CapY(604, 38, "Vencimento", 100);
        } else {
            CapY(516, 38, "Vencimento");
        }
        Lbl("txtDataVencimento", 512, 45, 177, 17, "Data Vencimento", 9, true, R);
        H(b, 0, Y(59), 716);

        // beneficiary
        Lbl("lblNomeCedente", 2, 63, 44, 11, antigo() ? "Cedente" : "Beneficiário", 6);
        Lbl("txtNomeCedente", 48, 61, 460, 15, antigo() ? "NOME DO CEDENTE" : "NOME DO BENEFICIARIO", 8);
        if (!antigo()) Lbl("txtEnderecoCedente", 2, 74, 507, 8, "ENDERECO DO BENEFICIÁRIO", 5);
        CapY(516, 60, antigo() ? "Agência/Código Cedente" : "Agência/Código Beneficiario");
        Lbl("txtAgenciaCodigoCedente", 510, 71, 179, 15, "Agência / Código Cedente", 8, false, R);
        // These lines use the 31 units opened by the shift, so their rows are written without Y.
        // The short line at 85 closes the agency box on the right, and the full line at Y(85) =
        // 116 ends the added block.
        if (desce) {
            r_.AddLabel(b, "txtCedenteRuaNumeroComplementoBairro", 8, 86, 475, 15,
                        "RUA / NÚMERO / COMPLEMENTO / BAIRRO", 8);
            r_.AddLabel(b, "txtCedenteCEPEstado", 8, 100, 475, 15, "CEP    CIDADE    ESTADO", 8);
            H(b, 512, 85, 204);
            Cap(b, 516, 86, "Para Uso do Banco");
        }
        H(b, 0, Y(85), 716);

        // document row
        CapY(3, 86, antigo() ? "Data de Emissão" : "Data do Documento", 120);
        CapY(128, 86, "Número do Documento", 100);
        CapY(232, 86, "Espécie Doc.", 75);
        CapY(311, 86, "Aceite", 68);
        CapY(383, 86, "Data do Processamento", 125);
        CapY(516, 86, "Nosso Número");
        Lbl("txtDataDocumento", 1, 96, 117, 15, "Data documento", 8, false, C);
        Lbl("txtNumeroDocumento", 128, 96, 103, 15, "Nr. documento", 8, false, C);
        Lbl("txtEspecieDocumento", 230, 96, 79, 15, "RE", 8, false, C);
        Lbl("txtAceite", 309, 95, 71, 15, "N", 8, false, C);
        Lbl("txtDataProcessamento", 381, 96, 128, 15, "Data processamento", 8, false, C);
        Lbl("txtNossoNumero", 514, 96, 175, 15, "Nosso Número", 8, false, R);
        // Dividers of the document row; the height 25 is the distance between the horizontal lines
        // at 85 and 110.
        for (int x : {125, 229, 308, 380})
            V(b, x, Y(85), 25);
        H(b, 0, Y(110), 716);

        // bank-use row
        const bool cip = m_ == TModeloBoleto::Geral || m_ == TModeloBoleto::B021;
        CapY(3, 111, "Uso do Banco", 90);
        if (cip) CapY(100, 111, "CIP", 24);
        CapY(130, 111, "Carteira", 48);
        // the bank's longer caption takes a smaller font to fit its narrow box
        CapY(180, 111, caixa() ? "Espécie Moeda" : "Espécie", 50).Font.Size = caixa() ? 5 : 6;
        CapY(232, 111, caixa() ? "Quantidade Moeda " : "Quantidade", 148);
        CapY(383, 111, caixa() ? "xValor" : "Valor", 125);
        CapY(516, 111, "(=) Valor do Documento");
        Lbl("txtUsoBanco", 3, 120, 91, 15, "Uso do Banco", 8, false, C);
        if (cip) Lbl("txtCIP", 99, 120, 25, 15, "CIP", 8, false, C);
        Lbl("txtCarteira", 128, 120, 53, 15, "Carteira", 8, false, C);
        Lbl("txtEspecieMoeda", 179, 120, 52, 15, "R$", 8, false, C);
        Lbl("txtQuantidadeMoeda", 230, 120, 153, 15, "Quantidade Moeda", 8, false, C);
        Lbl("txtValorMoeda", 381, 120, 128, 15, "Valor Moeda", 8, false, C);
        Lbl("txtValorDocumento", 512, 118, 177, 23, "Valor Documento", 9, true, R);
        if (cip) V(b, 96, Y(110), 22);
        for (int x : {126, 178, 229, 380})
            V(b, x, Y(110), 22);
        H(b, 0, Y(132), 716);

        // instructions on the left, deductions and additions on the right
        Lbl("lblInstrucoes", 2, 132, 510, 11,
            antigo() ? "Instruções (Todas as informações deste bloqueto são de exclusiva responsabilidade do cedente.)"
                     : "Instruções (Todas as informações deste bloqueto são de exclusiva responsabilidade do "
                       "beneficiário.)",
            6);
        // The memo spans nominal rows 144 to 249 and so stays above the line at 256 that closes
        // the block.
        auto& memo = r_.AddMemo(b, N("txtInstrucoes"), 7, Y(144), 502, 105, 7);
        for (int i = 1; i <= 9; ++i)
            memo.Lines.Add("Linha " + std::to_string(i));
        CapY(516, 133, caixa() ? "(-) Desconto" : "(-) Desconto/Abatimento");
        Lbl("txtValorDescontoAbatimento", 510, 144, 179, 15, "Valor Desconto / Abatimento", 8, false, R);
        const std::string outrasDeducoes = caixa() ? "(-) Outras Deduções/Abatimentos" : "(-) Outras Deduções";
        // Same place and text size in both branches, but only the newer layouts give the caption a
        // name, which lets it be found and changed per part. The additions caption further down is
        // treated alike.
        if (antigo())
            CapY(516, 157, outrasDeducoes);
        else
            Lbl("lblOutrasDeducoes", 516, 157, 190, 11, outrasDeducoes, 6);
        Lbl("txtValorDescontoAbatimentoB", 510, 168, 179, 15, "Valor Desconto / Abatimento B", 8, false, R);
        CapY(516, 183, caixa() ? "(+) Mora/Multa/Juros" : "(+) Mora/Multa");
        Lbl("txtValorMoraMulta", 510, 192, 179, 15, "Valor Mora / Multa", 8, false, R);
        if (antigo())
            CapY(516, 206, "(+) Outros Acréscimos");
        else
            Lbl("lblOutrosAcrescimos", 516, 206, 190, 11, "(+) Outros Acréscimos", 6);
        Lbl("txtValorMoraMultaB", 510, 216, 179, 16, "Valor Mora / Multa B", 8, false, R);
        CapY(516, 231, "(=) Valor Cobrado");
        Lbl("txtValorCobrado", 510, 240, 179, 15, "Valor Cobrado", 8, false, R);
        for (int y : {156, 181, 205, 230})
            H(b, 512, Y(y), 204);
        // The height is taken between two shifted rows because they may move by different amounts.
        // It is 256 - 37 = 219 normally, 252 - 33 = 219 on the registration form, and 287 - 37 =
        // 250 on the unregistered payer's part, where a fixed 219 would stop 31 units short.
        V(b, 512, Y(37), Y(256) - Y(37));
        if (m_ == TModeloBoleto::B021) {
            // Absolute rows again, the registration one 4 units higher than the payer's. The part
            // number goes into the name as well, giving "txtChaveASBACE1" to "txtChaveASBACE3", so
            // the payer's part has a suffix here, unlike with NomeControle.
            static const int yChave[] = {0, 240, 236, 239};
            r_.AddLabel(b, "txtChaveASBACE" + std::to_string(static_cast<int>(p)), 5, yChave[static_cast<int>(p)], 504,
                        12, "CHAVE ASBACE", 7, true);
        }
        H(b, 0, Y(256), 716);

        // payer and guarantor
        CapY(1, 258, antigo() ? "Sacado" : "Pagador", 31);
        Lbl("txtSacadoNome", 32, 256, 475, 15, antigo() ? "NOME DO SACADO" : "NOME DO PAGADOR", 8);
        Lbl("txtSacadoRuaNumeroComplemento", 32, 270, 475, 15, "RUA / NÚMERO / COMPLEMENTO", 8);
        Lbl("txtSacadoCEPBairroCidadeEstado", 32, 284, 475, 15, "CEP    BAIRRO    CIDADE    ESTADO", 8);
        CapY(528, 257, antigo() ? "CPF/CNPJ do Sacado" : "CPF/CNPJ do Pagador", 181);
        Lbl("txtSacadoCPFCGC", 528, 264, 181, 25, antigo() ? "CPF/CGC DO SACADO" : "CPF/CGC DO PAGADOR", 8);
        CapY(528, 285, "Código de Baixa", 181);
        Lbl("txtCodigoBaixa", 528, 294, 181, 16, "CÓDIGO DE BAIXA", 8);
        // The registration form leaves out the guarantor line, yet the closing line below is drawn
        // for every part.
        if (p != Registro) {
            Lbl("lblSacadoAvalista", 1, 298, 510, 11, "Sacador / Avalista ", 6);
            Lbl("txtSacadoAvalistaNome", 70, 298, 306, 11, "NOME DO PAGADOR AVALISTA", 6, true);
            Lbl("txtSacadoAvalistaCPFCGC", 381, 298, 121, 11, "NOME DO SACADOR AVALISTA", 6, true);
        }
        H(b, 0, Y(309), 716);

        // foot of the part
        if (p == Recibo) {
            CapY(8, 310, "Recebimento através do cheque núm.                             do banco", 500);
            CapY(8, 319, "Esta quitação só terá validade após o pagamento do cheque pelo", 500);
            CapY(8, 328, antigo() ? "banco sacado." : "banco pagador.", 500);
            CapY(516, 311, "Autenticação mecânica");
            if (caixa()) {
                auto& sac = r_.AddMemo(b, "QRMemo1", 43, 343, 633, 36, 7);
                sac.Lines.Add("SAC CAIXA: 0800 726 0101 (informações, reclamações, sugestões e elogios)");
                sac.Lines.Add("Para pessoas com deficiência auditiva ou de fala: 0800 726 2492");
                sac.Lines.Add("Ouvidoria: 0800 725 7474 - caixa.gov.br");
                // Absolute row, just below the memo that ends at 343 + 36 = 379. The other models
                // have no memo and use the shifted row 343.
                r_.AddShape(b, TSlipShapeKind::DottedLine, 0, 384, 721, 2);
            } else {
                r_.AddShape(b, TSlipShapeKind::DottedLine, 0, Y(343), 721, 2);
            }
        } else if (p == Registro) {
            // Written without Y: 307 is the payer's row 311 with the offset of 4 already taken
            // off.
            Cap(b, 516, 307, "Autenticação mecânica");
            r_.AddShape(b, TSlipShapeKind::DottedLine, 0, 333, 721, 2);
        } else {
            r_.AddLabel(b, "lblAutenticacaoMecanica3", 516, 311, 190, 11,
                        "Autenticação mecânica - Ficha de Compensação", 6);
            // Added without picture content; it covers rows 316 to 365 of a band at least 378
            // high.
            r_.AddImage(b, "imgCodigoBarras3", 0, 316, 415, 49);
        }
    }

    TSlipReport& r_;
    TModeloBoleto m_;
};

} // namespace

// Only adds to the report and clears nothing first, so call it once on a new one.
void MontarBoleto(TSlipReport& r, TModeloBoleto modelo) {
    Montador(r, modelo).Montar();
}

// MontarBoleto has to come first, because it creates the band that is looked up next. The handler
// captures this, so it may run only while this object is alive.
TBoleto::TBoleto() {
    MontarBoleto(*this, TModeloBoleto::Geral);
    Band("bandDetalhe").BeforePrint = [this](TSlipBand& b, bool& p) { bandDetalheBeforePrint(b, p); };
}

// Both arguments are ignored, so the print flag keeps the value it came in with.
void TBoleto::bandDetalheBeforePrint(TSlipBand&, bool&) {}

} // namespace billing
