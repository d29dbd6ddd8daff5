/*
 * Lays out the inconsistency list in code and prints it. Both constructors attach their rows to
 * the pipeline and then call build(), which creates the header, detail and footer bands. The
 * company and period texts are set after construction and reach their labels at print time.
 * PrintInconsistencyReport runs the whole sequence for the form and switches the output from
 * screen to printer.
 */
#include "forms/U_ProcessarContabilizacaoInconsistenciaReport.h"

#include "platform/db/DBTables.h"

namespace forms {

using namespace report;

TInconsistenciaReport::TInconsistenciaReport(db::TDataSet* data) {
    Q_Relatorio.SetDataSet(data);
    build();
}

// Differs from the dataset constructor just in where the pipeline gets its rows; the layout is the
// same.
TInconsistenciaReport::TInconsistenciaReport(IRowSource* rows) {
    Q_Relatorio.SetRowSource(rows);
    build();
}

namespace {

// Creates an element of type T in the band and sets the position and font that labels, fields,
// memos and system variables share. T needs Left, Top, Width, Height and Font members.
template <class T>
T& text(TBand& band, const char* name, double left, double top, double width, double height, double size,
        bool bold = false, bool italic = false) {
    T& t = band.Add<T>(name);
    t.Left = left, t.Top = top, t.Width = width, t.Height = height;
    t.Font.Size = size;
    t.Font.Bold = bold;
    t.Font.Italic = italic;
    return t;
}

// Returns the label by reference, so a caller can chain a setting such as Alignment or keep its
// address for later.
TppLabel& label(TBand& band, const char* name, const char* caption, double left, double top, double width,
                double height, double size, bool bold = false, bool italic = false) {
    TppLabel& l = text<TppLabel>(band, name, left, top, width, height, size, bold, italic);
    l.Caption = caption;
    return l;
}

TppLine& rule(TBand& band, const char* name, double top, double width) {
    TppLine& l = band.Add<TppLine>(name);
    l.Top = top, l.Width = width, l.Height = 1;
    return l;
}

// Columns of the heading row and the detail: left, width.
struct Col {
    double Left, Width;
};
// The columns leave gaps of 2 or 3 units, and the last one ends at 114 + 83.3 = 197.3, exactly the
// printable width worked out in build(). Widening one column means moving those to its right.
constexpr Col kEmpresa{0, 14}, kData{17, 18}, kChave{37, 24}, kEspecie{64, 20}, kDocumento{86, 26},
    kDescricao{114, 83.3};

} // namespace

void TInconsistenciaReport::build() {
    TReport& r = Relatorio;
    r.Name = "Relatorio";
    r.DocumentName = "Relação Inconsistências Contabilização";
    r.PaperWidth = 210, r.PaperHeight = 297;
    r.MarginTop = r.MarginLeft = r.MarginRight = 6.35;
    r.MarginBottom = 19.05;
    // The report keeps the address of this object's own member, and BeforePrint captures this, so
    // both rely on the object staying in place until printing ends.
    r.DataPipeline = &Q_Relatorio;
    r.DeviceType = "Screen";
    // The captions are copied late because Empresa and Periodo still hold "-" while the
    // constructor builds the layout.
    r.BeforePrint = [this](rtl::TObject*) {
        pplbEmpresa->Caption = Empresa;
        pplbPeriodo->Caption = Periodo;
    };
    // 210 - 6.35 - 6.35 = 197.3, the space between the side margins.
    const double width = r.PaperWidth - r.MarginLeft - r.MarginRight;

    TBand& h = r.HeaderBand();
    h.Name = "ppHeaderBand1";
    h.Height = 27;
    TppLabel& title =
        label(h, "ppLabel1", "Relação Inconsistências Contabilização", width / 2, 0, width / 2, 7, 14, true);
    // The title box covers the right half of the page, so right alignment puts the end of the text
    // at the right margin.
    title.Alignment = TAlignment::Right;
    rule(h, "ppLine1", 8, width);
    label(h, "ppLabel2", "Empresa:", 0, 10, 16, 4.5, 9, false, true);
    pplbEmpresa = &label(h, "pplbEmpresa", "-", 17, 10, 110, 4.5, 9, false, true);
    label(h, "ppLabel3", "Período:", 0, 15, 16, 4.5, 9, false, true);
    pplbPeriodo = &label(h, "pplbPeriodo", "-", 17, 15, 110, 4.5, 9, false, true);
    rule(h, "ppLine2", 21, width);
    label(h, "ppLabel4", "Empresa", kEmpresa.Left, 22, kEmpresa.Width, 3.8, 8).Alignment = TAlignment::Right;
    label(h, "ppLabel5", "Data", kData.Left, 22, kData.Width, 3.8, 8);
    label(h, "ppLabel6", "Chave", kChave.Left, 22, kChave.Width, 3.8, 8).Alignment = TAlignment::Right;
    label(h, "ppLabel7", "Espécie", kEspecie.Left, 22, kEspecie.Width, 3.8, 8);
    label(h, "ppLabel8", "Documento", kDocumento.Left, 22, kDocumento.Width, 3.8, 8);
    label(h, "ppLabel9", "Descrição", kDescricao.Left, 22, kDescricao.Width, 3.8, 8);
    rule(h, "ppLine3", 26, width);

    TBand& d = r.DetailBand();
    d.Name = "ppDetailBand1";
    d.Height = 4.2;
    // Works with the memo's Stretch: a long error text wraps onto more lines and the band grows
    // with it instead of staying at 4.2.
    d.PrintHeight = TPrintHeight::Dynamic;
    // Takes the same Col constants as the heading labels, which keeps each value under its title.
    auto field = [&](const char* name, const char* fieldName, Col c, TAlignment a) {
        TppDBText& t = text<TppDBText>(d, name, c.Left, 0.3, c.Width, 3.6, 8);
        t.DataField = fieldName;
        t.Alignment = a;
    };
    field("ppDBText1", "CODIGO_EMPRESA", kEmpresa, TAlignment::Right);
    field("ppDBText2", "DATA", kData, TAlignment::Left);
    field("ppDBText3", "CHAVE", kChave, TAlignment::Right);
    field("ppDBText4", "ESPECIE", kEspecie, TAlignment::Left);
    field("ppDBText5", "DOCUMENTO", kDocumento, TAlignment::Left);
    TppDBMemo& memo = text<TppDBMemo>(d, "ppDBMemo1", kDescricao.Left, 0.3, kDescricao.Width, 3.6, 8);
    memo.DataField = "DESCRICAO_ERRO";
    memo.Stretch = true;

    TBand& f = r.FooterBand();
    f.Name = "ppFooterBand1";
    f.Height = 7;
    rule(f, "ppLine4", 1, width);
    label(f, "ppLabel10", "Torva - Sistemas Corporativos - RB", 0, 2, 80, 4, 8);
    label(f, "ppLabel11", "Emissão:", 110, 2, 14, 4, 8);
    TppSystemVariable& emissao = text<TppSystemVariable>(f, "ppSystemVariable1", 125, 2, 22, 4, 8);
    emissao.VarType = TVarType::PrintDate;
    label(f, "ppLabel12", "Pag.:", 165, 2, 9, 4, 8);
    TppSystemVariable& pag = text<TppSystemVariable>(f, "ppSystemVariable2", 175, 2, 22.3, 4, 8);
    pag.VarType = TVarType::PageNo;
}

void PrintInconsistencyReport(db::TDataSet& data, const std::string& empresa, const std::string& periodo) {
    TInconsistenciaReport rep(&data);
    rep.Empresa = empresa;
    rep.Periodo = periodo;
    // Replaces the "Screen" device that build() sets, so this must come after construction and
    // before Print.
    rep.Relatorio.DeviceType = "Printer";
    rep.Relatorio.ShowPrintDialog = true;
    rep.Relatorio.Print();
}

} // namespace forms
