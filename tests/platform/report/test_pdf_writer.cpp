// The PDF writer as its readers see the file: a PDF that qpdf finds clean, fonts embedded as subsets, the same
// extractable text (accents included) as Qt's PDF engine gives for the same pages, the page count filled in on every
// page, and files that are written whole or not at all (full disk, a device that cannot take the data, an abort, an
// interrupt).

#include "platform/report/FontFace.h"
#include "platform/report/PdfFont.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Render.h"
#include "platform/rtl/PendingFiles.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/Comando.h"
#include "tests/common/PdfReaders.h"
#include "tests/common/UserLocale.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace report;
namespace fs = std::filesystem;

namespace {

using reporttest::font;
using reporttest::readFile;

// A command's status with what it wrote on both outputs.
testes::Execucao run(const std::string& command) {
    return testes::Executa(command + " 2>&1");
}

void writeFile(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}

// A scratch folder of the test, emptied at the start.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::current_path() / ("pdfw_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A PDF file's bytes with its creation time zeroed: the only part that differs from one run to the next.
std::string readUndated(const fs::path& pdf) {
    std::string bytes = readFile(pdf);
    const auto at = bytes.find("/CreationDate (D:");
    if (at != std::string::npos) bytes.replace(at + 17, 14, 14, '0');
    return bytes;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::shared_ptr<const QImage> logo() {
    static auto img = [] {
        QImage i(64, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                i.setPixel(x, y, qRgb(x * 4, y * 8, 128 + (x + y) % 100)); // many colours: JPEG
        return std::make_shared<const QImage>(i);
    }();
    return img;
}

std::shared_ptr<const QImage> barcode() {
    static auto img = [] {
        QImage i(120, 20, QImage::Format_Mono);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x)
                i.setPixel(x, y, (x / 3) % 2);
        return std::make_shared<const QImage>(i);
    }();
    return img;
}

// A page like those of the analytic shipping report: header with logo and title, order and line headings, detail
// rows of boxes with right-aligned weights, totals, a footer with the page number.
TPage analyticPage(int pageNo, const std::string& pageText, bool countFollows = false) {
    TPage p;
    p.AddImage({6, 6, 30, 15}, logo(), TImageMode::StretchKeep);
    p.AddText({40, 6, 120, 7}, "Conferência de Expedição - Analítico", font(14, true), TAlignment::Center);
    p.AddText({40, 14, 120, 4}, "Frigorífico São João Ltda. · Unid. Fabril 01", font(8, false, true));
    p.AddLine(6, 22, 204, 22, 0.3);
    p.AddRect({6, 24, 198, 5}, true, 0xDDDDDD, 0);
    double x = 6;
    for (auto [caption, width] : {std::pair{"Caixa", 18.0}, {"Descrição", 70.0}, {"Vº Peças", 18.0},
                                  {"Peso Líq.", 25.0}, {"Peso Bruto", 25.0}, {"Produção", 22.0}}) {
        p.AddText({x, 24.5, width, 4}, caption, font(8, true), TAlignment::Right);
        x += width + 2;
    }
    double y = 31;
    p.AddText({6, y, 100, 5}, "Pedido 10" + std::to_string(pageNo) + " — Açougue Conceição & Filhos", font(9, true));
    y += 6;
    for (int row = 0; row < 40; ++row, y += 3.44) {
        const int box = pageNo * 100 + row;
        x = 6;
        const std::string cells[] = {"0" + std::to_string(1000000 + box),
                                     row % 3 ? "Quarto Traseiro Especial" : "Picanha maturada à vácuo",
                                     std::to_string(1 + row % 4), rtl::Format("%d,%03d", 12 + row % 9, 250 + row),
                                     rtl::Format("%d,%03d", 13 + row % 9, 100 + row), "0" + std::to_string(1 + row % 9) + "/12/2026"};
        const double widths[] = {18, 70, 18, 25, 25, 22};
        for (int c = 0; c < 6; ++c) {
            p.AddText({x, y, widths[c], 3.44}, cells[c], font(7), c == 1 ? TAlignment::Left : TAlignment::Right);
            x += widths[c] + 2;
        }
    }
    p.AddLine(6, y + 1, 204, y + 1, 0.2);
    p.AddText({6, y + 2, 60, 4}, "Total do Pedido:", font(8, true, false, true));
    p.AddText({120, y + 2, 25, 4}, "1.642.928,104", font(8, true), TAlignment::Right);
    p.AddRect({150, y + 2, 54, 10}, false, clWhite, 0.2, 0x0000AA);
    p.AddImage({152, y + 3, 50, 8}, barcode(), TImageMode::Stretch);
    p.AddText({150, 285, 54, 4}, pageText, font(8), TAlignment::Right).PageCountFollows = countFollows;
    p.AddText({6, 285, 60, 4}, "Impresso por ADMIN em 10/12/2026 08:00", font(7, false, false, false, 0x555555));
    return p;
}

TPageModel analyticModel(int pages) {
    TPageModel m;
    for (int n = 1; n <= pages; ++n)
        m.Pages.push_back(analyticPage(n, "Página " + std::to_string(n) + " de " + std::to_string(pages)));
    return m;
}

std::string pdftotext(const fs::path& pdf, const std::string& options = {}) {
    testes::Execucao r = run("pdftotext " + options + " '" + pdf.string() + "' -");
    EXPECT_EQ(r.status, 0) << r.saida;
    return r.saida;
}

// Dark pixels of one picture without a pixel of their colour at most one pixel away in the other, both ways;
// `dark` counts the dark pixels looked at.
int differingPixels(const QImage& a, const QImage& b, int& dark) {
    auto unmatched = [&dark](const QImage& x, const QImage& y) {
        int n = 0;
        for (int j = 0; j < x.height(); ++j)
            for (int i = 0; i < x.width(); ++i) {
                const QRgb p = x.pixel(i, j);
                if (qGray(p) > 160) continue;
                ++dark;
                bool found = false;
                for (int dj = -1; dj <= 1 && !found; ++dj)
                    for (int di = -1; di <= 1 && !found; ++di) {
                        if (!y.valid(i + di, j + dj)) continue;
                        const QRgb q = y.pixel(i + di, j + dj);
                        found = std::abs(qRed(p) - qRed(q)) < 64 && std::abs(qGreen(p) - qGreen(q)) < 64 &&
                                std::abs(qBlue(p) - qBlue(q)) < 64;
                    }
                n += !found;
            }
        return n;
    };
    return unmatched(a, b) + unmatched(b, a);
}

// The objects a font writes, by number, streams as they are before deflating.
struct TCapture final : pdf::IObjects {
    int Next = 0;
    std::map<int, std::string> Data;
    int Reserve() override { return ++Next; }
    void Object(int n, std::string_view body) override { Data[n] = body; }
    void Stream(int n, std::string_view, std::string_view data) override { Data[n] = data; }
    void RawStream(int n, std::string_view, std::string_view data) override { Data[n] = data; }
};

} // namespace

TEST(PdfWriter, FileIsCleanWithSubsetFontsAndTheSameTextAsQtsEngine) {
    EnsureGuiApplication();
    const fs::path dir = scratch("clean");
    const TPageModel model = analyticModel(3);
    RenderToPdf(model, (dir / "new.pdf").string(), "Conferência de Expedição");
    RenderToPdfQt(model, (dir / "old.pdf").string(), "Conferência de Expedição");

    testes::Execucao check = run("qpdf --check '" + (dir / "new.pdf").string() + "'");
    EXPECT_EQ(check.status, 0) << check.saida;
    EXPECT_NE(check.saida.find("No syntax or stream encoding errors"), std::string::npos) << check.saida;

    // Every font embedded as a subset: name, type, emb, sub columns.
    testes::Execucao fonts = run("pdffonts '" + (dir / "new.pdf").string() + "'");
    ASSERT_EQ(fonts.status, 0) << fonts.saida;
    int rows = 0;
    std::istringstream lines(fonts.saida);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 7 || line[6] != '+') continue; // the heading lines
        ++rows;
        EXPECT_NE(line.find("CID TrueType"), std::string::npos) << line;
        EXPECT_NE(line.find("Custom           yes yes yes"), std::string::npos) << line; // its own CMap
    }
    EXPECT_EQ(rows, 3) << fonts.saida; // regular, bold, italic
    EXPECT_NE(fonts.saida.find("LiberationSans-Bold"), std::string::npos) << fonts.saida;

    for (const char* options : {"", "-raw", "-layout"}) {
        const std::string fresh = pdftotext(dir / "new.pdf", options);
        EXPECT_EQ(fresh, pdftotext(dir / "old.pdf", options)) << "pdftotext " << options;
        for (const char* expected : {"Conferência de Expedição - Analítico", "Vº Peças", "Picanha maturada à vácuo",
                                     "Açougue Conceição & Filhos", "1.642.928,104", "Página 3 de 3", "01000100"})
            EXPECT_NE(fresh.find(expected), std::string::npos) << expected << " in pdftotext " << options;
    }
    testes::Execucao info = run("pdfinfo '" + (dir / "new.pdf").string() + "'");
    auto field = [&](const std::string& name) {
        const size_t at = info.saida.find("\n" + name + ":");
        if (at == std::string::npos) return std::string();
        const size_t end = info.saida.find('\n', at + 1);
        return rtl::Trim(info.saida.substr(at + name.size() + 2, end - at - name.size() - 2));
    };
    info.saida = "\n" + info.saida;
    EXPECT_EQ(field("Title"), "Conferência de Expedição");
    EXPECT_EQ(field("Pages"), "3");
    EXPECT_EQ(field("Page size"), "595 x 842 pts (A4)");
    // The images go in once, however many pages show them.
    testes::Execucao images = run("pdfimages -list '" + (dir / "new.pdf").string() + "'");
    EXPECT_NE(images.saida.find(" jpeg "), std::string::npos) << images.saida;
    EXPECT_NE(images.saida.find("gray    1   1  image"), std::string::npos) << images.saida;
    EXPECT_LT(fs::file_size(dir / "new.pdf"), fs::file_size(dir / "old.pdf"));

    // The pages look the same: rendered by poppler, the dark pixels of one have a pixel of their colour at most one
    // pixel away in the other (text, rules, pictures, their colours and clipping), but for a few of anti-aliasing.
    for (const char* name : {"new", "old"})
        ASSERT_EQ(run("pdftoppm -r 100 -f 1 -l 1 -png '" + (dir / name).string() + ".pdf' '" + (dir / name).string() +
                      "'")
                      .status,
                  0);
    const QImage a = QImage(QString::fromStdString((dir / "new-1.png").string())).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(QString::fromStdString((dir / "old-1.png").string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    int dark = 0;
    const int differing = differingPixels(a, b, dark);
    EXPECT_GT(dark, 20000);
    EXPECT_LT(differing * 2000, dark) << differing << " of " << dark << " dark pixels differ";
}

// The engine hands out pages before it knows how many there are: the texts with the page count get it at the end.
TEST(PdfWriter, PageCountKnownOnlyAtTheEndIsRightOnEveryPage) {
    EnsureGuiApplication();
    const fs::path dir = scratch("count");
    const fs::path file = dir / "count.pdf";
    const int pages = 12;
    {
        std::unique_ptr<IPageSink> pdf = OpenPdfFile(file.string());
        for (int n = 1; n <= pages; ++n) {
            TPage page = analyticPage(n, "Página " + std::to_string(n) + " de ", true);
            // the same text left, centred and alone
            page.AddPageCountText({6, 290, 50, 4}, "Pág. " + std::to_string(n) + "/", font(7));
            page.AddPageCountText({80, 290, 50, 4}, "", font(7, true), TAlignment::Center);
            pdf->AddPage(page);
        }
        pdf->Finish(pages);
    }
    EXPECT_EQ(run("qpdf --check '" + file.string() + "'").status, 0);
    for (int n = 1; n <= pages; ++n) {
        const std::string text = pdftotext(file, "-f " + std::to_string(n) + " -l " + std::to_string(n));
        EXPECT_NE(text.find("Página " + std::to_string(n) + " de 12"), std::string::npos) << text;
        EXPECT_NE(text.find("Pág. " + std::to_string(n) + "/12"), std::string::npos) << text;
    }
    // Aligned in its box like any text: the placeholder page looks like a page written with the count known.
    const fs::path known = dir / "known.pdf";
    RenderToPdf(analyticModel(pages), known.string());
    const std::string a = pdftotext(file, "-layout -f 12 -l 12"), b = pdftotext(known, "-layout -f 12 -l 12");
    auto line = [](const std::string& s) {
        const size_t at = s.find("Página 12 de 12");
        const size_t start = s.rfind('\n', at);
        return s.substr(start + 1, s.find('\n', at) - start - 1);
    };
    EXPECT_EQ(line(a), line(b));
}

// A page that starts with the items of the page before (its header) starts with the content written for them
// then, deflated then. The file reads as the one written when no two pages start alike, whatever changes from one
// page to the next: a text, a colour, a font, a pen, a picture, the page's size, and wherever the change is (first
// item, in a text object, after a clipped text or the page count).
TEST(PdfWriter, PagesStartingAlikeWriteWhatTheyWouldWriteAlone) {
    EnsureGuiApplication();
    const fs::path dir = scratch("alike");
    // the header: a picture, a title, filter lines in one text object, a text too long for its box, a rule, a
    // shaded band with headings, the page count; below it the page's own lines and a rule
    const auto header = [](TPage& p, int n) {
        p.AddImage({6, 6, 30, 15}, logo(), TImageMode::StretchKeep);
        p.AddText({40, 6, 120, 7}, "Conferência de Expedição", font(14, true), TAlignment::Center);
        for (int k = 1; k <= 6; ++k)
            p.AddText({40, 10 + 4.0 * k, 160, 4}, "Filtro " + std::to_string(k) + ": Unidade 0" + std::to_string(k),
                      font(8));
        p.AddText({40, 40, 20, 4}, "Observação longa demais para a caixa", font(8));
        p.AddLine(6, 46, 204, 46, 0.3);
        p.AddRect({6, 48, 198, 5}, true, 0xDDDDDD, 0);
        for (int k = 0; k < 4; ++k)
            p.AddText({6 + 40.0 * k, 48.5, 38, 4}, "Coluna " + std::to_string(k), font(8, true), TAlignment::Right);
        p.AddPageCountText({150, 285, 54, 4}, "Página " + std::to_string(n) + " de ", font(8), TAlignment::Right);
        p.AddText({40, 55, 160, 4}, "Filtro 7: depois da contagem", font(8));
        for (int k = 0; k < 5; ++k)
            p.AddText({6, 60 + 4.0 * k, 100, 4}, "Caixa " + std::to_string(n * 10 + k), font(7));
        p.AddLine(6, 82, 204, 82, 0.3);
    };
    const std::function<void(TPage&)> changes[] = {
        [](TPage&) {},                                              // none
        [](TPage& p) { p.Items[0].Picture = barcode(); },           // the first item
        [](TPage& p) { p.Items[4].Text = "Filtro 3: Unidade 33"; }, // a text inside a text object
        [](TPage& p) { p.Items[5].Font.Color = 0xAA0000; },         // a colour
        [](TPage& p) { p.Items[5].Font.Bold = true; },              // a font
        [](TPage& p) { p.Items[9].PenWidth = 0.5; },                // a pen, after the clipped text
        [](TPage& p) { p.Items[9].PenColor = 0x0000AA; },           // a pen's colour
        [](TPage& p) { p.Items[10].FillColor = 0xCCCCCC; },         // a shade
        [](TPage& p) { p.Items[14].Alignment = TAlignment::Left; }, // an alignment
        [](TPage& p) { p.Items[16].Text = "Filtro 7: outro"; },     // after the page count
        [](TPage& p) { p.Height = 280; },                           // the page's size
    };
    // Each change on two pages between unchanged pages; `apart`: every page starts with an item of its own, an
    // empty text that draws nothing. Written as a report writes a file (deflated and written on the writer's own
    // thread) or, `here`, all on this thread.
    const auto write = [&](const fs::path& file, bool apart, bool here = false) {
        std::unique_ptr<IPageSink> pdf =
            here ? std::make_unique<TPdfWriter>(file.string()) : OpenPdfFile(file.string());
        int n = 0;
        for (const auto& change : changes)
            for (int repeat = 0; repeat < 3; ++repeat) {
                TPage p;
                header(p, ++n);
                if (repeat < 2) change(p);
                if (apart) p.Items.insert(p.Items.begin(), TPageItem())->Rect = {1, 1, 1.0 * n, 1};
                pdf->AddPage(p);
            }
        pdf->Finish(n);
    };
    write(dir / "alike.pdf", false);
    write(dir / "apart.pdf", true);
    write(dir / "here.pdf", false, true);
    // The objects as they read, streams inflated; made in different seconds, the files differ in their date, and the
    // identifier follows from where the objects are.
    auto plain = [&](const std::string& name) {
        const fs::path qdf = dir / (name + ".qdf");
        EXPECT_EQ(run("qpdf --qdf --object-streams=disable '" + (dir / (name + ".pdf")).string() + "' '" +
                      qdf.string() + "'")
                      .status,
                  0);
        std::string text = readFile(qdf);
        for (const char* key : {"/CreationDate (D:", "/ID ["}) {
            const size_t at = text.find(key);
            if (at != std::string::npos) text.erase(at, text.find_first_of(")]", at) - at);
        }
        return text;
    };
    const std::string alike = plain("alike"), apart = plain("apart");
    ASSERT_GT(alike.size(), 10000u);
    EXPECT_TRUE(alike == apart) << "the pages starting alike read otherwise";
    // the writer's thread writes what this thread writes, byte for byte but the date
    EXPECT_TRUE(readUndated(dir / "alike.pdf") == readUndated(dir / "here.pdf"))
        << "written on the writer's thread, the file differs";
    EXPECT_EQ(run("qpdf --check '" + (dir / "alike.pdf").string() + "'").status, 0);
    // every stream whole, its checksum too (which qpdf does not look at)
    const testes::Execucao drawn = run("mutool draw -q -F txt -o /dev/null '" + (dir / "alike.pdf").string() + "'");
    EXPECT_EQ(drawn.status, 0);
    EXPECT_EQ(drawn.saida.find("zlib"), std::string::npos) << drawn.saida;
}

TEST(PdfWriter, EmptyDocumentAndUnusualTextsStillMakeAValidFile) {
    EnsureGuiApplication();
    const fs::path dir = scratch("odd");
    {
        TPdfWriter empty((dir / "empty.pdf").string());
        empty.Finish();
    }
    EXPECT_EQ(run("qpdf --check '" + (dir / "empty.pdf").string() + "'").status, 0);
    TPage page;
    page.AddText({10, 10, 100, 5}, "linha\r\nquebrada\tcom tab", font(8));
    page.AddText({10, 20, 100, 5}, "ØØ 2026 – € “aspas” ½", font(8));
    page.AddText({10, 30, 100, 5}, "e\xCC\x81 combinado, \xE2\x80\x8Binvisível", font(8)); // e + combining acute
    page.AddText({10, 40, 100, 5}, "\xFF\xFE inválido", font(8));
    page.AddText({10, 50, 5, 5}, "texto mais largo que a caixa", font(8), TAlignment::Right);
    // every printable ASCII character: glyph codes holding the bytes of parentheses, backslash, CR and LF
    const std::string ascii = [] {
        std::string a;
        for (char c = '!'; c <= '~'; ++c)
            a += c;
        return a;
    }();
    page.AddText({10, 70, 190, 5}, ascii, font(6));
    page.AddText({10, 60, 100, 5}, "Courier", [] {
        TFontSpec f = font(9);
        f.Name = "Courier New";
        return f;
    }());
    TPageModel m;
    m.Pages.push_back(page);
    RenderToPdf(m, (dir / "odd.pdf").string(), "(título) com \\ barra");
    EXPECT_EQ(run("qpdf --check '" + (dir / "odd.pdf").string() + "'").status, 0);
    const std::string text = pdftotext(dir / "odd.pdf");
    EXPECT_NE(text.find("quebrada"), std::string::npos) << text;
    EXPECT_NE(text.find("€ “aspas” ½"), std::string::npos) << text;
    EXPECT_NE(text.find("invisível"), std::string::npos) << text;
    EXPECT_NE(text.find(ascii), std::string::npos) << text;
    EXPECT_NE(run("pdffonts '" + (dir / "odd.pdf").string() + "'").saida.find("LiberationMono"), std::string::npos);
}

// The text layer reads as the data: a glyph shown for different texts (a precomposed letter and the same letter
// stored decomposed) reads as each of them, characters the report font lacks come from a fallback font, and what
// no font has, or what is not UTF-8, reads as U+FFFD, never as another character.
TEST(PdfWriter, TextLayerReadsAsTheData) {
    EnsureGuiApplication();
    const fs::path dir = scratch("layer");
    const std::string R = "\xEF\xBF\xBD"; // U+FFFD
    const struct {
        std::string Stored, Reads;
    } cases[] = {
        {"Acém", "Acém"},
        {"Ace\xCC\x81m", "Acém"},          // e + combining acute: composed
        {"A\xCC\x88o\xCC\xA3", "Äọ"},     // marks on letters without a precomposed form in use
        {"牛肉 東京都", "牛肉 東京都"},
        {"لحم", "\xE2\x80\xAB" "لحم" "\xE2\x80\xAC"},      // right to left: poppler marks the embedding
        {"AB\xEE\x80\x80" "CD", "AB" + R + "CD"},      // private use: no font has it
        {"Jo\xC3\x28o", "Jo" + R + "(o"},            // cut sequence
        {"x\xED\xA0\x80y", "x" + R + R + R + "y"},     // surrogate
        {"x\xF4\x90\x80\x80y", "x" + R + R + R + R + "y"}, // beyond U+10FFFF
        {"x\xC0\xAFy", "x" + R + R + "y"},            // overlong
        {"sino\x07" "fim", "sinofim"},                 // control character: nothing
        // Latin letters first met in a text that needs shaping, then in texts that need none: each reads as
        // itself whichever text gave it its code
        {"Pão – 1º ½", "Pão – 1º ½"},
        {"½ Pão 1º", "½ Pão 1º"},
        {"a\tb\r\nc\rd\xC2\x85" "e\xC2\xA0" "f", "a b c de f"}, // U+0085: a control character; no-break space
    };
    TPage page;
    double y = 10;
    for (const auto& c : cases) {
        page.AddText({10, y, 150, 5}, c.Stored, font(9));
        page.AddText({10, y + 5, 150, 5}, c.Stored, font(9, true));
        y += 12;
    }
    TPageModel m;
    m.Pages.push_back(page);
    RenderToPdf(m, (dir / "layer.pdf").string(), " Ace\xCC\x81m\t\x01 \xED\xA0\x80\n");
    EXPECT_EQ(run("qpdf --check '" + (dir / "layer.pdf").string() + "'").status, 0);
    EXPECT_NE(run("pdfinfo '" + (dir / "layer.pdf").string() + "'").saida.find("Title:           Acém " + R + R + R + "\n"),
              std::string::npos)
        << "the title: composed, without control characters or stray spaces";
    // The screen draws the same glyphs from the same fonts.
    ASSERT_EQ(run("pdftoppm -r 100 -png '" + (dir / "layer.pdf").string() + "' '" + (dir / "layer").string() + "'").status, 0);
    const QImage screen = RenderPageToImage(page, 100).convertToFormat(QImage::Format_RGB32);
    const QImage printed = QImage(QString::fromStdString((dir / "layer-1.png").string()))
                               .convertToFormat(QImage::Format_RGB32)
                               .copy(screen.rect()); // the page measures whole points in the file
    int dark = 0;
    const int differing = differingPixels(printed, screen, dark);
    EXPECT_GT(dark, 3000);
    EXPECT_LT(differing * 50, dark) << differing << " of " << dark << " dark pixels differ";

    const std::string text = pdftotext(dir / "layer.pdf", "-raw");
    std::istringstream lines(text);
    std::string line;
    for (const auto& c : cases)
        for (int style = 0; style < 2; ++style) {
            std::getline(lines, line);
            EXPECT_EQ(line, c.Reads) << "stored as " << c.Stored;
        }
}

// Names read back as stored, composed (NFC), in poppler, MuPDF and pdf.js: accents stored apart from their letters,
// marks stacked on a letter that has no precomposed form with both, CJK from a fallback font, and right-to-left
// names with their digits in reading order (in pdf.js, the reader that reorders them), a vowel drawn in more glyphs
// than it has characters (the glyph that reads as nothing drawn as an outline, so no reader guesses a letter for it).
// No ToUnicode entry is longer than the 8 UTF-16 units MuPDF reads.
TEST(PdfWriter, NamesReadBackAsStoredInEveryReader) {
    EnsureGuiApplication();
    const fs::path dir = scratch("readers");
    const struct {
        std::string Stored, Reads;
        bool RightToLeft = false;
        std::string PdfjsReads = {}; // when pdf.js reads it otherwise
    } names[] = {
        {"Ace\xCC\x81m Conceic\xCC\xA7" "a\xCC\x83o", "Acém Conceição"},
        {"E\xCC\x82nio Ac\xCC\xA7ougue Sa\xCC\x83o Mac\xCC\xA7" "a\xCC\x83", "Ênio Açougue São Maçã"},
        {"Nga\xCC\xA3\xCC\x81n Vu\xCC\x83", "Ng\xE1\xBA\xA1\xCC\x81n Vũ"}, // ạ with an acute over it
        // the acute drawn further back over a capital: no reader takes the gap for a space
        {"HA\xCC\xA3\xCC\x81 LO\xCC\x9B\xCC\x80I", "H\xE1\xBA\xA0\xCC\x81 L\xE1\xBB\x9CI"},
        {"牛肉 東京 株式会社", "牛肉 東京 株式会社"},
        // Lao: the vowel AM is drawn in two glyphs, one more than the characters; pdf.js reads it in its
        // compatibility form (U+0ECD U+0EB2) whatever the file says
        {"\xE0\xBA\x99\xE0\xBB\x89\xE0\xBA\xB3 \xE0\xBA\x84\xE0\xBA\xB3", "\xE0\xBA\x99\xE0\xBB\x89\xE0\xBA\xB3 \xE0\xBA\x84\xE0\xBA\xB3", false,
         "\xE0\xBA\x99\xE0\xBB\x89\xE0\xBB\x8D\xE0\xBA\xB2 \xE0\xBA\x84\xE0\xBB\x8D\xE0\xBA\xB2"},
        {"محمد أحمد ١٢٣", "محمد أحمد ١٢٣", true},
        {"שלום כהן 2000", "שלום כהן 2000", true},
        // a right-to-left name in a line of Latin letters, in the report font and from a fallback font
        {"Cliente: שלום כהן 2000 Ltda", "Cliente: שלום כהן 2000 Ltda", true},
        {"Cliente: محمد أحمد Ltda", "Cliente: محمد أحمد Ltda", true},
    };
    TPage page;
    double y = 10;
    for (const auto& n : names) {
        page.AddText({10, y, 150, 6}, n.Stored, font(10));
        y += 10;
    }
    // the page count, written once it is known in an object of its own that the page shows
    page.AddPageCountText({10, y, 150, 6}, "Página 1 de ", font(10));
    TPageModel m;
    m.Pages.push_back(page);
    const std::string pdf = (dir / "names.pdf").string();
    RenderToPdf(m, pdf);
    // bidirectional marks a reader adds around a right-to-left line are not text
    auto plain = [](std::string t) {
        for (const char* mark : {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",
                                 "\xE2\x80\x8E", "\xE2\x80\x8F"})
            for (size_t at; (at = t.find(mark)) != std::string::npos;)
                t.erase(at, 3);
        return t;
    };
    // poppler and MuPDF take a right-to-left line in display order: only pdf.js reorders it for reading
    for (const auto& read : pdfreaders::ReadWithEveryReader(pdf)) {
        ASSERT_EQ(read.Status, 0) << read.Reader;
        const std::string text = plain(read.Text);
        EXPECT_NE(text.find("Página 1 de 1"), std::string::npos) << read.Reader << " reads:\n" << text;
        for (const auto& n : names)
            if (read.Reader == "pdf.js" || !n.RightToLeft) {
                EXPECT_NE(text.find(read.Reader == "pdf.js" && !n.PdfjsReads.empty() ? n.PdfjsReads : n.Reads),
                          std::string::npos)
                    << read.Reader << " reads:\n" << text;
            }
    }
    // poppler's page-order reading parts a word at a gap: the text of marks drawn back over a letter goes on where
    // the letter ends
    const testes::Execucao ordered = run("pdftotext '" + pdf + "' -");
    EXPECT_NE(ordered.saida.find("Ng\xE1\xBA\xA1\xCC\x81n V\xC5\xA9"), std::string::npos) << ordered.saida;
    // every ToUnicode destination within 8 UTF-16 units
    const testes::Execucao qdf = run("qpdf --qdf --object-streams=disable '" + pdf + "' '" + (dir / "qdf.pdf").string() + "'");
    ASSERT_EQ(qdf.status, 0) << qdf.saida;
    const std::string unpacked = readFile(dir / "qdf.pdf");
    // the glyph maps hold two bytes for each code in use, however many glyphs the CJK fallback font has
    int maps = 0;
    for (size_t at = 0; (at = unpacked.find("/CIDToGIDMap ", at)) != std::string::npos; ++maps) {
        at += 13;
        const std::string obj = "\n" + unpacked.substr(at, unpacked.find(' ', at) - at) + " 0 obj";
        const size_t def = unpacked.find(obj);
        ASSERT_NE(def, std::string::npos) << obj;
        const size_t length = unpacked.find("/Length ", def);
        ASSERT_NE(length, std::string::npos);
        EXPECT_LT(std::stoi(unpacked.substr(length + 8)), 400) << "glyph map" << obj;
    }
    EXPECT_GE(maps, 2);
    std::istringstream in(unpacked);
    int entries = 0;
    bool inEntries = false;
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with("beginbfchar") || line == "endbfchar") {
            inEntries = line != "endbfchar";
            continue;
        }
        if (!inEntries) continue;
        ++entries;
        const size_t to = line.find("> <");
        ASSERT_NE(to, std::string::npos) << line;
        EXPECT_LE(line.size() - to - 4, 32u) << line;
    }
    EXPECT_GT(entries, 30);
}

// A font's first codes are one byte in the page content, the rest two: texts with more distinct characters than
// one byte holds read back whole in every reader, in both lengths, from texts that need shaping and from plain Latin
// ones, in the report font and in a fallback font, with code bytes that are the string's delimiters, its escape and
// line ends (the 11th, 14th, 41st, 42nd and 93rd code of each length).
TEST(PdfWriter, TextsBeyondTheOneByteCodesReadBackInEveryReader) {
    EnsureGuiApplication();
    const fs::path dir = scratch("codes");
    auto range = [](char32_t from, char32_t to) {
        std::u32string s;
        for (char32_t c = from; c <= to; ++c)
            if (c != 0x3A2 && c != 0xAD && c != 0xB5) s += c; // not a character; reads as nothing; pdf.js: Greek mu
        return s;
    };
    // 192 characters beyond Latin-1 (shaped), then every printable of Latin-1 (the Latin path)
    const std::u32string wide = range(0x100, 0x17F) + range(0x391, 0x3A9) + range(0x3B1, 0x3C9) + range(0x410, 0x41E);
    const std::u32string latin = range(U'!', U'~') + range(0xA1, 0xFF);
    ASSERT_EQ(wide.size(), 192u);
    const std::u32string cjk = range(0x4E00, 0x4EC7); // 200, from a fallback font
    TPage page;
    std::vector<std::string> lines;
    double y = 10;
    auto add = [&](const std::u32string& text, size_t per, const TFontSpec& f) {
        for (size_t at = 0; at < text.size(); at += per, y += 6) {
            lines.push_back(rtl::Utf8Encode(text.substr(at, per)));
            page.AddText({10, y, 190, 5}, lines.back(), f);
        }
    };
    add(wide, 48, font(9));
    add(latin, 48, font(9));
    add(latin, 48, font(9, true)); // the other order: the Latin path gives the one-byte codes
    add(wide, 48, font(9, true));
    add(cjk, 40, font(9));
    TPageModel m;
    m.Pages.push_back(page);
    const std::string pdf = (dir / "codes.pdf").string();
    RenderToPdf(m, pdf);
    EXPECT_EQ(run("qpdf --check '" + pdf + "'").status, 0);
    for (const auto& read : pdfreaders::ReadWithEveryReader(pdf)) {
        ASSERT_EQ(read.Status, 0) << read.Reader;
        size_t at = 0; // in page order: the same text in both fonts
        for (const std::string& line : lines) {
            const size_t found = read.Text.find(line, at);
            EXPECT_NE(found, std::string::npos) << read.Reader << " misses " << line << " in:\n" << read.Text;
            if (found != std::string::npos) at = found + line.size();
        }
    }
}

// A glyph that reads as a long text (a cluster of many characters on one glyph) keeps all of it: the glyph reads as
// the first 8 UTF-16 units and codes that draw and advance nothing carry the rest, so no entry is too long for a
// reader and nothing is dropped.
TEST(PdfWriter, LongClusterTextIsSplitNotDropped) {
    EnsureGuiApplication();
    TCapture out;
    const TFontFace& face = TFontFace::Of(font(10));
    pdf::TFont f(face, "F1");
    std::u32string text = U"a";
    for (int k = 0; k < 9; ++k)
        text += U"\u0301\U0001D400"; // one BMP mark and one character beyond it: 3 units each
    std::vector<std::uint16_t> codes;
    f.Codes(face.SpaceGlyph() + 1, text, [&](std::uint16_t c) { codes.push_back(c); });
    ASSERT_EQ(codes.size(), 4u); // 28 units, in parts of at most 8 that never part a surrogate pair
    f.Write(out, out.Reserve());
    std::string cmap;
    for (const auto& [n, d] : out.Data)
        if (d.find("beginbfchar") != std::string::npos) cmap = d;
    ASSERT_FALSE(cmap.empty());
    // every code's entry, in code order, read back as UTF-16 hex; together they read as the text
    std::string read, expected;
    for (std::uint16_t c : codes) {
        char key[16];
        std::snprintf(key, sizeof key, "\n<%02X> <", pdf::TFont::Bytes(c).Value); // the first codes: one byte
        const size_t at = cmap.find(key, cmap.find("beginbfchar"));
        ASSERT_NE(at, std::string::npos) << key;
        const std::string hex = cmap.substr(at + 7, cmap.find('>', at + 7) - at - 7);
        EXPECT_LE(hex.size(), 32u) << key;
        read += hex;
    }
    for (char32_t ch : text)
        pdf::HexUtf16(expected, ch);
    EXPECT_EQ(read, expected);
}

// A font's codes end where the two-byte space does: the last one given is <3FFF> in the CMap of the codes and in
// the text map, and beyond it no code is made (a glyph draws with a code of before).
TEST(PdfWriter, AFontsCodesEndWithTheirSpace) {
    EnsureGuiApplication();
    const TFontFace& face = TFontFace::Of(font(10));
    pdf::TFont f(face, "F1");
    const std::uint16_t glyph = face.SpaceGlyph() + 1;
    for (unsigned n = 0; n < pdf::TFont::kCodes; ++n) // one glyph, a text each
        ASSERT_EQ(f.Code(glyph, std::u32string{U'a', char32_t(0x4E00 + n)}), n);
    EXPECT_LT(f.Code(glyph + 1, U"b"), pdf::TFont::kCodes);
    EXPECT_LT(f.Code(glyph, U"c", 100), pdf::TFont::kCodes);
    EXPECT_EQ(f.Carrier(U"d"), pdf::TFont::kNone);
    TCapture out;
    f.Write(out, out.Reserve());
    int cmaps = 0;
    for (const auto& [n, d] : out.Data) {
        if (d.find("begincodespacerange") == std::string::npos) continue;
        ++cmaps;
        EXPECT_NE(d.find("begincodespacerange\n<40> <FF>\n<0000> <3FFF>\nendcodespacerange"), std::string::npos) << d;
        if (d.find("begincidrange") != std::string::npos)
            EXPECT_NE(d.find("\n<3F00> <3FFF> 16064\nendcidrange"), std::string::npos);
        else
            EXPECT_NE(d.find("\n<3FFF> <00618DBF>\nendbfchar"), std::string::npos); // a, U+4E00 + 16319
    }
    EXPECT_EQ(cmaps, 2);
}

// Numbers of the content: rounded half away from zero at the decimals asked, no exponent, no trailing zeros, no
// sign on what rounds to zero, and 0 for what no page can hold.
TEST(PdfWriter, NumbersAreRoundedAndWrittenShort) {
    const struct {
        double Value;
        int Decimals;
        const char* Text;
    } cases[] = {
        {0, 3, "0"},          {-0.0, 3, "0"},         {0.0004, 3, "0"},          {-0.0004, 3, "0"},
        {0.125, 2, "0.13"},   {-0.125, 2, "-0.13"},   {2.5, 0, "3"},             {-2.5, 0, "-3"},
        {12.34, 3, "12.34"},  {100, 3, "100"},        {-8.7875, 3, "-8.788"},    {595.27559, 3, "595.276"},
        {0.99995, 4, "1"},    {1234.5678, 2, "1234.57"}, {7.0001, 4, "7.0001"},  {8999999999.9994, 3, "8999999999.999"},
        {1e20, 3, "0"},       {-1e20, 0, "0"},        {std::nan(""), 3, "0"},   {HUGE_VAL, 3, "0"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        pdf::Num(out, c.Value, c.Decimals);
        EXPECT_EQ(out, std::string("x") + c.Text) << c.Value << " with " << c.Decimals << " decimals";
    }
    // positions kept in thousandths of a point read as the same numbers
    for (const auto& [milli, text] : std::vector<std::pair<long long, std::string>>{
             {0, "0"}, {5, "0.005"}, {-8788, "-8.788"}, {32789, "32.789"}, {1200, "1.2"}, {-1000, "-1"},
             {595000, "595"}}) {
        char buf[pdf::kNumChars];
        EXPECT_EQ(std::string(buf, pdf::PutMilli(buf, milli)), text) << milli;
    }
}

// The file is the same in the plants' locale, whose decimal point is a comma, as in C: numbers in content streams
// and in the outlines of marks drawn over letters keep their '.' (a comma there breaks the page's operators).
TEST(PdfWriter, TheSameFileInThePlantsLocale) {
    EnsureGuiApplication();
    const fs::path dir = scratch("locale");
    TPage page;
    page.AddText({10.25, 10.5, 150, 6}, "Nga\xCC\xA3\xCC\x81n HA\xCC\xA3\xCC\x81 Peso 1.289,625", font(9.5));
    page.AddText({12.125, 20.75, 150, 6}, "Total 24,185 kg", font(10, true));
    TPageModel m;
    m.Pages.push_back(page);
    // the creation time is the only part that differs from one run to the next
    auto write = [&](const char* locale) {
        testes::ProcessLocale in(locale);
        const std::string pdf = (dir / (std::string(locale) + ".pdf")).string();
        RenderToPdf(m, pdf);
        return readUndated(pdf);
    };
    const std::string inC = write("C.UTF-8");
    const std::string plain = (dir / "plain.pdf").string();
    ASSERT_EQ(run("qpdf --stream-data=uncompress '" + (dir / "C.UTF-8.pdf").string() + "' '" + plain + "'").status, 0);
    ASSERT_NE(readFile(plain).find(" cm\n"), std::string::npos) << "the marks are drawn as outlines";
    testes::ProcessLocale plants(testes::kLocaleDasPlantas);
    SKIP_WITHOUT_LOCALE(plants);
    EXPECT_TRUE(write(testes::kLocaleDasPlantas) == inC) << "the files differ: " << dir;
}

// Whole or nothing: whatever stops the writer, the previous file stays as it was and no temporary file is left.
TEST(PdfWriter, FailuresKeepThePreviousFileAndLeaveNoTemporaryFile) {
    EnsureGuiApplication();
    const fs::path dir = scratch("fail");
    const fs::path target = dir / "relatorio.pdf";
    writeFile(target, "previous report");

    // Abandoned before Finish (an exception in the engine, a closed window), written into a file with no name or,
    // on a file system without such files, through a temporary beside the target.
    for (const bool unnamed : {true, false}) {
        rtl::internal::AllowUnnamedFiles(unnamed);
        {
            TPdfWriter pdf(target.string());
            pdf.AddPage(analyticPage(1, "Página 1"));
            EXPECT_EQ(filesIn(dir).size(), unnamed ? 1u : 2u);
        }
        EXPECT_EQ(readFile(target), "previous report");
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"relatorio.pdf"});
        { // pages still waiting for the writer's thread
            std::unique_ptr<IPageSink> pdf = OpenPdfFile(target.string());
            for (int n = 1; n <= 30; ++n)
                pdf->AddPage(analyticPage(n, "Página " + std::to_string(n)));
        }
        rtl::internal::AllowUnnamedFiles(true);
        EXPECT_EQ(readFile(target), "previous report");
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"relatorio.pdf"});
    }

    // A folder that does not exist: the system's reason.
    try {
        TPdfWriter pdf((dir / "nada" / "x.pdf").string());
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }

    // A device that takes nothing.
    try {
        TPageModel m = analyticModel(2);
        RenderToPdf(m, "/dev/full");
        ADD_FAILURE() << "writing to /dev/full succeeded";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    }
}

TEST(PdfWriter, FullFileSystemFailsWithTheReasonAndKeepsThePreviousFile) {
    EnsureGuiApplication();
    umount2((fs::current_path() / "pdfw_tmpfs").c_str(), MNT_DETACH); // left mounted by an interrupted run
    const fs::path dir = scratch("tmpfs");
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << rtl::SystemErrorText(errno);
    struct Unmount {
        fs::path d;
        ~Unmount() { umount2(d.c_str(), MNT_DETACH); }
    } unmount{dir};
    const fs::path target = dir / "relatorio.pdf";
    writeFile(target, "previous report");
    const TPageModel model = analyticModel(40);
    // written here, and page by page on the writer's own thread as a report writes it (the failure comes back)
    const std::function<void()> writers[] = {
        [&] { RenderToPdf(model, target.string()); },
        [&] {
            std::unique_ptr<IPageSink> pdf = OpenPdfFile(target.string());
            SendPages(model, *pdf);
        }};
    for (const auto& write : writers) {
        try {
            write();
            ADD_FAILURE() << "a report larger than the file system was written";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(target), "previous report");
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"relatorio.pdf"});
    }
}

// Ctrl+C in the middle of a run, in a program whose handler removes the pending files as torva-host's does: the
// temporary file goes, the previous file stays, the process ends by the signal.
TEST(PdfWriter, InterruptRemovesTheTemporaryFile) {
    EnsureGuiApplication();
    const fs::path dir = scratch("sigint");
    const fs::path target = dir / "relatorio.pdf";
    writeFile(target, "previous report");
    RenderToPdf(analyticModel(1), (dir / "warm.pdf").string()); // fonts and image coders loaded before the fork
    fs::remove(dir / "warm.pdf");
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGINT, [](int sig) {
            rtl::RemovePendingFiles();
            signal(sig, SIG_DFL);
            raise(sig);
        });
        TPdfWriter pdf(target.string());
        pdf.AddPage(analyticPage(1, "Página 1"));
        raise(SIGINT);
        _exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(readFile(target), "previous report");
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"relatorio.pdf"});
}

// The cross-reference table gives each object's place in ten digits. With the byte count started high (no 10 GB
// written): a file whose last object starts at 9,999,999,999 is written with that place in its table; one byte
// more is refused when the file is finished, and a count already beyond when the first page is added; the message
// names the file, and the previous file stays with no temporary file left.
TEST(PdfWriter, ObjectsBeyondTenDigitsOfOffsetAreRefused) {
    EnsureGuiApplication();
    const fs::path dir = scratch("offsets");
    const fs::path target = dir / "relatorio.pdf";
    constexpr std::uint64_t kMax = 9'999'999'999;
    auto write = [&](std::uint64_t countedBefore) {
        TPdfWriter pdf(target.string(), "Expedição", countedBefore);
        pdf.AddPage(analyticPage(1, "Página 1 de 1"));
        pdf.Finish();
    };
    // the place of the last object in a file counted from 0
    write(0);
    std::uint64_t last = 0;
    {
        const std::string file = readFile(target);
        for (size_t at = file.find(" 00000 n \n"); at != std::string::npos; at = file.find(" 00000 n \n", at + 1))
            last = std::max<std::uint64_t>(last, std::stoull(file.substr(at - 10, 10)));
    }
    ASSERT_GT(last, 0u);

    write(kMax - last);
    EXPECT_NE(readFile(target).find("\n9999999999 00000 n \n"), std::string::npos);

    struct Caso {
        std::uint64_t countedBefore;
        const char* refusedAt;
    };
    for (const Caso c : {Caso{kMax - last + 1, "Finish"}, Caso{kMax, "AddPage"}}) {
        SCOPED_TRACE(c.refusedAt);
        writeFile(target, "previous report");
        std::string refusedAt, message;
        try {
            TPdfWriter pdf(target.string(), "Expedição", c.countedBefore);
            refusedAt = "AddPage";
            pdf.AddPage(analyticPage(1, "Página 1 de 1"));
            refusedAt = "Finish";
            pdf.Finish();
            refusedAt = "nowhere";
        } catch (const rtl::Exception& e) {
            message = e.what();
        }
        EXPECT_EQ(refusedAt, c.refusedAt) << message;
        EXPECT_NE(message.find("9.999.999.999 bytes"), std::string::npos) << message;
        EXPECT_NE(message.find(target.string()), std::string::npos) << message;
        EXPECT_TRUE(readFile(target) == "previous report"); // (not the whole PDF in the log)
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"relatorio.pdf"});
    }
}
