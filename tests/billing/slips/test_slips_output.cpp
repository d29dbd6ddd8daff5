// Slip output: PDF files in the temporary folder (their text, their pages and their bars read back from a rendering),
// pictures of the slip, preview, printing and the choice of a PDF printer.
#include "tests/common/Comando.h"
#include "Fixture.h"

#include "billing/Boleto5.h"
#include "billing/BoletoSaida.h"
#include "platform/report/Render.h"
#include "platform/report/Viewer.h"
#include "tests/common/PdfReaders.h"
#include "tests/common/TempFolderFailures.h"

#include <QDialog>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace slips_teste;
namespace fs = std::filesystem;

namespace {

struct AmbienteSaida : Ambiente {
    void SetUp() override {
        Ambiente::SetUp();
        // PDFs go to the temporary folder: one of the test's own, fresh on every run.
        fs::create_directories(NaPasta("tmp"));
        setenv("TMPDIR", NaPasta("tmp").c_str(), 1);
        report::EnsureGuiApplication();
    }
};
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteSaida);

using testes::SaidaDe;

// The names in the test's temporary folder.
std::set<std::string> ArquivosTemporarios() {
    std::set<std::string> nomes;
    for (const auto& e : fs::directory_iterator(NaPasta("tmp")))
        nomes.insert(e.path().filename().string());
    return nomes;
}

// Reads Interleaved 2 of 5 back from one row of a picture: the run widths are split into narrow and wide by the
// midpoint of the narrowest and the widest, then checked against start and stop and decoded in pairs.
std::string LerI25(const QImage& img, int y) {
    std::vector<int> runs;
    bool preto = false;
    int largura = 0;
    for (int x = 0; x < img.width(); ++x) {
        const bool p = qGray(img.pixel(x, y)) < 128;
        if (runs.empty() && !preto && !p) continue;
        if (p == preto) {
            ++largura;
        } else {
            if (largura) runs.push_back(largura);
            preto = p;
            largura = 1;
        }
    }
    if (preto && largura) runs.push_back(largura);
    if (runs.size() < 10) return {};
    const auto [mn, mx] = std::minmax_element(runs.begin(), runs.end());
    const double corte = (*mn + *mx) / 2.0;
    std::string elementos;
    for (int r : runs)
        elementos += r > corte ? '1' : '0';
    static const std::map<std::string, char> digitos = {{"00110", '0'}, {"10001", '1'}, {"01001", '2'}, {"11000", '3'},
                                                        {"00101", '4'}, {"10100", '5'}, {"01100", '6'}, {"00011", '7'},
                                                        {"10010", '8'}, {"01010", '9'}};
    if (elementos.size() < 7 || elementos.substr(0, 4) != "0000" || elementos.substr(elementos.size() - 3) != "100")
        return {};
    const std::string meio = elementos.substr(4, elementos.size() - 7);
    if (meio.size() % 10 != 0) return {};
    std::string out;
    for (size_t i = 0; i < meio.size(); i += 10) {
        std::string barras, espacos;
        for (size_t k = 0; k < 10; k += 2) {
            barras += meio[i + k];
            espacos += meio[i + k + 1];
        }
        auto a = digitos.find(barras), b = digitos.find(espacos);
        if (a == digitos.end() || b == digitos.end()) return {};
        out += a->second;
        out += b->second;
    }
    return out;
}

// The first row that reads as a whole bar code, from the top.
std::string LerCodigoDeBarras(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        if (std::string codigo = LerI25(img, y); !codigo.empty()) return codigo;
    return {};
}

struct Impressao {
    int vezes = 0;
    int paginas = 0;
    report::TPrintJob job;
};

// Records printing instead of reaching a printer, and closes the preview window as it opens.
struct Gravador {
    Impressao impressao;
    int previews = 0;
    int paginasPreview = 0;
    Gravador() {
        report::SetPrinterBackend([this](const report::TPageModel& m, const report::TPrintJob& job) {
            ++impressao.vezes;
            impressao.paginas = m.PageCount();
            impressao.job = job;
            return true;
        });
        SetBoletoPreviewHook([this](QDialog& janela) {
            ++previews;
            if (auto* v = janela.findChild<report::TViewer*>()) paginasPreview = v->PageCount();
            QMetaObject::invokeMethod(&janela, "reject", Qt::QueuedConnection);
        });
    }
    ~Gravador() {
        report::SetPrinterBackend({});
        SetBoletoPreviewHook({});
    }
};

} // namespace

TEST(SlipPdf, FileNameTextAndBarsReadBack) {
    TTitulo t;
    PrepararTitulo(t, "341");
    rtl::TStringList instrucoes;
    instrucoes.Add("sobra de uma chamada anterior");
    const std::string caminho = GerarPDF(t, "X", "A", instrucoes);

    const std::string esperado = NaPasta("tmp/Tit123456784512-112122026103045.pdf");
    EXPECT_EQ(caminho, esperado);
    ASSERT_TRUE(fs::exists(caminho));
    ASSERT_EQ(instrucoes.Count(), 1);
    EXPECT_EQ(instrucoes[0], "Não receber após 30 dias do vencimento.");

    const std::string texto = SaidaDe("pdftotext -layout '" + caminho + "' -");
    const std::string linha = t.CodigoBarra()->LinhaDigitavel();
    for (const std::string& s : {linha, std::string("FRIGORÍFICO VALE VERDE LTDA"),
                                 std::string("AÇOUGUE SÃO JOÃO LTDA"), std::string("110/12345678-8"),
                                 std::string("1.234,56"), std::string("31/12/2026"), std::string("Recibo do Pagador")})
        EXPECT_NE(texto.find(s), std::string::npos) << s;
    EXPECT_NE(SaidaDe("pdfinfo '" + caminho + "'").find("595 x 842 pts (A4)"), std::string::npos);

    ASSERT_EQ(std::system(("pdftoppm -r 300 -gray -png '" + caminho + "' '" + NaPasta("pagina") + "'").c_str()), 0);
    QImage pagina(QString::fromStdString(NaPasta("pagina-1.png")));
    ASSERT_FALSE(pagina.isNull());
    EXPECT_EQ(LerCodigoDeBarras(pagina), t.CodigoBarra()->Codigo);

    // A second slip of the same title within the same second never replaces the first.
    const std::string antes = SaidaDe("cat '" + caminho + "' | md5sum");
    EXPECT_EQ(GerarPDF(t, "", "A", instrucoes), NaPasta("tmp/Tit123456784512-112122026103045_2.pdf"));
    EXPECT_EQ(SaidaDe("cat '" + caminho + "' | md5sum"), antes);
}

// Names read back as stored, composed (NFC), in poppler, MuPDF and pdf.js: accents stored apart from their letters,
// CJK from a fallback font, right-to-left names with their digits; the slip goes through the same fonts, fallbacks
// and text layer as every report, its bar code still reads, and its title has no control characters or stray
// spaces. A CJK payer costs the glyphs used, not a map of the whole fallback font.
TEST(SlipPdf, NamesReadBackAsStoredInEveryReader) {
    const struct {
        std::string Sacado, Cedente, Le;
        bool DireitaParaEsquerda = false;
        unsigned MaximoKB = 40;
    } casos[] = {
        {"E\xCC\x82nio Ac\xCC\xA7ougue Sa\xCC\x83o", "Ace\xCC\x81m Mac\xCC\xA7" "a\xCC\x83 Ltda",
         "ÊNIO AÇOUGUE SÃO"},
        {"牛肉 東京", "株式会社 Ltda", "牛肉 東京"},
        {"محمد أحمد ١٢٣", "שלום כהן 2000", "محمد أحمد ١٢٣", true},
        {"Mercado שלום כהן Ltda", "Mercado Vale Verde Ltda", "MERCADO שלום כהן LTDA", true},
        // two Hangul syllables from a fallback font of some 10,000 glyphs cost those two glyphs
        {"각 한", "Frigorífico Vale Verde Ltda", "각 한", false, 24},
    };
    auto semMarcas = [](std::string t) { // direction marks a reader adds around right-to-left text
        for (const char* m : {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\x8E", "\xE2\x80\x8F"})
            for (size_t at; (at = t.find(m)) != std::string::npos;)
                t.erase(at, 3);
        return t;
    };
    for (const auto& c : casos) {
        TTitulo t;
        PrepararTitulo(t, "341");
        t.Sacado.Nome = " " + c.Sacado + "\t\x01  ";
        t.Cedente.Nome = c.Cedente;
        rtl::TStringList instrucoes;
        const std::string caminho = GerarPDF(t, "X", "A", instrucoes);
        for (const auto& leitura : pdfreaders::ReadWithEveryReader(caminho)) {
            ASSERT_EQ(leitura.Status, 0) << leitura.Reader;
            const std::string texto = semMarcas(leitura.Text);
            // poppler and MuPDF take a right-to-left line in display order: only pdf.js reorders it for reading
            if (leitura.Reader == "pdf.js" || !c.DireitaParaEsquerda) {
                EXPECT_NE(texto.find(c.Le), std::string::npos) << leitura.Reader << ":\n" << texto;
            }
            EXPECT_NE(texto.find(t.CodigoBarra()->LinhaDigitavel()), std::string::npos) << leitura.Reader;
        }
        const std::string info = SaidaDe("pdfinfo '" + caminho + "'");
        EXPECT_NE(info.find("Sacado: " + rtl::Utf8Nfc(c.Sacado) + "\n"), std::string::npos) << info;
        EXPECT_LT(fs::file_size(caminho), c.MaximoKB * 1024) << c.Sacado;
        ASSERT_EQ(
            std::system(("pdftoppm -r 300 -gray -png -f 1 -l 1 '" + caminho + "' '" + NaPasta("nomes") + "'").c_str()),
            0);
        EXPECT_EQ(LerCodigoDeBarras(QImage(QString::fromStdString(NaPasta("nomes-1.png")))), t.CodigoBarra()->Codigo);
    }
}

// Titles whose nosso número and document number read alike in one name get files of their own, and an output that
// fails returns no path and leaves no file.
TEST(SlipPdf, EachSlipGetsItsOwnFileAndAFailureLeavesNone) {
    const std::pair<const char*, const char*> titulos[] = {{"1234567", "81001"}, {"12345678", "1001"}};
    std::vector<std::string> caminhos;
    for (const auto& [nosso, documento] : titulos) {
        TTitulo t;
        PrepararTitulo(t, "341");
        t.NossoNumero = nosso;
        t.NumeroDocumento = documento;
        rtl::TStringList instrucoes;
        caminhos.push_back(GerarPDF(t, "X", "A", instrucoes));
        const std::string texto = SaidaDe("pdftotext -layout '" + caminhos.back() + "' -");
        EXPECT_NE(texto.find(t.CodigoBarra()->LinhaDigitavel()), std::string::npos) << caminhos.back();
    }
    EXPECT_NE(caminhos[0], caminhos[1]);
    // the first file still holds the first title
    TTitulo primeiro;
    PrepararTitulo(primeiro, "341");
    primeiro.NossoNumero = "1234567";
    primeiro.NumeroDocumento = "81001";
    EXPECT_NE(SaidaDe("pdftotext -layout '" + caminhos[0] + "' -").find(primeiro.CodigoBarra()->LinhaDigitavel()),
              std::string::npos);

    // the printer refuses the slip: no path comes back and the PDF written for it is gone
    report::SetPrinterBackend([](const report::TPageModel&, const report::TPrintJob&) { return false; });
    const auto antes = ArquivosTemporarios();
    TTitulo t;
    PrepararTitulo(t, "341");
    t.NumeroDocumento = "7777";
    rtl::TStringList instrucoes;
    std::string caminho = "nenhum";
    EXPECT_THROW(caminho = GerarPDF(t, "I", "A", instrucoes), rtl::Exception);
    EXPECT_EQ(caminho, "nenhum");
    EXPECT_EQ(ArquivosTemporarios(), antes);
    report::SetPrinterBackend({});
}

TEST(SlipPdf, TwoPagesAllA4AndOperations) {
    Gravador gravador;
    SetListaImpressoras([] { return std::vector<std::string>{"Laser Expedição", "Impressora PDF"}; });
    TTitulo t;
    PrepararTitulo(t, "104");
    t.ImprimeComprovanteEntrega = aSim;
    t.ImprimeFichaRegistro = tSim;
    rtl::TStringList instrucoes;

    const std::string caminho = GerarPDF(t, "X", "A", instrucoes);
    const std::string info = SaidaDe("pdfinfo -f 1 -l 2 '" + caminho + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_EQ(gravador.impressao.vezes, 0);
    EXPECT_EQ(gravador.previews, 0);

    // "I" prints the same slip after saving it, on the report's own printer: the PDF printer chosen for the
    // rendering is given back
    GerarPDF(t, "Imprimir", "", instrucoes);
    EXPECT_EQ(gravador.impressao.vezes, 1);
    EXPECT_EQ(gravador.impressao.paginas, 2);
    EXPECT_EQ(gravador.impressao.job.PrinterName, "Default");
    EXPECT_FALSE(gravador.impressao.job.ShowPrintDialog);
    EXPECT_EQ(gravador.impressao.job.DocumentName,
              "Cobrança - 4512-1 " + t.Cedente.ContaBancaria.Banco.Nome() + " - Sacado: Açougue São João Ltda");

    GerarPDF(t, "V", "A", instrucoes);
    EXPECT_EQ(gravador.previews, 1);
    EXPECT_EQ(gravador.paginasPreview, 2);
    EXPECT_EQ(gravador.impressao.vezes, 1);
    SetListaImpressoras({});
}

// A temporary folder that is missing, read-only or full fails the slip's PDF with the library's exception and the
// system's reason, never with another kind of error that a caller catching the library's would not expect.
TEST(SlipPdf, TemporaryFolderThatFailsIsTheLibrarysError) {
    tempfolder::ExpectLibraryFailures([] {
        TTitulo t;
        PrepararTitulo(t, "341");
        rtl::TStringList instrucoes;
        GerarPDF(t, "X", "A", instrucoes);
    });
}

// The document number goes into the file name; a separator would put the file outside the temporary folder.
TEST(SlipPdf, FileNameThatCannotBeAFileIsRefused) {
    TTitulo t;
    PrepararTitulo(t, "341");
    rtl::TStringList instrucoes;
    for (const char* numero : {"../../x", "12/2026", "A:B"}) {
        t.NumeroDocumento = numero;
        EXPECT_THROW(GerarPDF(t, "X", "A", instrucoes), rtl::Exception) << numero;
    }
    EXPECT_FALSE(fs::exists(NaPasta("x12122026103045.pdf")));
    EXPECT_FALSE(fs::exists(fs::path(PastaDoTeste()).parent_path() / "x12122026103045.pdf"));
}

// Preview and print leave nothing behind in the temporary folder: the preview's pages are kept in a file without a
// name there.
TEST(SlipOutput, PreviewAndPrint) {
    Gravador gravador;
    TTitulo t;
    PrepararTitulo(t, "021");
    const auto antes = ArquivosTemporarios();
    Visualizar(t);
    EXPECT_EQ(gravador.previews, 1);
    EXPECT_EQ(gravador.paginasPreview, 1);
    Imprimir(t);
    EXPECT_EQ(gravador.impressao.vezes, 1);
    EXPECT_EQ(gravador.impressao.job.PrinterName, "Default");
    EXPECT_EQ(ArquivosTemporarios(), antes);

    // a fill that fails never reaches the window or the printer
    t.NossoNumero = "0";
    EXPECT_THROW(Visualizar(t), rtl::Exception);
    EXPECT_THROW(Imprimir(t), rtl::Exception);
    EXPECT_EQ(gravador.previews, 1);
    EXPECT_EQ(gravador.impressao.vezes, 1);
}

TEST(SlipOutput, PdfPrinterChoice) {
    struct Caso {
        std::vector<std::string> impressoras;
        int indice;
        std::string nome;
    } casos[] = {{{"Laser", "Microsoft Print to pdf", "PDF24"}, 1, "Microsoft Print to pdf"},
                 {{"Laser", "Matricial"}, -1, "Default"},
                 {{}, -1, "Default"}};
    for (const auto& c : casos) {
        SetListaImpressoras([&] { return c.impressoras; });
        TBoleto b;
        SelecionarImpressoraPdf(b);
        EXPECT_EQ(b.PrinterIndex, c.indice);
        EXPECT_EQ(b.PrinterName, c.nome);
    }
    SetListaImpressoras({});
}

// Pictures of the slip: the first page of the general layout, and the compensation form's strip, whose bars read
// back wherever the form lies on the page.
TEST(SlipPictures, PageAndCompensationStrip) {
    struct Caso {
        bool entrega, registro;
    } casos[] = {{false, false}, {false, true}, {true, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.entrega) + std::to_string(c.registro));
        TTitulo t;
        PrepararTitulo(t, "399");
        t.CobrancaRegistrada = 0; // the pictures always use the general layout
        t.ImprimeComprovanteEntrega = c.entrega ? aSim : aNao;
        t.ImprimeFichaRegistro = c.registro ? tSim : tNao;
        auto pagina = ImagemBoleto(t);
        EXPECT_EQ(pagina->width(), 794);
        EXPECT_EQ(pagina->height(), 1123);
        EXPECT_EQ(pagina->format(), QImage::Format_Mono);
        auto ficha = ImagemFichaCompensacao(t);
        EXPECT_EQ(ficha->width(), 794);
        EXPECT_EQ(ficha->height(), 1123 - 719);
        EXPECT_EQ(ficha->format(), QImage::Format_Mono);
        EXPECT_EQ(LerCodigoDeBarras(ficha->convertToFormat(QImage::Format_RGB32)), t.CodigoBarra()->Codigo);
        if (!c.entrega) {
            EXPECT_EQ(LerCodigoDeBarras(pagina->convertToFormat(QImage::Format_RGB32)), t.CodigoBarra()->Codigo);
        }
        if (c.entrega) {
            EXPECT_TRUE(ficha->save(QString::fromStdString(NaPasta("ficha_compensacao.png"))));
        }
    }
}

TEST(SlipPictures, EachLayoutRendersToPng) {
    // Pictures of the four layouts.
    for (const char* banco : {"341", "021", "104", "399"}) {
        TTitulo t;
        PrepararTitulo(t, banco);
        if (std::string(banco) == "399") t.CobrancaRegistrada = 0;
        t.ImprimeComprovanteEntrega = aSim;
        auto r = CriarBoletoPreenchido(t);
        auto paginas = r->Prepare();
        for (int i = 0; i < paginas.PageCount(); ++i)
            EXPECT_TRUE(report::RenderPageToImage(paginas.Pages[i], 110)
                            .save(QString::fromStdString(
                                NaPasta(std::string("slip_") + banco + "_" + std::to_string(i + 1) + ".png"))));
    }
}

TEST(SlipPdf, EachLayoutWritesTwoA4Pages) {
    // PDFs of the four layouts (and of a bank shown by its name only), every part enabled.
    for (const char* banco : {"341", "021", "104", "399", "001"}) {
        SCOPED_TRACE(banco);
        TTitulo t;
        PrepararTitulo(t, banco);
        if (std::string(banco) == "399") t.CobrancaRegistrada = 0;
        t.ImprimeComprovanteEntrega = aSim;
        t.ImprimeFichaRegistro = tSim;
        t.Parcela = "1/3";
        t.SacadoAvalista.Nome = "Distribuidora Centro-Oeste Ltda";
        t.SacadoAvalista.NumeroCPFCGC = "11222333000181";
        rtl::TStringList instrucoes;
        const std::string caminho = GerarPDF(t, "X", "A", instrucoes);
        const fs::path destino = NaPasta(std::string("slip_") + banco + ".pdf");
        fs::copy_file(caminho, destino, fs::copy_options::overwrite_existing);
        const std::string info = SaidaDe("pdfinfo '" + destino.string() + "'");
        EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
        EXPECT_NE(SaidaDe("pdftotext -layout '" + destino.string() + "' -").find(t.CodigoBarra()->LinhaDigitavel()),
                  std::string::npos);
    }
}
