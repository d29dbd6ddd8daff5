/*
 * Builds the analytic and the synthetic layout of the shipping report in code and adjusts them to
 * each run. The constructor creates both reports with named components that later methods find
 * again by name, so a name has to match between creation and lookup. Aplica sets what varies with
 * the options: validity column, remarks and order details. When a report is generated, its
 * BeforePrint handler takes a snapshot of the header data into dados_ and empties the cached
 * captions; the header band handlers then fill the filter labels from that snapshot.
 */
#include "reports/ExpedicaoLayout.h"

#include "platform/rtl/SysUtils.h"

using namespace report;

namespace expedicao {
namespace {

// 210 less 6.35 on each side leaves 197.3. Components at the right edge take kLargura minus their
// left position as width, so they end exactly there.
constexpr double kLargura = 210 - 2 * 6.35; // printable width
// Equals five rows of the 4.2 row height used in ConstroiSintetico (5 * 4.2 = 21); a change of rh
// there has to be carried over here.
constexpr double kAlturaDetalhes = 21;      // order details region of the synthetic header (five rows)
// Groups thousands and shows three decimals even when they are zero; the part after the semicolon
// is the pattern for negative weights.
const char* const kPeso = "#,0.000;-#,0.000";
// Shown in the header for a code filter at zero or below and for a text filter left empty.
const char* const kTodas = "<Todas>";

TFontSpec Fonte(double size, bool bold = false, bool italic = false) {
    TFontSpec f;
    f.Size = size;
    f.Bold = bold;
    f.Italic = italic;
    return f;
}

// Owner can be a band or a region, since both offer the Add template. An empty name is enough for
// captions that are not looked up later, and the returned reference lets the caller change the
// label further, such as hiding it.
template <class Owner>
TppLabel& Rotulo(Owner& b, const std::string& nome, const std::string& caption, double l, double t, double w, double h,
                 const TFontSpec& f, TAlignment a = TAlignment::Left) {
    auto& x = b.template Add<TppLabel>(nome);
    x.Caption = caption;
    x.Left = l, x.Top = t, x.Width = w, x.Height = h;
    x.Font = f;
    x.Alignment = a;
    return x;
}

// The field name may be empty: the order details of the synthetic header are created that way and
// get their fields in Aplica. An empty formato leaves the text without a display format.
template <class Owner>
TppDBText& Campo(Owner& b, const std::string& nome, const std::string& campo, double l, double t, double w, double h,
                 const TFontSpec& f, TAlignment a = TAlignment::Left, const std::string& formato = {}) {
    auto& x = b.template Add<TppDBText>(nome);
    x.DataField = campo;
    x.Left = l, x.Top = t, x.Width = w, x.Height = h;
    x.Font = f;
    x.Alignment = a;
    x.DisplayFormat = formato;
    return x;
}

// Shares its name with the Linha(Filtro) lookup of the filter table; the argument types choose
// between them. The line is drawn at the top edge of its 0.5 high box, so t is the position of the
// line itself.
template <class Owner> TppLine& Linha(Owner& b, const std::string& nome, double l, double t, double w) {
    auto& x = b.template Add<TppLine>(nome);
    x.Left = l, x.Top = t, x.Width = w, x.Height = 0.5;
    x.Position = TLinePosition::Top;
    return x;
}

// The total starts again with each new group of reset; a null reset gives a running total over the
// entire report, as the summary bands use it.
TppDBCalc& Soma(TBand& b, const std::string& nome, const std::string& campo, double l, double t, double w, double h,
                const TFontSpec& f, TGroup* reset, TAlignment a, const std::string& formato = {}) {
    auto& x = b.Add<TppDBCalc>(nome);
    x.DataField = campo;
    x.Left = l, x.Top = t, x.Width = w, x.Height = h;
    x.Font = f;
    x.ResetGroup = reset;
    x.Alignment = a;
    x.DisplayFormat = formato;
    return x;
}

// Names of the header block's components in one layout.
struct NomesCabecalho {
    const char* logo;
    const char* titulo;
    const char* tituloDesign;
    const char* caixaCodigo;
    const char* codigo;
    const char* empresa;
    const char* regiaoCaption;
    const char* regiao;
    const char* romaneio;
    const char* pedido;
    const char* agente;
    const char* cliente;
    const char* produto;
    // Null in the synthetic layout, so code that uses it has to test it or know the layout first.
    const char* op; // analytic only
    const char* linha;
    const char* caixa;
    // The three labels of a range are, in this order, the start date, the separator "a" and the
    // end date. BlocoCabecalho places them and TextosCabecalho fills them by these indexes.
    const char* producao[3];
    const char* etiqueta[3];
    const char* movimento;
    const char* faturamento[3];
    const char* unidade;
    const char* usuario;
};

// The names are assigned by position, so their order has to follow the struct's fields. Nearly all
// are plain strings, so a swapped pair would still compile and put texts under the wrong captions.
const NomesCabecalho kNomesAnalitico{"ppImage1",
                                     "ppLabel2",
                                     "Conferência de Expedição - Analítico",
                                     "ppShape13",
                                     "ppLabel27",
                                     "ppLabel32",
                                     "ppLabel26",
                                     "ppLabel33",
                                     "ppLabel40",
                                     "ppLabel41",
                                     "ppLabel42",
                                     "ppLabel43",
                                     "ppLabel44",
                                     "ppLabel128",
                                     "ppLabel45",
                                     "ppLabel46",
                                     {"ppLabel47", "ppLabel60", "ppLabel57"},
                                     {"ppLabel119", "ppLabel120", "ppLabel121"},
                                     "ppLabel48",
                                     {"ppLabel49", "ppLabel62", "ppLabel59"},
                                     "ppLabel50",
                                     "ppNomeUsuario"};

// These names differ from the analytic ones, which lets Componente search both reports with a bare
// name and reach the right layout.
const NomesCabecalho kNomesSintetico{"ppImage2",
                                     "ppLabel1",
                                     "Conferência de Expedição - Sintético",
                                     "ppShape1",
                                     "ppLabel144",
                                     "ppLabel65",
                                     "ppLabel64",
                                     "ppLabel66",
                                     "ppLabel72",
                                     "ppLabel73",
                                     "ppLabel74",
                                     "ppLabel75",
                                     "ppLabel76",
                                     nullptr,
                                     "ppLabel77",
                                     "ppLabel78",
                                     {"ppLabel79", "ppLabel92", "ppLabel89"},
                                     {"ppLabel123", "ppLabel124", "ppLabel125"},
                                     "ppLabel80",
                                     {"ppLabel81", "ppLabel94", "ppLabel91"},
                                     "ppLabel82",
                                     "ppNomeUsuario1"};

// Logo, title, rule, filter block and the report-code box.
void BlocoCabecalho(TBand& b, const NomesCabecalho& n) {
    auto& logo = b.Add<TppImage>(n.logo);
    logo.Left = 0, logo.Top = 0, logo.Width = 36.5, logo.Height = 13.2;
    logo.Stretch = true, logo.Center = true, logo.MaintainAspectRatio = false;
    // The title takes the right half, from 98.65 to 197.3, and is aligned to the right edge.
    Rotulo(b, n.titulo, n.tituloDesign, kLargura / 2, 3, kLargura / 2, 7, Fonte(14, true), TAlignment::Right);
    Linha(b, "", 0, 14.5, kLargura);

    const TFontSpec fi = Fonte(7, false, true);
    // Both columns start at t0 and step by h, so their rows stay level; row index 3, for example,
    // stands at 16 + 3 * 3.1 = 25.3 on either side.
    const double h = 3.1, t0 = 16;
    // left column: captions right-aligned, values left-aligned
    struct Par {
        const char* caption;
        const char* captionName;
        const char* valor;
    };
    std::vector<Par> esquerda{{"Empresa:", "", n.empresa},   {"Região:", n.regiaoCaption, n.regiao},
                              {"Romaneio:", "", n.romaneio}, {"Pedido:", "", n.pedido},
                              {"Agente:", "", n.agente},     {"Cliente:", "", n.cliente},
                              {"Produto:", "", n.produto}};
    // The eighth row exists just in the analytic layout and starts at 16 + 7 * 3.1 = 37.7.
    if (n.op) esquerda.push_back({"O.P.:", "", n.op});
    for (std::size_t i = 0; i < esquerda.size(); ++i) {
        double t = t0 + i * h;
        Rotulo(b, esquerda[i].captionName, esquerda[i].caption, 0, t, 18, h, fi, TAlignment::Right);
        // Value labels are created empty; PreencheFiltros writes their captions when the header
        // band prints.
        Rotulo(b, esquerda[i].valor, "", 19, t, 88, h, fi);
    }
    const double cx = 110, vx = 129;
    int row = 0;
    // Both lambdas place their row at the shared counter and then advance it, so the order of the
    // calls below is the order on paper.
    auto direita = [&](const char* caption, const char* valor) {
        Rotulo(b, "", caption, cx, t0 + row * h, 18, h, fi, TAlignment::Right);
        Rotulo(b, valor, "", vx, t0 + row * h, 66, h, fi);
        ++row;
    };
    // With vx at 129 the start date runs from 129 to 145, the "a" from 145.5 to 148.5 and the end
    // date from 149 to 165.
    auto faixa = [&](const char* caption, const char* const nomes[3]) {
        double t = t0 + row * h;
        Rotulo(b, "", caption, cx, t, 18, h, fi, TAlignment::Right);
        Rotulo(b, nomes[0], "", vx, t, 16, h, fi);
        Rotulo(b, nomes[1], "a", vx + 16.5, t, 3, h, fi, TAlignment::Center);
        Rotulo(b, nomes[2], "", vx + 20, t, 16, h, fi);
        ++row;
    };
    direita("Linha:", n.linha);
    direita("Nº Caixa:", n.caixa);
    faixa("Produção:", n.producao);
    faixa("Data Etiqueta:", n.etiqueta);
    direita("Movimento:", n.movimento);
    faixa("Faturamento:", n.faturamento);
    direita("Unid. Fabril:", n.unidade);

    // The seven rows on the right end at 16 + 7 * 3.1 = 37.7; the code box starts 0.3 lower, at
    // 38, and ends at 43.
    const double boxTop = t0 + 7 * h + 0.3;
    auto& box = b.Add<TppShape>(n.caixaCodigo);
    box.Left = kLargura - 24, box.Top = boxTop, box.Width = 24, box.Height = 5;
    // The three colour channels are equal, so the grey is the same whether the value is read as
    // RGB or BGR.
    box.BrushColor = 0xD7D7D7;
    Rotulo(b, n.codigo, "VEN087", kLargura - 24, boxTop + 0.7, 24, 4, Fonte(9, true), TAlignment::Center);
}

void Rodape(TBand& b, const char* usuario) {
    b.Height = 9.525;
    Linha(b, "", 0, 0.5, kLargura);
    const TFontSpec f = Fonte(8);
    Rotulo(b, "", "KORVANEL Software", 0, 2, 50, 4, f);
    // The caption is a placeholder; the BeforePrint handler of the report replaces it with the
    // user's name.
    Rotulo(b, usuario, "NomeUsuario", 60, 2, 70, 4, f, TAlignment::Center);
    auto& dt = b.Add<TppSystemVariable>("");
    dt.VarType = TVarType::PrintDateTime;
    // NN stands for minutes here, because MM already means the month.
    dt.DisplayFormat = "DD/MM/YYYY HH:NN";
    dt.Left = 135, dt.Top = 2, dt.Width = 28, dt.Height = 4, dt.Font = f, dt.Alignment = TAlignment::Right;
    auto& pg = b.Add<TppSystemVariable>("");
    pg.VarType = TVarType::PageNoDesc;
    pg.Left = 165, pg.Top = 2, pg.Width = kLargura - 165, pg.Height = 4, pg.Font = f, pg.Alignment = TAlignment::Right;
}

// Slaughter lots of the run, with the validity range of their boxes.
void SubRelatorioAbate(TBand& b, const std::string& nome, const std::string& filho, double top, TDBPipeline& pipeline,
                       const std::function<void()>& antes) {
    auto& sub = b.Add<TppSubReport>(nome);
    sub.Left = 0, sub.Top = top, sub.Width = kLargura, sub.Height = 5;
    TChildReport& r = sub.Report();
    r.Name = filho;
    r.DataPipeline = &pipeline;
    // The lambda refers to the caller's function object and does not copy it, so a callback
    // assigned after the layouts are built is still the one that runs. That object has to live as
    // long as the child report.
    r.BeforePrint = [&antes](rtl::TObject*) {
        if (antes) antes();
    };
    const TFontSpec f8 = Fonte(8), f7 = Fonte(7);
    // column headings: printed again at the top of a page the lots continue on
    TBand& t = r.HeaderBand();
    t.Name = filho + "Cabecalho";
    t.Height = 5;
    Rotulo(t, "", "Fecha Prod.", 0, 0.5, 22, 3.5, f8);
    Rotulo(t, "", "Lote", 24, 0.5, 16, 3.5, f8, TAlignment::Right);
    Rotulo(t, "", "Fecha Faena", 44, 0.5, 22, 3.5, f8);
    Rotulo(t, "", "Origem", 68, 0.5, 20, 3.5, f8);
    Linha(t, "", 0, 4.5, 90);
    TBand& d = r.DetailBand();
    d.Height = 3.44;
    Campo(d, "", "DATA_PRODUCAO", 0, 0, 22, 3.4, f7);
    Campo(d, "", "NUMERO_LOTE", 24, 0, 16, 3.4, f7, TAlignment::Right);
    Campo(d, "", "DATA_ABATE", 44, 0, 22, 3.4, f7);
    Campo(d, "", "ORIGEM", 68, 0, 20, 3.4, f7);
    TBand& s = r.SummaryBand();
    s.Height = 5;
    Rotulo(s, "", "Fecha vencimiento desde:.", 0, 1, 32, 3.5, f7);
    Campo(s, "", "menor_data_validade", 33, 1, 20, 3.5, f7);
    Rotulo(s, "", "hasta:", 54, 1, 9, 3.5, f7);
    Campo(s, "", "maior_data_validade", 64, 1, 20, 3.5, f7);
}

// One entry describes a whole column: the heading and the detail text are built from the same
// position, width and alignment, and the totals borrow them too, which keeps all three in line.
struct Coluna {
    const char* titulo;
    const char* campo;
    const char* nome; // component name of the data text, when it matters
    double l, w;
    TAlignment a;
    // Chooses the kPeso format; the other columns get no display format.
    bool peso;
};

} // namespace

// Works out the header texts without touching a report: the result maps a label's component name
// to its caption, and PreencheFiltros does the writing. The caller must pass the layout flag that
// fits the report, as it decides which set of names is used.
std::map<std::string, std::string> TextosCabecalho(const DadosCabecalho& d, bool analitico) {
    const NomesCabecalho& n = analitico ? kNomesAnalitico : kNomesSintetico;
    const EstadoRelatorio& e = d.estado;
    std::map<std::string, std::string> t;
    auto idx = [](Filtro f) { return static_cast<std::size_t>(f); };
    // The number decides, not the tick: a value of 0 gives "<Todas>", while 15 gives the
    // description label the form holds for that row.
    auto codigo = [&](Filtro f) { return e[f].numero <= 0 ? std::string(kTodas) : d.label[idx(f)]; };
    auto textoOuTodas = [&](Filtro f) { return e[f].texto.empty() ? std::string(kTodas) : e[f].texto; };
    // Ranges go by the tick, since their dates remain in the form when the row is unticked. All
    // three labels are set in both cases; otherwise an unticked range would still print the "a"
    // given to its middle label in BlocoCabecalho.
    auto faixa = [&](Filtro f, const char* const nomes[3]) {
        bool on = e[f].marcado;
        t[nomes[0]] = on ? d.texto[idx(f)] : "";
        t[nomes[1]] = on ? "a" : "";
        t[nomes[2]] = on ? d.textoFim[idx(f)] : "";
    };
    t[n.regiao] = codigo(Filtro::Regiao);
    t[n.empresa] = d.empresa;
    // Unlike the other codes, this one prints the typed number in front of its description, joined
    // by " - ".
    t[n.romaneio] = e[Filtro::Romaneio].numero <= 0
                        ? std::string(kTodas)
                        : d.texto[idx(Filtro::Romaneio)] + " - " + d.label[idx(Filtro::Romaneio)];
    t[n.pedido] = codigo(Filtro::Pedido);
    t[n.agente] = codigo(Filtro::Agente);
    t[n.cliente] = codigo(Filtro::Cliente);
    t[n.produto] = codigo(Filtro::Produto);
    t[n.linha] = textoOuTodas(Filtro::Linhas);
    t[n.caixa] = textoOuTodas(Filtro::Caixa);
    faixa(Filtro::Producao, n.producao);
    faixa(Filtro::Etiqueta, n.etiqueta);
    // This range has a single label, so both ends and the "a" are joined into one text.
    t[n.movimento] = e[Filtro::Movimento].marcado
                         ? d.texto[idx(Filtro::Movimento)] + " a " + d.textoFim[idx(Filtro::Movimento)]
                         : "";
    faixa(Filtro::Faturamento, n.faturamento);
    t[n.unidade] = textoOuTodas(Filtro::UnidadeFabril);
    // The synthetic table has a null name here, and a std::string key cannot be made from a null
    // pointer.
    if (analitico) t[n.op] = codigo(Filtro::Op);
    return t;
}

TExpedicaoLayouts::TExpedicaoLayouts() {
    ConstroiAnalitico();
    ConstroiSintetico();
    // These two are looked up once and kept, because the order heading's handler needs them each
    // time that band prints. The lookup has to follow the Constroi calls, which create the
    // components.
    ppLabel24_ = Busca<TppLabel>("ppLabel24");
    ppDBMemo1_ = Busca<TppDBMemo>("ppDBMemo1");
}

TExpedicaoLayouts::~TExpedicaoLayouts() = default;

// Groups are added from the outside in: order, product line, product, then PRODUCAO. The cols
// table further down feeds the headings, the detail texts and the position of the totals, so a
// column is moved by editing its entry there.
void TExpedicaoLayouts::ConstroiAnalitico() {
    TReport& r = ppAnalitico;
    r.Name = "ppAnalitico";
    r.DocumentName = "Conferência de Expedição - Analítico";
    r.DefaultFileName = "Report.pdf";
    r.DataPipeline = &ppBDEPipeline1;
    // The handlers capture this, so the object has to stay at the same address for as long as its
    // reports can print.
    r.BeforePrint = [this](rtl::TObject* s) { ppAnaliticoBeforePrint(s); };

    TBand& hb = r.HeaderBand();
    hb.Name = "ppHeaderBand1";
    hb.Height = 52.388;
    hb.BeforePrint = [this](rtl::TObject* s) { ppHeaderBand1BeforePrint(s); };
    BlocoCabecalho(hb, kNomesAnalitico);

    // order
    TGroup& g1 = r.AddGroup("ppGroup1", "NUMERO_PEDIDO");
    g1.ReprintOnSubsequentPage = true; // a page that continues an order starts with the order's heading lines
    TBand& gh1 = g1.Header();
    gh1.Name = "ppGroupHeaderBand1";
    gh1.Height = 30.956;
    gh1.PrintHeight = TPrintHeight::Dynamic;
    gh1.BeforePrint = [this](rtl::TObject* s) { ppGroupHeaderBand1BeforePrint(s); };
    const TFontSpec b9 = Fonte(9, true);
    const double rh = 4.4;
    Linha(gh1, "", 0, 0.5, kLargura);
    // Rows advance by rh; the sixth and last one, the remarks, lands at 1.5 + 5 * 4.4 = 23.5.
    double t = 1.5;
    Rotulo(gh1, "", "Romaneio:", 0, t, 18, rh, b9);
    Campo(gh1, "", "NUMERO_ROMANEIO", 19, t, 20, rh, b9);
    Rotulo(gh1, "", "Pedido:", 41, t, 13, rh, b9);
    Campo(gh1, "", "NUMERO_PEDIDO", 55, t, 15, rh, b9);
    // the order's date carries its time: room for "dd/mm/yyyy hh:nn:ss"
    Rotulo(gh1, "", "Data do Pedido:", 71, t, 28, rh, b9);
    Campo(gh1, "", "DATA_PEDIDO", 100, t, 33, rh, b9);
    Rotulo(gh1, "", "Data Faturamento:", 134, t, 32, rh, b9);
    Campo(gh1, "", "DATA_FATURAMENTO", 167, t, kLargura - 167, rh, b9, TAlignment::Right);
    t += rh;
    Rotulo(gh1, "", "Cliente:", 0, t, 18, rh, b9);
    Campo(gh1, "", "CODIGO_CLIENTE", 19, t, 12, rh, b9, TAlignment::Right);
    Rotulo(gh1, "", "-", 32, t, 3, rh, b9, TAlignment::Center);
    Campo(gh1, "", "RAZAO_CLIENTE", 36, t, 110, rh, b9);
    Rotulo(gh1, "", "Nota Fiscal:", 150, t, 22, rh, b9);
    Campo(gh1, "", "NOTA_SAIDA", 173, t, kLargura - 173, rh, b9, TAlignment::Right);
    t += rh;
    Rotulo(gh1, "", "Agente:", 0, t, 18, rh, b9);
    Campo(gh1, "", "CODIGO_AGENTE", 19, t, 12, rh, b9, TAlignment::Right);
    Rotulo(gh1, "", "-", 32, t, 3, rh, b9, TAlignment::Center);
    Campo(gh1, "", "Descrição_Agente", 36, t, 140, rh, b9);
    t += rh;
    Rotulo(gh1, "", "Motorista:", 0, t, 18, rh, b9);
    Campo(gh1, "", "CODIGO_MOTORISTA", 19, t, 12, rh, b9, TAlignment::Right);
    Rotulo(gh1, "", "-", 32, t, 3, rh, b9, TAlignment::Center);
    Campo(gh1, "", "MOTORISTA", 36, t, 140, rh, b9);
    t += rh;
    Rotulo(gh1, "", "Placa:", 0, t, 18, rh, b9);
    Campo(gh1, "", "PLACA", 19, t, 30, rh, b9);
    Rotulo(gh1, "", "Container:", 56, t, 20, rh, b9);
    Campo(gh1, "", "NUMERO_CONTAINER", 77, t, 60, rh, b9);
    t += rh;
    Rotulo(gh1, "ppLabel24", "Observação:", 0, t, 22, rh, b9);
    auto& memo = gh1.Add<TppDBMemo>("ppDBMemo1");
    memo.DataField = "OBSERVACAO";
    memo.Left = 23, memo.Top = t, memo.Width = kLargura - 23, memo.Height = rh;
    memo.Font = Fonte(9);
    // A long remark grows downwards, which relies on the dynamic height of the group header to
    // make room for it.
    memo.Stretch = true;

    TBand& gf1 = g1.Footer();
    gf1.Name = "ppGroupFooterBand1";
    gf1.Height = 5.821;
    gf1.PrintHeight = TPrintHeight::Dynamic;

    // product line
    TGroup& g2 = r.AddGroup("ppGroup2", "DESCRICAO_LINHA");
    g2.ReprintOnSubsequentPage = true; // a continued page starts with its line and column headings
    TBand& gh2 = g2.Header();
    gh2.Name = "ppGroupHeaderBand2";
    gh2.Height = 13.229;
    const TFontSpec bi9 = Fonte(9, true, true);
    Rotulo(gh2, "", "Linha:", 0, 1, 12, 4.4, bi9);
    Campo(gh2, "", "CODIGO_LINHA", 13, 1, 10, 4.4, bi9, TAlignment::Right);
    Rotulo(gh2, "", "-", 24, 1, 3, 4.4, bi9, TAlignment::Center);
    Campo(gh2, "", "DESCRICAO_LINHA", 28, 1, 120, 4.4, bi9);
    // The rules at 6 and 12.7 enclose the column headings, which the loop over cols places at 8
    // with a height of 3.5.
    Linha(gh2, "", 0, 6, kLargura);
    Linha(gh2, "", 0, 12.7, kLargura);

    TGroup& g7 = r.AddGroup("ppGroup7", "COD_PRODUTO");
    // Product prints no heading or total of its own. As an outer level of PRODUCAO it still ends
    // that group when the product changes, so the date totals are kept per product.
    g7.Header().Height = 0;
    g7.Footer().Height = 0;
    TGroup& g5 = r.AddGroup("ppGroup5", "PRODUCAO");
    g5.Header().Height = 0;
    TBand& gf5 = g5.Footer();
    gf5.Name = "ppGroupFooterBand5";
    gf5.Height = 7.144;
    TBand& gf2 = g2.Footer();
    gf2.Name = "ppGroupFooterBand2";
    gf2.Height = 8.202;

    const Coluna cols[] = {
        {"Prod.", "COD_PRODUTO", "", 0, 8.5, TAlignment::Left, false},
        {"Descrição", "DESC_PRODUTO", "", 9, 24, TAlignment::Left, false},
        {"Validade", "VALIDADE", "ppDBText19", 33, 24, TAlignment::Right, false},
        {"Peso", "PESO", "", 57, 13, TAlignment::Right, true},
        {"Peso Bruto", "PESO_BRUTO", "", 70, 14, TAlignment::Right, true},
        {"Qtde.", "QTDE_LOTE", "", 84, 7, TAlignment::Center, false},
        {"Nº Peças", "QUANTIDADE", "", 91, 10, TAlignment::Center, false},
        {"No. Etiqueta", "CAIXA", "", 101, 28, TAlignment::Right, false},
        {"O.P.", "ID_TABELA_PCP", "", 129, 7.5, TAlignment::Right, false},
        {"Produção Origem", "PRODUCAO_ORIGEM", "", 138, 20, TAlignment::Right, false},
        {"Embalagem", "PRODUCAO", "", 158, 14.5, TAlignment::Center, false},
        {"Movimentação", "MOVIMENTACAO", "", 172.5, kLargura - 172.5, TAlignment::Right, false},
    };
    TBand& det = r.DetailBand();
    det.Name = "ppDetailBand1";
    det.Height = 3.44;
    const TFontSpec f7 = Fonte(7);
    for (const auto& c : cols) {
        // Compared through std::string because == on two const char pointers would compare
        // addresses.
        const bool validade = std::string(c.campo) == "VALIDADE";
        // "Rastreabilidade - Abate" is wider than its column: the heading reaches over the description's
        const double folga = validade ? 6 : 0;
        // For the validity column the heading starts at 33 - 6 = 27 and is 30 wide, so its right
        // edge stays at 57, level with the data below.
        Rotulo(gh2, validade ? "ppLabel95" : "", c.titulo, c.l - folga, 8, c.w + folga, 3.5, f7, c.a);
        Campo(det, c.nome, c.campo, c.l, 0, c.w, 3.4, f7, c.a, c.peso ? kPeso : "");
    }

    // totals: order, line, label date, report
    struct Total {
        TBand* band;
        // Null for the summary band, whose totals never restart.
        TGroup* reset;
        const char* caption;
        // In the order of campos below: nomes[i] is the component that adds up campos[i].
        const char* nomes[4];
        bool negrito;
    };
    TBand& sb = r.SummaryBand();
    sb.Name = "ppSummaryBand1";
    sb.Height = 13.758;
    sb.PrintHeight = TPrintHeight::Dynamic;
    const Total totais[] = {
        {&gf1, &g1, "Total do Pedido:", {"ppDBCalc3", "ppDBCalc4", "ppDBCalc15", "ppDBCalc23"}, true},
        {&gf2, &g2, "Total da Linha:", {"ppDBCalc1", "ppDBCalc2", "ppDBCalc14", "ppDBCalc22"}, true},
        {&gf5, &g5, "Total da Data Produção", {"ppDBCalc11", "ppDBCalc12", "ppDBCalc13", "ppDBCalc25"}, false},
        {&sb, nullptr, "TOTAL", {"ppDBCalc5", "ppDBCalc6", "ppDBCalc17", "ppDBCalc24"}, true},
    };
    const char* campos[4] = {"PESO", "PESO_BRUTO", "QTDE_LOTE", "QUANTIDADE"};
    // Totals take their columns by index: entries 3 to 6 of cols are the four fields named in
    // campos, in the same order. A column inserted before them shifts these indexes, and the
    // totals would then stand under the wrong headings.
    const Coluna* alvo[4] = {&cols[3], &cols[4], &cols[5], &cols[6]};
    for (const auto& tt : totais) {
        const TFontSpec f = Fonte(7, tt.negrito);
        const double top = tt.band == &sb ? 1.5 : 1;
        // The report total gets a rule across the full width above and another below. Group totals
        // get one rule over the summed columns only, from 57 to 91 + 10 = 101, which is 44 wide.
        if (tt.band == &sb)
            Linha(*tt.band, "", 0, 0.5, kLargura);
        else
            Linha(*tt.band, "", alvo[0]->l, 0.5, alvo[3]->l + alvo[3]->w - alvo[0]->l);
        Rotulo(*tt.band, "", tt.caption, 10.5, top, 50, 3.5, f);
        // Indexes 0 and 1 are the weights and use kPeso; 2 and 3 are counts and stay unformatted.
        for (int i = 0; i < 4; ++i)
            Soma(*tt.band, tt.nomes[i], campos[i], alvo[i]->l, top, alvo[i]->w, 3.5, f, tt.reset, alvo[i]->a,
                 i < 2 ? kPeso : "");
        if (tt.band == &sb) Linha(*tt.band, "", 0, 5.5, kLargura);
    }
    // Placed at 7 to clear the closing rule of the grand total at 5.5.
    SubRelatorioAbate(sb, "ppSubReport1", "ppChildReport1", 7, ppBDEPipeline2, AntesDoResumo);

    TBand& fb = r.FooterBand();
    fb.Name = "ppFooterBand1";
    Rodape(fb, "ppNomeUsuario");
}

// The layout is created in its plainest state: the order details, the order variant of the break
// heading and the summary remark all start hidden. Aplica and ppSinteticoBeforePrint switch them
// on or off later, so a new optional part needs its setting in one of those two.
void TExpedicaoLayouts::ConstroiSintetico() {
    TReport& r = ppSintetico;
    r.Name = "ppSintetico";
    r.DocumentName = "Conferência de Expedição - Sintético";
    r.DataPipeline = &ppBDEPipeline1;
    r.BeforePrint = [this](rtl::TObject* s) { ppSinteticoBeforePrint(s); };

    TBand& hb = r.HeaderBand();
    hb.Name = "ppHeaderBand2";
    // About 43.13 mm, just enough for the filter block, whose code box ends at 43. Aplica sets the
    // same value again when it hides the order details, so both places have to agree.
    hb.Height = InchToMM(1.6979);
    hb.PrintHeight = TPrintHeight::Dynamic;
    hb.BeforePrint = [this](rtl::TObject* s) { ppHeaderBand2BeforePrint(s); };
    BlocoCabecalho(hb, kNomesSintetico);

    // order details, shown by the run when the report is filtered by order
    auto& reg = hb.Add<TppRegion>("ppRegion1");
    reg.Left = 0, reg.Top = 0, reg.Width = kLargura, reg.Height = 0;
    reg.Stretch = true;
    reg.Visible = false;
    const TFontSpec b9 = Fonte(9, true);
    const double rh = 4.2;
    // The last two arguments are component names, not fields: the texts stay unbound until Aplica
    // gives them their fields. The row positions count from the top of the region, which Aplica
    // moves as a whole.
    auto linha = [&](double t, const char* caption, const char* cod, const char* nome) {
        Rotulo(reg, "", caption, 0, t, 18, rh, b9);
        Campo(reg, cod, "", 19, t, 14, rh, b9, TAlignment::Right);
        Rotulo(reg, "", "-", 34, t, 3, rh, b9, TAlignment::Center);
        Campo(reg, nome, "", 38, t, 140, rh, b9);
    };
    linha(0, "Cliente:", "ppDBText31", "ppDBText32");
    linha(rh, "Agente:", "ppDBText34", "ppDBText33");
    linha(2 * rh, "Motorista:", "ppDBText35", "ppDBText36");
    Rotulo(reg, "", "Placa:", 0, 3 * rh, 18, rh, b9);
    Campo(reg, "ppDBText37", "", 19, 3 * rh, 30, rh, b9);
    Rotulo(reg, "", "Container:", 56, 3 * rh, 20, rh, b9);
    Campo(reg, "ppDBText38", "", 77, 3 * rh, 60, rh, b9);
    Rotulo(reg, "ppLabel141", "Observação:", 0, 4 * rh, 22, rh, b9);
    auto& memo = reg.Add<TppDBMemo>("ppDBMemo2");
    memo.DataField = "OBSERVACAO";
    memo.Left = 23, memo.Top = 4 * rh, memo.Width = kLargura - 23, memo.Height = rh;
    memo.Font = Fonte(9);
    memo.Stretch = true;

    // break: product line or order
    TGroup& g4 = r.AddGroup("ppGroup4", "QUEBRA_REL");
    g4.ReprintOnSubsequentPage = true; // a continued page starts with its break and column headings
    TBand& gh4 = g4.Header();
    gh4.Name = "ppGroupHeaderBand4";
    gh4.Height = 12.7;
    gh4.PrintHeight = TPrintHeight::Dynamic;
    Linha(gh4, "", 0, 0.5, kLargura);
    Rotulo(gh4, "lblQuebra0", "Linha:", 0, 1.5, 13, 4.4, Fonte(9));
    Campo(gh4, "ppDBText25", "CODIGO_LINHA", 14, 1.5, 10, 4.4, b9, TAlignment::Right);
    Rotulo(gh4, "ppLabel35", "-", 25, 1.5, 3, 4.4, Fonte(9), TAlignment::Center);
    Campo(gh4, "ppDBText26", "DESCRICAO_LINHA", 29, 1.5, 110, 4.4, b9);
    // The order variant of the heading occupies the same space as the line's code and description,
    // so just one of the two sets may be visible at a time.
    Campo(gh4, "txtPedidoQuebra", "NUMERO_PEDIDO", 14, 1.5, 24, 4.4, b9).Visible = false;
    Rotulo(gh4, "ppLblNotaFiscal", "Nota Fiscal:", 140, 1.5, 22, 4.4, b9).Visible = false;
    Campo(gh4, "ppDbNotaFiscal", "NOTA_SAIDA", 163, 1.5, kLargura - 163, 4.4, b9, TAlignment::Right).Visible = false;
    Linha(gh4, "", 0, 6.5, kLargura);
    Linha(gh4, "", 0, 12.2, kLargura);

    TGroup& g3 = r.AddGroup("ppGroup3", "COD_PRODUTO");
    g3.Header().Height = 0;
    TBand& gf3 = g3.Footer();
    gf3.Name = "ppGroupFooterBand3";
    gf3.Height = 6.879;
    TBand& gf4 = g4.Footer();
    gf4.Name = "ppGroupFooterBand4";
    gf4.Height = 7.061;

    const Coluna cols[] = {
        {"Produto", "COD_PRODUTO", "", 0, 14, TAlignment::Right, false},
        {"Descrição", "DESC_PRODUTO", "", 16, 54, TAlignment::Left, false},
        {"Validade", "VALIDADE", "ppDBText20", 70, 30, TAlignment::Right, false},
        {"Peso", "PESO", "", 100, 17, TAlignment::Right, true},
        {"Peso Bruto", "PESO_BRUTO", "", 117, 17, TAlignment::Right, true},
        {"Qtde.", "QTDE_LOTE", "", 134, 9, TAlignment::Right, false},
        {"Nº Peças", "QUANTIDADE", "", 143, 13, TAlignment::Right, false},
        {"Produção Origem", "PRODUCAO_ORIGEM", "", 158, 22, TAlignment::Right, false},
        {"Embalagem", "PRODUCAO", "", 180, kLargura - 180, TAlignment::Right, false},
    };
    TBand& det = r.DetailBand();
    det.Name = "ppDetailBand2";
    det.Height = 3.969;
    const TFontSpec f7 = Fonte(7);
    for (const auto& c : cols) {
        Rotulo(gh4, std::string(c.campo) == "VALIDADE" ? "ppLabel96" : "", c.titulo, c.l, 8, c.w, 3.5, f7, c.a);
        Campo(det, c.nome, c.campo, c.l, 0.2, c.w, 3.5, f7, c.a, c.peso ? kPeso : "");
    }

    const char* campos[4] = {"PESO", "PESO_BRUTO", "QTDE_LOTE", "QUANTIDADE"};
    // The same four indexes as in the analytic table, but here the columns run from 100 to 143 +
    // 13 = 156.
    const Coluna* alvo[4] = {&cols[3], &cols[4], &cols[5], &cols[6]};
    const TFontSpec b7 = Fonte(7, true);
    // break totals
    Linha(gf4, "", alvo[0]->l, 0.5, alvo[3]->l + alvo[3]->w - alvo[0]->l);
    Rotulo(gf4, "", "Total da Linha:", 16, 1.5, 40, 3.8, Fonte(8, true));
    const char* nomes4[4] = {"ppDBCalc9", "ppDBCalc10", "ppDBCalc16", "ppDBCalc19"};
    for (int i = 0; i < 4; ++i)
        Soma(gf4, nomes4[i], campos[i], alvo[i]->l, 1.5, alvo[i]->w, 3.8, b7, &g4, alvo[i]->a, i < 2 ? kPeso : "");
    // product totals, each under a short rule of its column
    const char* nomes3[4] = {"ppDBCalc21", "ppDBCalc26", "ppDBCalc27", "ppDBCalc28"};
    for (int i = 0; i < 4; ++i) {
        // Each rule starts 1 inside its column, which leaves a gap between neighbours: the one
        // under Peso ends at 117 and the next begins at 118.
        Linha(gf3, "", alvo[i]->l + 1, 0.5, alvo[i]->w - 1);
        Soma(gf3, nomes3[i], campos[i], alvo[i]->l, 1.2, alvo[i]->w, 3.8, b7, &g3, alvo[i]->a, i < 2 ? kPeso : "");
    }

    TBand& sb = r.SummaryBand();
    sb.Name = "ppSummaryBand2";
    sb.Height = 27.781;
    sb.PrintHeight = TPrintHeight::Dynamic;
    const TFontSpec b8 = Fonte(8, true);
    Linha(sb, "", 0, 0.5, kLargura);
    Rotulo(sb, "", "TOTAL", 16, 1.5, 30, 4, b8);
    const char* nomesT[4] = {"ppDBCalc7", "ppDBCalc8", "ppDBCalc18", "ppDBCalc20"};
    for (int i = 0; i < 4; ++i)
        Soma(sb, nomesT[i], campos[i], alvo[i]->l, 1.5, alvo[i]->w, 4, b8, nullptr, alvo[i]->a, i < 2 ? kPeso : "");
    Linha(sb, "", 0, 6, kLargura);
    auto& reg2 = sb.Add<TppRegion>("ppRegion2");
    reg2.Left = 0, reg2.Top = 7, reg2.Width = kLargura, reg2.Height = 5;
    reg2.Stretch = true;
    reg2.Visible = false;
    Rotulo(reg2, "ppLabel142", "Observação:", 0, 0.5, 22, 4, Fonte(9, true));
    // Not bound to a field; its text is handed over by the caller of Aplica.
    auto& memo2 = reg2.Add<TppMemo>("ppMemoObservacaoResumo");
    memo2.Left = 23, memo2.Top = 0.5, memo2.Width = kLargura - 23, memo2.Height = 4;
    memo2.Font = Fonte(9);
    memo2.Stretch = true;
    // The region above ends at 7 + 5 = 12 before it stretches, so the lots start 1 below it.
    SubRelatorioAbate(sb, "ppSubReport2", "ppChildReport2", 13, ppBDEPipeline2, AntesDoResumo);

    TBand& fb = r.FooterBand();
    fb.Name = "ppFooterBand2";
    Rodape(fb, "ppNomeUsuario1");
}

// The analytic report is searched first and wins if both hold the name; otherwise the answer of
// the synthetic report is returned as it comes.
TppComponent* TExpedicaoLayouts::Componente(const std::string& nome) const {
    if (auto* c = ppAnalitico.FindComponent(nome)) return c;
    return ppSintetico.FindComponent(nome);
}

// Without a Cabecalho callback the header is filled from default values.
DadosCabecalho TExpedicaoLayouts::Dados() const {
    return Cabecalho ? Cabecalho() : DadosCabecalho{};
}

// Adjusts both layouts to the options of a run. Each option is written in its on and its off
// state, so nothing is left over from an earlier call with other options. The names looked up here
// have to exist with the requested type, since the results are used directly.
void TExpedicaoLayouts::Aplica(const AjustesLayout& a, const std::string& memoObservacao) {
    auto* region2 = Busca<TppRegion>("ppRegion2");
    region2->Visible = false;
    Busca<TppLabel>("ppLabel95")->Caption = a.captionValidade;
    Busca<TppLabel>("ppLabel96")->Caption = a.captionValidade;
    Busca<TppDBText>("ppDBText19")->DataField = a.campoValidade;
    Busca<TppDBText>("ppDBText20")->DataField = a.campoValidade;

    auto* memo = Busca<TppMemo>("ppMemoObservacaoResumo");
    if (a.observacaoRomaneio) {
        region2->Visible = true;
        memo->Text = memoObservacao;
    } else {
        memo->Text.clear();
    }

    auto* region1 = Busca<TppRegion>("ppRegion1");
    // The two arrays pair up by index, code before description. For the agent this puts ppDBText34
    // ahead of ppDBText33, just as they were created.
    static const char* const textos[8] = {"ppDBText31", "ppDBText32", "ppDBText34", "ppDBText33",
                                          "ppDBText35", "ppDBText36", "ppDBText37", "ppDBText38"};
    static const char* const campos[8] = {"CODIGO_CLIENTE",   "RAZAO_CLIENTE", "CODIGO_AGENTE", "DESCRIÇÃO_AGENTE",
                                          "CODIGO_MOTORISTA", "MOTORISTA",     "PLACA",         "NUMERO_CONTAINER"};
    if (a.detalhesPedido) {
        // The region starts at about 42.6 mm and ends 21 lower at 63.6, which fits the enlarged
        // header of about 63.76 mm set below.
        region1->Top = InchToMM(1.6771);
        region1->Height = kAlturaDetalhes;
        region1->Visible = true;
        ppSintetico.HeaderBand().Height = InchToMM(2.5104);
        for (int i = 0; i < 8; ++i)
            Busca<TppDBText>(textos[i])->DataField = campos[i];
        // Caption and memo are switched together, so that neither prints without the other.
        Busca<TppLabel>("ppLabel141")->Visible = a.observacaoPedido;
        Busca<TppDBMemo>("ppDBMemo2")->Visible = a.observacaoPedido;
    } else {
        // hidden at the top with no height, so that the filter block below it keeps its place
        region1->Top = 0;
        region1->Height = 0;
        region1->Visible = false;
        ppSintetico.HeaderBand().Height = InchToMM(1.6979);
        // Takes back the fields that an earlier call with order details assigned.
        for (int i = 0; i < 8; ++i)
            Busca<TppDBText>(textos[i])->DataField.clear();
    }
}

// Puts the company's logo into the image or leaves it blank. The picture is cleared when there is
// no callback, when it returns a null image and when something throws, so a logo from an earlier
// run is not reused and a failing one does not stop the report. A hidden image is left as it is.
void TExpedicaoLayouts::CarregaLogo(TppImage& img, const DadosCabecalho& d) {
    if (!img.Visible) return;
    // read for every run: the logo of the company the report is about
    try {
        QImage logo = Logotipo ? Logotipo(d.codigoEmpresa) : QImage();
        if (logo.isNull())
            img.ClearPicture();
        else
            img.SetPicture(logo);
    } catch (...) {
        img.ClearPicture();
    }
}

void TExpedicaoLayouts::ppAnaliticoBeforePrint(rtl::TObject*) {
    // Runs before the snapshot is taken, so whatever it changes in the header data is already
    // included.
    if (AntesDeGerar) AntesDeGerar();
    dados_ = Dados();
    // PreencheFiltros works out the captions only while its cache is empty; without clearing it
    // here, the filters of the previous generation would be printed again.
    filtros_[0].clear();
    filtros_[1].clear();
    const DadosCabecalho& d = dados_;
    Busca<TppLabel>("ppLabel2")->Visible = true;
    Busca<TppShape>("ppShape13")->Visible = true;
    Busca<TppLabel>("ppLabel27")->Visible = true;
    Busca<TppLabel>("ppNomeUsuario")->Caption = "Usuário: " + d.usuario;
    Busca<TppLabel>("ppLabel26")->Caption = d.estado.ModoRegiao() ? "Região:" : "Equipe:";
    // A tipo of 0 belongs to this layout and 1 to the synthetic one; with another value the title
    // keeps its present caption.
    if (d.estado.tipo == 0) Busca<TppLabel>("ppLabel2")->Caption = d.titulo;
    CarregaLogo(*Busca<TppImage>("ppImage1"), d);
}

void TExpedicaoLayouts::ppSinteticoBeforePrint(rtl::TObject*) {
    if (AntesDeGerar) AntesDeGerar();
    dados_ = Dados();
    filtros_[0].clear();
    filtros_[1].clear();
    const DadosCabecalho& d = dados_;
    Busca<TppLabel>("ppNomeUsuario1")->Caption = "Usuário: " + d.usuario;
    Busca<TppLabel>("ppLabel64")->Caption = d.estado.ModoRegiao() ? "Região:" : "Equipe:";
    // the logo is read once per generation, like the analytic layout's
    CarregaLogo(*Busca<TppImage>("ppImage2"), d);
    // From here on the title and the break heading are changed just for a synthetic run.
    if (d.estado.tipo != 1) return;
    Busca<TppLabel>("ppLabel1")->Caption = d.titulo;
    // A quebra of 1 breaks by order: the heading reads "Pedido:" with the order number and the
    // invoice. With another value it reads "Linha:" with code, dash and description. Each part is
    // set both ways, because the same components serve successive runs.
    const bool pedido = d.estado.quebra == 1;
    Busca<TppLabel>("ppLabel35")->Visible = !pedido;
    Busca<TppDBText>("ppDBText26")->Visible = !pedido;
    Busca<TppDBText>("ppDBText25")->Visible = !pedido;
    Busca<TppLabel>("lblQuebra0")->Caption = pedido ? "Pedido:" : "Linha:";
    Busca<TppDBText>("txtPedidoQuebra")->Visible = pedido;
    Busca<TppLabel>("ppLblNotaFiscal")->Visible = pedido;
    Busca<TppDBText>("ppDbNotaFiscal")->Visible = pedido;
}

// On the first header after a reset the texts are computed and stored next to their labels; later
// headers of the same generation just write the stored captions again, without a new lookup by
// name. The stored pointers refer to components of r, so each layout keeps its own list.
void TExpedicaoLayouts::PreencheFiltros(TReport& r, bool analitico, const DadosCabecalho& d) {
    auto& filtros = filtros_[analitico ? 0 : 1];
    if (filtros.empty()) {
        auto textos = TextosCabecalho(d, analitico);
        // A name that the report lacks, or that is not a label, yields a null pointer from the
        // cast and is skipped. The text can be moved out because the map is discarded afterwards.
        for (auto& [nome, texto] : textos)
            if (auto* rotulo = dynamic_cast<TppLabel*>(r.FindComponent(nome))) filtros.emplace_back(rotulo, std::move(texto));
    }
    for (const auto& [rotulo, texto] : filtros)
        rotulo->Caption = texto;
}

// Works from dados_ and does not ask the Cabecalho callback again, so the pages of one generation
// agree even if the form changes meanwhile.
void TExpedicaoLayouts::ppHeaderBand1BeforePrint(rtl::TObject*) {
    PreencheFiltros(ppAnalitico, true, dados_);
}

void TExpedicaoLayouts::ppHeaderBand2BeforePrint(rtl::TObject*) {
    PreencheFiltros(ppSintetico, false, dados_);
}

void TExpedicaoLayouts::ppGroupHeaderBand1BeforePrint(rtl::TObject*) {
    // The pipeline is read only when remarks are switched on. The test runs for each order
    // heading, so an order with a null remark hides caption and memo while the next one can show
    // them.
    const bool obs = dados_.estado.observacao && !ppBDEPipeline1.Value("OBSERVACAO").IsNull();
    ppLabel24_->Visible = obs;
    ppDBMemo1_->Visible = obs;
}

} // namespace expedicao
