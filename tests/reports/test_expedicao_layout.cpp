// The printed layouts on hand-made rows: page dumps against golden files, header texts, totals and the PDF text.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/report/Render.h"
#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoLayout.h"
#include "tests/common/UserLocale.h"

using namespace expedicao;
using namespace report;
using V = rtl::Variant;

namespace {

// Reads in binary, so line ends reach the comparison unchanged. A path that can't be opened gives
// an empty string rather than an error, so a golden that doesn't exist yet shows up as a mismatch
// with the whole dump.
std::string Le(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Compares with tests/reports/golden/<name>.txt; UPDATE_GOLDEN=1 rewrites the file.
void ConfereGolden(const std::string& nome, const std::string& dump) {
    const std::string path = std::string(TEST_DATA_DIR) + "/golden/" + nome + ".txt";
    // Written to the working directory on every run, before anything is compared, so the new dump
    // is there to diff against the golden when the check below fails.
    std::ofstream(nome + ".txt", std::ios::binary) << dump;
    // Only the presence of the variable counts: UPDATE_GOLDEN=0 rewrites the golden as well. In
    // this mode nothing is compared and the helper can't fail the test.
    if (std::getenv("UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << dump;
        return;
    }
    EXPECT_EQ(dump, Le(path)) << "golden " << path << " (new dump in the folder the run names)";
}

rtl::Variant Dt(int y, int m, int d, int hh = 0, int nn = 0) {
    return V::FromDateTime(rtl::EncodeDateTime(y, m, d, hh, nn, 0, 0));
}

// Five boxes for the analytic report: four of order 1001 and one of order 1002, which has no
// observation. Product 10 is spread over two PRODUCAO dates and product 20 belongs to another
// line, so the rows give subtotals by date, product, line and order. AddRow takes values by
// position, so the list in the lambda must keep the order of these 31 names.
std::unique_ptr<TMemoryRowSource> LinhasAnaliticas() {
    auto s = std::make_unique<TMemoryRowSource>(std::vector<std::string>{"NUMERO_PEDIDO",
                                                                         "NUMERO_ROMANEIO",
                                                                         "DATA_PEDIDO",
                                                                         "DATA_FATURAMENTO",
                                                                         "RAZAO_CLIENTE",
                                                                         "CAIXA",
                                                                         "PRODUCAO",
                                                                         "PRODUCAO_ORIGEM",
                                                                         "COD_PRODUTO",
                                                                         "DESC_PRODUTO",
                                                                         "QTDE_LOTE",
                                                                         "MOVIMENTACAO",
                                                                         "CODIGO_LINHA",
                                                                         "DESCRICAO_LINHA",
                                                                         "Descrição_Agente",
                                                                         "OBSERVACAO",
                                                                         "PRATELEIRA",
                                                                         "TIPO_CLASSIFICACAO",
                                                                         "CODIGO_CLIENTE",
                                                                         "CODIGO_MOTORISTA",
                                                                         "MOTORISTA",
                                                                         "PLACA",
                                                                         "NUMERO_CONTAINER",
                                                                         "CODIGO_AGENTE",
                                                                         "QUANTIDADE",
                                                                         "RASTREABILIDADE",
                                                                         "ID_TABELA_PCP",
                                                                         "PESO_BRUTO",
                                                                         "PESO",
                                                                         "VALIDADE",
                                                                         "NOTA_SAIDA"});
    // Takes only the values that differ between rows; the rest is the same for all of them. Mind
    // the order: the net weight comes before the gross one in the parameters, but PESO_BRUTO
    // stands before PESO in the row. A null obs becomes an empty Variant, not an empty string.
    auto linha = [&](double ped, const char* obs, const char* caixa, const char* prod, double cod, const char* desc,
                     double lin, const char* dlin, double peso, double bruto, double qt) {
        s->AddRow({ped,
                   501.0,
                   Dt(2026, 3, 1),
                   Dt(2026, 3, 2),
                   "Frigorífico São João Ltda",
                   caixa,
                   prod,
                   "28/02/2026",
                   cod,
                   desc,
                   1.0,
                   Dt(2026, 3, 2, 14, 30),
                   lin,
                   dlin,
                   "Representações Paraná",
                   obs ? V(obs) : V(),
                   V(),
                   "CCO",
                   33.0,
                   7.0,
                   "José Motorista",
                   "ABC1D23",
                   "-",
                   12.0,
                   qt,
                   "0123 280226 ØØØØ",
                   V(),
                   bruto,
                   peso,
                   "30/06/2026",
                   9001.0});
    };
    // The weights are chosen so that each level has its own sum: 20.5 + 19.5 = 40 for the first
    // date, 50 with the third box, 55.125 for the whole order 1001, and 1289.625 with the 1234.5
    // of order 1002.
    linha(1001, "Entregar até 10h", "0000012345678901234", "01/03/2026", 10, "Traseiro bovino", 1, "Bovinos", 20.5,
          21.25, 2);
    linha(1001, "Entregar até 10h", "0000012345678901235", "01/03/2026", 10, "Traseiro bovino", 1, "Bovinos", 19.5,
          20.25, 2);
    linha(1001, "Entregar até 10h", "0000012345678901236", "02/03/2026", 10, "Traseiro bovino", 1, "Bovinos", 10, 10.5,
          1);
    linha(1001, "Entregar até 10h", "0000099999000000001", "02/03/2026", 20, "Costela suína", 2, "Suínos", 5.125, 5.5,
          1);
    linha(1002, nullptr, "0000099999000000002", "02/03/2026", 20, "Costela suína", 2, "Suínos", 1234.5, 1240, 3);
    return s;
}

std::unique_ptr<TMemoryRowSource> LinhasSinteticas(bool detalhes) {
    std::vector<std::string> campos{
        "COD_PRODUTO",     "DESC_PRODUTO",    "CODIGO_LINHA", "DESCRICAO_LINHA", "PESO",       "QTDE_LOTE",
        "RASTREABILIDADE", "PRODUCAO_ORIGEM", "PRODUCAO",     "PESO_BRUTO",      "QUANTIDADE", "NUMERO_ROMANEIO",
        "NUMERO_PEDIDO",   "OBSERVACAO",      "VALIDADE",     "QUEBRA_REL",      "NOTA_SAIDA"};
    if (detalhes)
        for (auto* c : {"CODIGO_CLIENTE", "RAZAO_CLIENTE", "CODIGO_MOTORISTA", "MOTORISTA", "CODIGO_AGENTE",
                        "DESCRIÇÃO_AGENTE", "PLACA", "NUMERO_CONTAINER"})
            campos.push_back(c);
    auto s = std::make_unique<TMemoryRowSource>(campos);
    // qt fills QTDE_LOTE and pecas fills QUANTIDADE, two counts that are totalled apart. quebra
    // fills QUEBRA_REL, and the calls below give it the code of the line: 1, 1, 2.
    auto linha = [&](double cod, const char* desc, double lin, const char* dlin, double peso, double qt, double bruto,
                     double pecas, double ped, double quebra) {
        std::vector<V> v{cod,          desc,         lin,   dlin,  peso,  qt,  "-",
                         "28/02/2026", "01/03/2026", bruto, pecas, 501.0, ped, "Cliente pediu etiqueta nova",
                         "30/06/2026", quebra,       9001.0};
        if (detalhes)
            for (V x : {V(33.0), V("Frigorífico São João Ltda"), V(7.0), V("José Motorista"), V(12.0),
                        V("Representações Paraná"), V("ABC1D23"), V("-")})
                v.push_back(x);
        s->AddRow(v);
    };
    linha(10, "Traseiro bovino", 1, "Bovinos", 40, 2, 41.5, 4, 1001, 1);
    linha(11, "Dianteiro bovino", 1, "Bovinos", 12.25, 1, 13, 1, 1001, 1);
    linha(20, "Costela suína", 2, "Suínos", 5.125, 1, 5.5, 1, 1001, 2);
    return s;
}

// Two production lots, one day apart, each with its slaughter on the day before production and
// with the same range of expiry dates. The fixture gives them to the second pipeline in every
// test.
std::unique_ptr<TMemoryRowSource> Lotes() {
    auto s = std::make_unique<TMemoryRowSource>(std::vector<std::string>{
        "DATA_PRODUCAO", "DATA_ABATE", "NUMERO_LOTE", "ORIGEM", "MENOR_DATA_VALIDADE", "MAIOR_DATA_VALIDADE"});
    s->AddRow({Dt(2026, 2, 28), Dt(2026, 2, 27), 77.0, "A", Dt(2026, 6, 1), Dt(2026, 6, 30)});
    s->AddRow({Dt(2026, 3, 1), Dt(2026, 2, 28), 78.0, "E", Dt(2026, 6, 1), Dt(2026, 6, 30)});
    return s;
}

// Header data as the form would hand it over, with two filters set: manifest 501 and a production
// date range. Type 1 takes the synthetic title, any other type the analytic one. The indexes of
// texto, textoFim and label go with the Filtro entries: 1 with Romaneio and 8 with Producao here,
// 2 with Pedido, 10 with Movimento and 13 with Op in the tests below.
DadosCabecalho Cabecalho(int tipo, const std::string& modo = "R") {
    DadosCabecalho d;
    d.estado.tipo = tipo;
    d.estado.filtroDigitacaoPedido = modo;
    d.empresa = "(01) Frigorífico Modelo";
    d.codigoEmpresa = 1;
    d.usuario = "TORVA";
    d.titulo = tipo == 1 ? kTituloSintetico : kTituloAnalitico;
    auto& rom = d.estado[Filtro::Romaneio];
    rom.marcado = true;
    rom.numero = 501;
    d.texto[1] = "501";
    d.label[1] = "ABC1D23 - 02/03/2026";
    d.estado[Filtro::Producao].marcado = true;
    d.texto[8] = "01/03/2026";
    d.textoFim[8] = "02/03/2026";
    return d;
}

// The layouts with their callbacks connected to plain members. Both lambdas capture this, so a
// Fixture must stay where it was built and not be copied. A test fills dados and the first
// pipeline, calls Aplica with the assembled layout and then Generate.
struct Fixture {
    TExpedicaoLayouts l;
    DadosCabecalho dados;
    int logos = 0;
    double empresaLogo = 0; // company whose logo was asked for last
    Fixture() {
        // Called before any page is generated, because Qt needs an application object before it
        // works with fonts.
        EnsureGuiApplication();
        // Returns dados as it stands at the time of the call, so a test can change the header
        // between two runs without connecting anything again.
        l.Cabecalho = [this] { return dados; };
        l.Logotipo = [this](double empresa) {
            ++logos;
            empresaLogo = empresa;
            QImage img(40, 14, QImage::Format_RGB32);
            // A new QImage holds uninitialised pixels; the fill makes the logo the same in every
            // run.
            img.fill(Qt::darkRed);
            return img;
        };
        // A fixed print time for both reports, so that the pages don't change with the clock and
        // can be compared with the goldens.
        l.ppAnalitico.PrintDateTime = l.ppSintetico.PrintDateTime = rtl::EncodeDateTime(2026, 3, 5, 8, 15, 0, 0);
        l.ppBDEPipeline2.SetRowSource(Lotes());
    }
};

// A plain substring search. The dump puts texts in quotes, so a needle with its quotes matches a
// whole text only: "55,125" in quotes isn't found inside "155,125". Needles without quotes also
// match part of a text.
bool Contem(const std::string& dump, const std::string& s) {
    return dump.find(s) != std::string::npos;
}

// Top of the first text item that reads `texto` on a page; -1 when there is none.
double Topo(const TPage& p, const std::string& texto) {
    // The comparison is exact and goes in item order, so a label that occurs twice on the page,
    // such as "Cliente:", gives the position of the one placed first.
    for (const auto& it : p.Items)
        if (it.Kind == TItemKind::Text && it.Text == texto) return it.Rect.Top;
    return -1;
}

// The header's filter block stands under the logo, its rows in order, the code box after them.
void ConfereBlocoCabecalho(const TPage& p) {
    // Stays at -1 when the page has no image, which the ASSERT below reports. That ASSERT leaves
    // this helper only; the calling test goes on.
    double logo = -1;
    for (const auto& it : p.Items)
        if (it.Kind == TItemKind::Image) logo = it.Rect.Bottom();
    ASSERT_GT(logo, 0);
    double antes = logo;
    for (const char* c : {"Empresa:", "Romaneio:", "Pedido:", "Agente:", "Cliente:", "Produto:", "VEN087"}) {
        // Each row must start strictly below the one before it. A label that isn't on the page
        // gives -1 and fails here too, under its own name.
        const double t = Topo(p, c);
        EXPECT_GT(t, antes) << c;
        antes = t;
    }
}

} // namespace

// Checks the label texts alone, without generating pages. The second argument of TextosCabecalho
// chooses the header: true for the analytic one, false for the synthetic one, which uses other
// label names for the same filters.
TEST(ExpedicaoLayout, HeaderTextsFollowTheFormsFields) {
    DadosCabecalho d = Cabecalho(0);
    auto t = TextosCabecalho(d, true);
    EXPECT_EQ(t["ppLabel32"], "(01) Frigorífico Modelo");
    EXPECT_EQ(t["ppLabel33"], "<Todas>");
    // The manifest line joins the number and the label with " - ".
    EXPECT_EQ(t["ppLabel40"], "501 - ABC1D23 - 02/03/2026");
    // Filters that the header data leaves unset read "<Todas>" instead of staying blank.
    for (auto* n :
         {"ppLabel41", "ppLabel42", "ppLabel43", "ppLabel44", "ppLabel128", "ppLabel45", "ppLabel46", "ppLabel50"})
        EXPECT_EQ(t[n], "<Todas>") << n;
    // The production range is spread over three labels: start, the word "a" and end. Joining them
    // checks all three at once, with no spaces between them.
    EXPECT_EQ(t["ppLabel47"] + t["ppLabel60"] + t["ppLabel57"], "01/03/2026a02/03/2026");
    // The joined text is empty only if each of the four labels is empty.
    EXPECT_EQ(t["ppLabel119"] + t["ppLabel120"] + t["ppLabel121"] + t["ppLabel48"], "");

    // Pedido, Linhas and Op get a number or a text here but no marcado, and their texts are
    // expected in the header all the same.
    d.estado[Filtro::Pedido].numero = 1001;
    d.label[2] = "Sul";
    d.estado[Filtro::Movimento].marcado = true;
    d.texto[10] = "01/03/2026 00:00";
    d.textoFim[10] = "02/03/2026 00:00";
    d.estado[Filtro::Linhas].texto = "1,2";
    d.estado[Filtro::Op].numero = 5;
    d.label[13] = "OP de março";
    auto s = TextosCabecalho(d, false);
    EXPECT_EQ(s["ppLabel73"], "Sul"); // the order's description only, not its number
    EXPECT_EQ(s["ppLabel80"], "01/03/2026 00:00 a 02/03/2026 00:00");
    EXPECT_EQ(s["ppLabel77"], "1,2");
    // Asks count and not the text, since reading a key that doesn't exist could not be told from
    // an empty label.
    EXPECT_EQ(s.count("ppLabel128"), 0u); // no production-order line in the synthetic header
    EXPECT_EQ(TextosCabecalho(d, true)["ppLabel128"], "OP de março");
}

// Two runs on the same layout and rows. The first covers the golden, the totals and the header
// block; the second changes only the header data and looks for what must appear or vanish.
TEST(ExpedicaoLayout, AnalyticPagesTotalsAndObservations) {
    Fixture f;
    f.dados = Cabecalho(0);
    f.dados.estado.observacao = true;
    f.l.ppBDEPipeline1.SetRowSource(LinhasAnaliticas());
    // A copy, so that traceability goes into the assembled layout while the header data keeps its
    // own state.
    EstadoRelatorio e = f.dados.estado;
    e.rastreabilidade = true;
    f.l.Aplica(MontaExpedicao(e).layout, "");
    std::string dump = DumpPages(f.l.ppAnalitico.Generate());
    ConfereGolden("analitico_rastreabilidade", dump);
    ConfereBlocoCabecalho(f.l.ppAnalitico.Pages().Pages.at(0));
    EXPECT_TRUE(Contem(dump, "\"Rastreabilidade - Abate\""));
    EXPECT_TRUE(Contem(dump, "\"Usuário: TORVA\""));
    // The header data is in mode "R" here, which prints "Região:"; the second run switches to "E"
    // and gets "Equipe:" instead.
    EXPECT_TRUE(Contem(dump, "\"Região:\""));
    EXPECT_TRUE(Contem(dump, "\"Entregar até 10h\""));
    // 20.5 + 19.5 + 10 + 5.125 + 1234.5, printed with a point for thousands, a comma for decimals
    // and three decimal places.
    EXPECT_TRUE(Contem(dump, "\"1.289,625\"")); // report total of PESO
    EXPECT_TRUE(Contem(dump, "\"55,125\""));    // order 1001
    EXPECT_TRUE(Contem(dump, "\"40,000\""));    // label date 01/03/2026 of line 1
    EXPECT_EQ(f.logos, 1);
    // The PDF isn't read back in this test; the call only has to get through the pages.
    RenderToPdf(f.l.ppAnalitico.Pages(), "analitico_rastreabilidade.pdf");

    // without the observation option the order header shrinks and shows no observation
    EXPECT_EQ(f.empresaLogo, 1);
    // No second Aplica: the three changes reach the report through the Cabecalho callback, which
    // Generate calls again. If the header data were kept from the first run, the checks below
    // would fail.
    f.dados.estado.observacao = false;
    f.dados.estado.filtroDigitacaoPedido = "E";
    f.dados.codigoEmpresa = 2; // another company chosen on the form
    std::string sem = DumpPages(f.l.ppAnalitico.Generate());
    EXPECT_FALSE(Contem(sem, "Entregar até 10h"));
    EXPECT_FALSE(Contem(sem, "\"Observação:\""));
    EXPECT_TRUE(Contem(sem, "\"Equipe:\""));
    EXPECT_EQ(f.logos, 2); // read again for every run, for the company chosen
    EXPECT_EQ(f.empresaLogo, 2);
}

// The same pages in the plants' locale, whose decimal point is a comma, as in C.
TEST(ExpedicaoLayout, TheSamePagesInThePlantsLocale) {
    // Set before the fixture, so that building the rows, generating and dumping all run under this
    // locale. The golden is the one of the test above: a coordinate written with a decimal comma
    // would show as a difference.
    testes::ProcessLocale plants(testes::kLocaleDasPlantas);
    SKIP_WITHOUT_LOCALE(plants);
    Fixture f;
    f.dados = Cabecalho(0);
    f.dados.estado.observacao = true;
    f.l.ppBDEPipeline1.SetRowSource(LinhasAnaliticas());
    EstadoRelatorio e = f.dados.estado;
    e.rastreabilidade = true;
    f.l.Aplica(MontaExpedicao(e).layout, "");
    ConfereGolden("analitico_rastreabilidade", DumpPages(f.l.ppAnalitico.Generate()));
}

// Two runs on one fixture, first broken by line and then by order. The second must leave nothing
// of the first behind, so it replaces the rows, the layout and the observation text.
TEST(ExpedicaoLayout, SyntheticBreaksOrderDetailsAndManifestObservations) {
    Fixture f;
    // break by line, manifest observations in the summary
    f.dados = Cabecalho(1);
    f.dados.estado.observacao = true;
    f.l.ppBDEPipeline1.SetRowSource(LinhasSinteticas(false));
    Montagem m = MontaExpedicao(f.dados.estado);
    ASSERT_TRUE(m.layout.observacaoRomaneio);
    // Each observation is printed with its order in front, as "(Pedido: 1001) ...". Order 1002 is
    // passed with an empty one.
    f.l.Aplica(m.layout, TextoObservacaoRomaneio({{"1001", "Cliente pediu etiqueta nova"}, {"1002", ""}}));
    std::string linha = DumpPages(f.l.ppSintetico.Generate());
    ConfereGolden("sintetico_linha", linha);
    ConfereBlocoCabecalho(f.l.ppSintetico.Pages().Pages.at(0));
    EXPECT_TRUE(Contem(linha, "\"Linha:\""));
    EXPECT_TRUE(Contem(linha, "\"(Pedido: 1001) Cliente pediu etiqueta nova\""));
    EXPECT_TRUE(Contem(linha, "\"52,250\"")); // line 1 total
    EXPECT_TRUE(Contem(linha, "\"57,375\"")); // report total
    EXPECT_FALSE(Contem(linha, "\"Nota Fiscal:\""));

    // break by order, filtered by order: details region under the filter block
    f.dados.estado.quebra = 1;
    // The order filter, marked and with a number, together with the break by order is what brings
    // in the details region, which the ASSERT below confirms before the pages are built.
    f.dados.estado[Filtro::Pedido].marcado = true;
    f.dados.estado[Filtro::Pedido].numero = 1001;
    // The rows now carry the customer, driver and agent columns that the details region prints.
    f.l.ppBDEPipeline1.SetRowSource(LinhasSinteticas(true));
    m = MontaExpedicao(f.dados.estado);
    ASSERT_TRUE(m.layout.detalhesPedido);
    // The empty text clears the manifest observations set for the first run.
    f.l.Aplica(m.layout, "");
    std::string pedido = DumpPages(f.l.ppSintetico.Generate());
    ConfereGolden("sintetico_pedido", pedido);
    // Refers to a page inside the layout's own model, so it is used before any further Generate.
    const TPage& pagina = f.l.ppSintetico.Pages().Pages.at(0);
    ConfereBlocoCabecalho(pagina);
    // the order details come after the code box (the first "Cliente:" is the filter block's)
    double detalhes = -1;
    // Keeps the last "Motorista:" on the page. If there is none, -1 stays and the comparison with
    // the code box fails.
    for (const auto& it : pagina.Items)
        if (it.Kind == TItemKind::Text && it.Text == "Motorista:") detalhes = it.Rect.Top;
    EXPECT_GT(detalhes, Topo(pagina, "VEN087"));
    EXPECT_TRUE(Contem(pedido, "\"Pedido:\""));
    EXPECT_TRUE(Contem(pedido, "\"Nota Fiscal:\""));
    EXPECT_TRUE(Contem(pedido, "\"Total da Linha:\""));
    EXPECT_TRUE(Contem(pedido, "\"Frigorífico São João Ltda\""));
    EXPECT_TRUE(Contem(pedido, "\"Cliente pediu etiqueta nova\""));
    // Without the opening quote, so the prefix may not occur anywhere in a text: the observation
    // now prints with its order row and without the order in front.
    EXPECT_FALSE(Contem(pedido, "(Pedido: 1001)"));

    // the same run as a PDF
    RenderToPdf(f.l.ppSintetico.Pages(), "sintetico_pedido.pdf");
    // Needs pdftotext on the path; any status other than 0 ends the test here. Reading the
    // accented texts back also shows that the PDF's characters can be turned into text again, not
    // just drawn.
    ASSERT_EQ(std::system("pdftotext -layout sintetico_pedido.pdf sintetico_pedido_pdf.txt"), 0);
    std::string texto = Le("sintetico_pedido_pdf.txt");
    for (auto* s : {"Conferência de Expedição - Sintético", "VEN087", "Frigorífico São João Ltda",
                    "Nota Fiscal:", "57,375", "Usuário: TORVA", "Fecha vencimiento desde:."})
        EXPECT_TRUE(Contem(texto, s)) << s;
}

// Words of a PDF as `pdftotext -bbox` reads them: box in points and text.
struct Palavra {
    // Left, top, right and bottom: y grows downwards from the top of the page, so y1 - y0 is the
    // height of the word.
    double x0, y0, x1, y1;
    std::string texto;
};
std::vector<std::vector<Palavra>> PalavrasDoPdf(const std::string& pdf) {
    // Gives one vector per page, empty for a page without words. An empty result means that the
    // command failed or wrote no page, which the caller has to check. The file name goes into the
    // command as it is, so it must be a plain name without spaces.
    const std::string saida = pdf + ".bbox.html";
    if (std::system(("pdftotext -bbox " + pdf + " " + saida).c_str()) != 0) return {};
    std::vector<std::vector<Palavra>> paginas;
    std::istringstream in(Le(saida));
    for (std::string linha; std::getline(in, linha);) {
        // A page tag opens a new list, and the words that follow go into it until the next one; a
        // word line before any page is passed over.
        if (linha.find("<page ") != std::string::npos) paginas.emplace_back();
        // <word xMin="x0" yMin="y0" xMax="x1" yMax="y1">text</word>, the coordinates with '.' whatever the locale
        Palavra w;
        const char* p = linha.c_str();
        const char* const fim = p + linha.size();
        bool lida = !paginas.empty() && linha.find("<word ") != std::string::npos;
        // The attributes are looked for in the order in which they are written, each search
        // starting where the last one was found. Once one is absent or isn't a number, lida stays
        // false for the others and the line is dropped.
        for (auto [nome, valor] : {std::pair{"xMin=\"", &w.x0}, {"yMin=\"", &w.y0}, {"xMax=\"", &w.x1}, {"yMax=\"", &w.y1}}) {
            const char* at = lida ? std::strstr(p, nome) : nullptr;
            // from_chars ignores the locale, so "56.7" is read whole even where the decimal point
            // is a comma. It stops by itself at the closing quote.
            lida = at && std::from_chars(at + std::strlen(nome), fim, *valor).ec == std::errc{};
            if (lida) p = at;
        }
        const char* texto = lida ? std::strstr(p, "\">") : nullptr;
        // Skips words with no text between the tags.
        if (texto && texto[2] != '<' && texto[2] != '\0') {
            texto += 2;
            // The text ends at the closing tag or after 511 bytes. Entities such as &amp; stay as
            // they are written.
            w.texto.assign(texto, std::min<std::size_t>(std::strcspn(texto, "<"), 511));
            paginas.back().push_back(w);
        }
    }
    return paginas;
}

// At volume the totals and the long product descriptions still print whole or visibly cut: every text fits its box
// (at 6 points at least for texts), a number keeps every digit, no two texts on a line come closer than 0.8 mm,
// and a text reader of the PDF finds every figure as a word of its own.
TEST(ExpedicaoLayout, VolumeTotalsAndLongDescriptionsFitTheirColumns) {
    Fixture f;
    f.dados = Cabecalho(1);
    auto s = LinhasSinteticas(false);
    const char* longa = "Quarto Traseiro Exportação Especial Resfriado Embalado a Vácuo";
    // One value for each of the 17 columns of LinhasSinteticas(false), in that order. The weights
    // and counts run into millions, to fill the number columns, and the description is too long
    // for its own.
    std::vector<V> v{12.0, longa, 1.0, "Bovinos", 1642000.0, 16000000.0, "-", "28/02/2026", "01/03/2026",
                     1713000.0, 16321000.0, 501.0, 1001.0, "", "30/06/2026", 1.0, 9001.0};
    s->AddRow(v);
    // Small amounts on top of the large ones, so that a total that loses its last digits is
    // noticed. Gross weight: 60 + 1,713,000 + 513.535 = 1,713,573.535. Counts: 4 + 16,000,000 + 2
    // = 16,000,006 and 6 + 16,321,000 + 3 = 16,321,009.
    s->AddRow({13.0, "Traseiro", 1.0, "Bovinos", 870.729, 2.0, "-", "28/02/2026", "01/03/2026", 513.535, 3.0, 501.0,
               1001.0, "", "30/06/2026", 1.0, 9001.0});
    f.l.ppBDEPipeline1.SetRowSource(std::move(s));
    f.l.Aplica(MontaExpedicao(f.dados.estado).layout, "");
    const TPageModel& m = f.l.ppSintetico.Generate();
    const std::string dump = DumpPages(m);
    // 40 + 12,25 + 5,125 + 1.642.000 + 870,729 (the first rows of the fixture and the two above)
    for (const char* total : {"\"1.642.928,104\"", "\"1.713.573,535\"", "\"16000006\"", "\"16321009\""})
        EXPECT_TRUE(Contem(dump, total)) << total << "\n" << dump;
    // Records that the long description was met at all; otherwise the checks on its cut would pass
    // without having run.
    bool cortada = false;
    for (const TPage& p : m.Pages) {
        std::vector<const TPageItem*> textos;
        for (const auto& it : p.Items)
            if (it.Kind == TItemKind::Text && !it.Text.empty()) textos.push_back(&it);
        for (const TPageItem* it : textos) {
            // Measured in the font the item ended up with, after any shrinking; the small margin
            // only absorbs rounding.
            EXPECT_LE(TextWidthMM(it->Font, it->Text), it->Rect.Width + 1e-6) << it->Text;
            if (it->Text.rfind("Quarto Traseiro", 0) == 0) {
                cortada = true;
                EXPECT_GE(it->Font.Size, 6 - 1e-9);
                // These three bytes are the ellipsis in UTF-8, which is why three are taken off
                // below. What is left must be the beginning of the full description, so the cut
                // may only remove text from its end.
                EXPECT_EQ(it->Text.substr(it->Text.size() - 3), "\xE2\x80\xA6") << it->Text;
                EXPECT_EQ(std::string(longa).rfind(it->Text.substr(0, it->Text.size() - 3), 0), 0u) << it->Text;
            }
        }
        // texts on the same line keep apart where they draw
        auto desenho = [](const TPageItem& it) {
            // The part of the box that the text really covers, by alignment. With a box from 10 to
            // 40 mm and a text of 12 mm: 28 to 40 on the right, 19 to 31 centred, 10 to 22 on the
            // left.
            const double w = TextWidthMM(it.Font, it.Text);
            switch (it.Alignment) {
            case TAlignment::Right:
                return std::pair(it.Rect.Right() - w, it.Rect.Right());
            case TAlignment::Center:
                return std::pair(it.Rect.Left + (it.Rect.Width - w) / 2, it.Rect.Left + (it.Rect.Width + w) / 2);
            default:
                return std::pair(it.Rect.Left, it.Rect.Left + w);
            }
        };
        for (size_t i = 0; i < textos.size(); ++i)
            for (size_t j = i + 1; j < textos.size(); ++j) {
                const TPageItem &a = *textos[i], &b = *textos[j];
                // Lines are told apart by the bottom of the boxes, since a smaller font may move
                // the top of a box but not its bottom.
                if (std::abs(a.Rect.Bottom() - b.Rect.Bottom()) > 0.5) continue; // a shrunk text keeps its line
                auto [al, ar] = desenho(a);
                auto [bl, br] = desenho(b);
                // Holds when either text ends at least 0.8 mm before the other begins, whichever
                // comes first among the items.
                EXPECT_TRUE(ar + 0.8 - 1e-6 <= bl || br + 0.8 - 1e-6 <= al)
                    << "\"" << a.Text << "\" touches \"" << b.Text << "\"";
            }
    }
    EXPECT_TRUE(cortada);
    RenderToPdf(m, "sintetico_volume.pdf");
    // Without pdftotext the test ends here and passes on the page model alone, whose checks have
    // all run by now.
    if (std::system("command -v pdftotext > /dev/null") != 0) return;
    // the reader's words: the totals whole, and neighbours on a line apart by the gap or by a word space
    const auto paginas = PalavrasDoPdf("sintetico_volume.pdf");
    ASSERT_FALSE(paginas.empty());
    std::vector<std::string> lidas;
    for (const auto& pagina : paginas)
        for (const Palavra& a : pagina) {
            // Collected before the neighbour check, so that the last word of a line, which has no
            // neighbour, is in the list too.
            lidas.push_back(a.texto);
            const Palavra* vizinha = nullptr;
            for (const Palavra& b : pagina) {
                // Shared height of the two words, negative when they don't overlap. At least half
                // of the smaller word must be shared to count as the same line; among those
                // starting right of this word, the nearest is its neighbour.
                const double comum = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                if (&b == &a || b.x0 < a.x1 - 0.01 || comum < (std::min(a.y1 - a.y0, b.y1 - b.y0)) / 2) continue;
                if (!vizinha || b.x0 < vizinha->x0) vizinha = &b;
            }
            if (!vizinha) continue;
            // The expected word space grows with the height of the word: a box 6.702 pt high gives
            // about 1.667 pt.
            const double folga = vizinha->x0 - a.x1, espaco = 0.2778 * (a.y1 - a.y0) / 1.117;
            // 0.8 mm is about 2.27 pt, the gap between separate texts. Words of one text stand
            // closer in small type, so a gap within a tenth of the word space is accepted too:
            // about 1.50 to 1.83 pt for the 6.702 pt box.
            EXPECT_TRUE(folga >= 0.8 / 25.4 * 72 - 1e-3 || std::abs(folga - espaco) < 0.1 * espaco)
                << a.texto << " " << vizinha->texto << ": " << folga << " pt";
        }
    // Compares whole words, so a total that the reader ran together with its neighbour is not
    // found, while a substring search would still accept it.
    for (const char* total : {"1.642.928,104", "1.713.573,535", "16000006", "16321009"})
        EXPECT_NE(std::find(lidas.begin(), lidas.end(), total), lidas.end()) << total;
}
