/*
 * Turns a layout of named controls in pixels into page items in millimetres. The Add methods give
 * each control to its band, which owns it, and index the named ones, so that Label, Memo and Image
 * can find them for filling. Prepare then walks the bands from top to bottom, and each band has
 * its controls draw themselves onto the current page at the band's offset. The order of controls
 * inside a band is the drawing order. Layout and filling must be finished before Prepare, because
 * the page model holds only what the controls contained at that moment.
 */
#include "billing/BoletoRelatorio.h"

#include "platform/report/TextFit.h"

#include <algorithm>

namespace billing {

namespace {

// At 96 dpi, 96 px become 25.4 mm; the default band width of 718 px gives about 189.97 mm, just
// inside the 190 mm between the side margins.
double mm(double px) {
    return px * kMMPorPixel;
}

report::TFontSpec Fonte(const TSlipFont& f) {
    report::TFontSpec s;
    s.Name = f.Name;
    s.Size = f.Size;
    s.Bold = f.Bold;
    return s;
}

report::TAlignment Alinhamento(TSlipAlign a) {
    switch (a) {
    case TSlipAlign::Center:
        return report::TAlignment::Center;
    case TSlipAlign::Right:
        return report::TAlignment::Right;
    default:
        return report::TAlignment::Left;
    }
}

} // namespace

// Does nothing while the control belongs to no band, since only TSlipBand::Add sets the parent.
void TSlipControl::BringToFront() {
    if (parent_) parent_->MoveToFront(this);
}

void TSlipControl::SendToBack() {
    if (parent_) parent_->MoveToBack(this);
}

void TSlipLabel::Emit(report::TPage& page, double x0, double y0) const {
    if (Caption.empty()) return;
    page.AddText({x0 + mm(Left), y0 + mm(Top), mm(Width), mm(Height)}, Caption, Fonte(Font), Alinhamento(Alignment));
}

// An empty line adds no item but still takes its height, because each position comes from the
// line's index. With a 10 point font a line is 16 px, so a memo 50 px high prints three lines (48
// px) and stops at the fourth (64 px). The half pixel of tolerance keeps a last line that fits
// exactly from being lost to rounding.
void TSlipMemo::Emit(report::TPage& page, double x0, double y0) const {
    const double linha = LineHeightPixels(Font);
    for (int i = 0; i < Lines.Count(); ++i) {
        const double top = i * linha;
        if (top + linha > Height + 0.5) break;
        if (Lines[i].empty()) continue;
        page.AddText({x0 + mm(Left), y0 + mm(Top + top), mm(Width), mm(linha)}, Lines[i], Fonte(Font));
    }
}

void TSlipShape::Emit(report::TPage& page, double x0, double y0) const {
    const double x = x0 + mm(Left), y = y0 + mm(Top);
    switch (Kind) {
    case TSlipShapeKind::HorzLine: {
        // The stroke is centred on its coordinates, so it is moved by half its thickness to fill
        // the control's box instead of straddling the edge.
        const double pen = mm(Height);
        page.AddLine(x, y + pen / 2, x + mm(Width), y + pen / 2, pen);
        break;
    }
    case TSlipShapeKind::VertLine: {
        const double pen = mm(Width);
        page.AddLine(x + pen / 2, y, x + pen / 2, y + mm(Height), pen);
        break;
    }
    case TSlipShapeKind::DottedLine: {
        const double pen = mm(std::max(1, Height / 2));
        // Dashes of 3 px with gaps of 3 px; the last is cut at the control's width, so a width of
        // 8 gives 0-3 and 6-8.
        for (int px = 0; px < Width; px += 6)
            page.AddLine(x + mm(px), y + pen / 2, x + mm(std::min(px + 3, Width)), y + pen / 2, pen);
        break;
    }
    }
}

void TSlipImage::Emit(report::TPage& page, double x0, double y0) const {
    const double x = x0 + mm(Left), y = y0 + mm(Top), w = mm(Width), h = mm(Height);
    // A logo takes precedence over a bitmap when the picture has both.
    if (!Picture.Logo.empty()) {
        page.AddRect({x, y, w, h}, true, Picture.LogoColor, 0);
        report::TFontSpec f;
        f.Size = 12;
        f.Bold = true;
        f.Color = report::clWhite;
        // Height of one 12 point line in millimetres with 1.2 spacing, 5.08, used to centre the
        // name vertically on the plate.
        const double alturaTexto = 12 * 25.4 / 72 * 1.2;
        page.AddText({x, y + (h - alturaTexto) / 2, w, alturaTexto}, Picture.Logo, f, report::TAlignment::Center);
        return;
    }
    if (!Picture.Bitmap) return;
    const TMonoBitmap& bmp = *Picture.Bitmap;
    // A bitmap without pixels prints its text, if it has one; returning here also keeps the scale
    // factors below from dividing by zero.
    if (bmp.Width() == 0 || bmp.Height() == 0) {
        if (!bmp.Texto.empty()) {
            report::TFontSpec f;
            f.Size = 10;
            page.AddText({x, y, w, h}, bmp.Texto, f);
        }
        return;
    }
    // Runs of black pixels per row; rows with the same runs as the row above make one taller bar.
    const double sx = w / bmp.Width(), sy = h / bmp.Height();
    using Runs = std::vector<std::pair<int, int>>;
    // Each run is a start column and a length: the pixels 1,1,0,1 give (0,2) and (3,1).
    auto runsOf = [&bmp](int row) {
        Runs runs;
        for (int c = 0; c < bmp.Width();) {
            if (!bmp.Pixel(c, row)) {
                ++c;
                continue;
            }
            int start = c;
            while (c < bmp.Width() && bmp.Pixel(c, row))
                ++c;
            runs.emplace_back(start, c - start);
        }
        return runs;
    };
    Runs atual = runsOf(0);
    int inicio = 0;
    // Draws the current runs as bars from row inicio up to, but not including, row fim. A bar code
    // whose rows are all equal is therefore drawn once, with full-height bars.
    auto flush = [&](int fim) {
        for (auto [c, n] : atual)
            page.AddRect({x + c * sx, y + inicio * sy, n * sx, (fim - inicio) * sy}, true, report::clBlack, 0);
    };
    for (int row = 1; row < bmp.Height(); ++row) {
        Runs r = runsOf(row);
        if (r == atual) continue;
        flush(row);
        atual = std::move(r);
        inicio = row;
    }
    // The last group of rows has no differing row after it to trigger its drawing.
    flush(bmp.Height());
}

// The last control is drawn on top, so moving to the end brings it to the front. Only the owning
// pointer moves: the control keeps its address, and references and the name index stay valid. A
// control of another band is ignored. Iterators over Controls() do not survive the call.
void TSlipBand::MoveToFront(const TSlipControl* c) {
    auto it = std::find_if(controls_.begin(), controls_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == controls_.end()) return;
    auto p = std::move(*it);
    controls_.erase(it);
    controls_.push_back(std::move(p));
}

void TSlipBand::MoveToBack(const TSlipControl* c) {
    auto it = std::find_if(controls_.begin(), controls_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == controls_.end()) return;
    auto p = std::move(*it);
    controls_.erase(it);
    controls_.insert(controls_.begin(), std::move(p));
}

void TSlipBand::Emit(report::TPage& page, double x0, double y0) const {
    const size_t first = page.Items.size();
    std::vector<char> label; // per item: a label's text, which the fitting may shrink
    for (const auto& c : controls_) {
        // A control of zero height counts as 1 px, so one at Top 0 is still drawn.
        if (!c->Visible || c->Top >= Height || c->Top + std::max(c->Height, 1) <= 0) continue;
        c->Emit(page, x0, y0);
        // A control may add no item, one or several; resize gives its flag to just the new ones
        // and leaves earlier flags alone.
        label.resize(page.Items.size() - first, dynamic_cast<const TSlipLabel*>(c.get()) != nullptr);
    }
    // fields side by side never run together, as on every report
    std::vector<report::TFitEntry> entries;
    // Pointers to the items are taken only after every control has drawn, so no later addition can
    // leave them dangling. Starting at first keeps the bands already on the page out of the
    // fitting.
    for (size_t i = first; i < page.Items.size(); ++i)
        entries.push_back({&page.Items[i], 0, label[i - first] != 0});
    std::vector<report::TFitMetrics> metrics;
    if (!report::TextsStandApart(entries, metrics)) report::FitTexts(entries, x0, metrics);
}

TSlipReport::TSlipReport() = default;
TSlipReport::~TSlipReport() = default;

// Bands are held by pointer, so the returned reference stays valid when more bands are added.
TSlipBand& TSlipReport::AddBand(const std::string& name, TSlipBandType type, int height) {
    bands_.push_back(std::make_unique<TSlipBand>(name, type, height));
    return *bands_.back();
}

TSlipBand& TSlipReport::Band(const std::string& name) const {
    for (const auto& b : bands_)
        if (b->Name == name) return *b;
    throw rtl::Exception("O boleto não tem a faixa " + name);
}

// Unnamed controls are left out of the index. The key is a copy of the name, so changing Name
// afterwards does not change how the control is found.
void TSlipReport::registrar(TSlipControl& c) {
    if (c.Name.empty()) return;
    if (!names_.emplace(c.Name, &c).second) throw rtl::Exception("Controle repetido no boleto: " + c.Name);
}

TSlipControl& TSlipReport::Control(const std::string& name) const {
    auto it = names_.find(name);
    if (it == names_.end()) throw rtl::Exception("O boleto não tem o controle " + name);
    return *it->second;
}

namespace {
// Raises when the name exists but belongs to another kind of control, such as a memo requested
// through Label.
template <class T> T& Como(TSlipControl& c) {
    auto* p = dynamic_cast<T*>(&c);
    if (!p) throw rtl::Exception("O controle " + c.Name + " do boleto é de outro tipo");
    return *p;
}
} // namespace

TSlipLabel& TSlipReport::Label(const std::string& name) const {
    return Como<TSlipLabel>(Control(name));
}
TSlipMemo& TSlipReport::Memo(const std::string& name) const {
    return Como<TSlipMemo>(Control(name));
}
TSlipImage& TSlipReport::Image(const std::string& name) const {
    return Como<TSlipImage>(Control(name));
}

TSlipLabel& TSlipReport::AddLabel(TSlipBand& band, const std::string& name, int x, int y, int w, int h,
                                  std::string caption, double size, bool bold, TSlipAlign align) {
    auto c = std::make_unique<TSlipLabel>();
    c->Name = name;
    c->Left = x, c->Top = y, c->Width = w, c->Height = h;
    c->Caption = std::move(caption);
    c->Font.Size = size;
    c->Font.Bold = bold;
    c->Alignment = align;
    auto& ref = band.Add(std::move(c));
    // Must follow the setting of Name, which is the key of the index.
    registrar(ref);
    return ref;
}

TSlipMemo& TSlipReport::AddMemo(TSlipBand& band, const std::string& name, int x, int y, int w, int h, double size) {
    auto c = std::make_unique<TSlipMemo>();
    c->Name = name;
    c->Left = x, c->Top = y, c->Width = w, c->Height = h;
    c->Font.Size = size;
    auto& ref = band.Add(std::move(c));
    registrar(ref);
    return ref;
}

TSlipImage& TSlipReport::AddImage(TSlipBand& band, const std::string& name, int x, int y, int w, int h) {
    auto c = std::make_unique<TSlipImage>();
    c->Name = name;
    c->Left = x, c->Top = y, c->Width = w, c->Height = h;
    auto& ref = band.Add(std::move(c));
    registrar(ref);
    return ref;
}

// Shapes get no name and are not registered; they are reached through the returned reference or
// the band's Controls().
TSlipShape& TSlipReport::AddShape(TSlipBand& band, TSlipShapeKind kind, int x, int y, int w, int h) {
    auto c = std::make_unique<TSlipShape>();
    c->Kind = kind;
    c->Left = x, c->Top = y, c->Width = w, c->Height = h;
    return band.Add(std::move(c));
}

// Can be called repeatedly: each call starts a new model, replaces the placements and runs the
// BeforePrint handlers again. A report with no band to print still yields one blank page.
report::TPageModel TSlipReport::Prepare() {
    report::TPageModel model;
    placements_.clear();
    auto novaPagina = [&] {
        model.Pages.emplace_back();
        model.Pages.back().Width = PageWidth;
        model.Pages.back().Height = PageHeight;
    };
    novaPagina();
    double y = TopMargin;
    const double fundo = PageHeight - BottomMargin;
    bool vazia = true;
    for (const auto& b : bands_) {
        if (!b->Enabled) continue;
        bool imprimir = true;
        // The handler runs before the height is read, so it may resize the band as well as fill or
        // skip it. It must not add bands, which would invalidate this loop.
        if (b->BeforePrint) b->BeforePrint(*b, imprimir);
        if (!imprimir) continue;
        const double h = mm(b->Height);
        // With the default margins and bands of 500 px (132.29 mm), the second ends at 269.58 mm
        // and the third would pass 297, so it opens page 2 at 5 mm. The vazia flag keeps an
        // oversized first band from leaving a blank page before it; a later oversized band goes
        // onto a fresh page and runs past its end, as bands are not split.
        if (!vazia && y + h > fundo + 1e-6) {
            novaPagina();
            y = TopMargin;
        }
        b->Emit(model.Pages.back(), LeftMargin, y);
        placements_.push_back({b->Name, model.PageCount(), y, h});
        y += h;
        vazia = false;
    }
    return model;
}

} // namespace billing
