// A band's components become page items: each kind of component has its own function.
#include "platform/report/LayoutEngineImpl.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace report {

using layout::kEps;

// A static band keeps its design height even when its memos grow past it or its components are
// hidden. Any other height depends on `els`, so measure before the element list is given back.
double TLayoutEngine::blockHeight(const TBand& band, const std::vector<TElement>& els) const {
    if (band.PrintHeight == TPrintHeight::Static) return band.Height;
    return dynamicHeight(band.Height, band.Components(), els);
}

// A dynamic container keeps the space under its lowest component and follows that component's bottom.
double TLayoutEngine::dynamicHeight(double designHeight, const std::vector<std::unique_ptr<TppComponent>>& comps,
                                    const std::vector<TElement>& els) {
    // Hidden components count here as well, since this is the bottom as designed. In a band 20
    // high whose lowest component ends at 15, the margin is 5; if that component stretches to end
    // at 32, the result is 37.
    double designBottom = 0;
    for (auto& c : comps)
        designBottom = std::max(designBottom, c->Top + c->Height);
    // A component that hangs over the designed bottom would make the margin negative; it counts as
    // none.
    double margin = std::max(0.0, designHeight - designBottom);
    double bottom = 0;
    // Hidden elements take no room here, so a container with nothing shown shrinks to its margin
    // alone.
    for (const TElement& e : els)
        if (e.Shown) bottom = std::max(bottom, e.NewTop + e.Height);
    return bottom + margin;
}

// The band's list becomes the block's, each element's items moved down to its place.
TLayoutEngine::TBlock TLayoutEngine::toBlock(const TBand& band, std::vector<TElement>&& els,
                                             std::vector<TPageItem>&& items) {
    TBlock b;
    // Measured first, because the height comes from the elements and they go back to the pool
    // below.
    b.Height = blockHeight(band, els);
    for (const TElement& e : els) {
        if (!e.Shown) continue;
        // Begin and End are indexes into this very list. When a band was first laid out on the
        // page, placeBand subtracts the page's base from them before coming here.
        for (size_t k = e.Begin; k < e.End; ++k)
            items[k].Rect.Top += e.NewTop;
        // An element counts its variables' items from its own Begin; the block counts them from
        // the start of its list, which is what put expects.
        for (const TVarRef& v : e.Vars)
            b.Vars.push_back({e.Begin + v.Item, v.Var});
    }
    giveElements(std::move(els));
    if (items.empty()) // an empty block holds no list: it may be dropped
        give(std::move(items));
    else
        b.Items = std::move(items);
    return b;
}

// Points items_ at the caller's list for the time of the layout, so that the build functions
// append there. The destructor puts the old target back, also when a component throws. The list
// may already hold items, as the page does, so the elements' Begin and End count from the list's
// start, not from the band's first item.
std::vector<TLayoutEngine::TElement> TLayoutEngine::layoutBand(TBand& band, std::vector<TPageItem>& items,
                                                               double x) {
    std::vector<TPageItem>* const outer = items_;
    items_ = &items;
    struct Restore {
        std::vector<TPageItem>*& to;
        std::vector<TPageItem>* was;
        ~Restore() { to = was; }
    } restore{items_, outer};
    return layoutElements(band, band.Components(), x);
}

// Lays out a list of components (a band's or a region's) and moves each below the stretching ones above it.
// The caller gives the list back (giveElements) once it has taken the items.
std::vector<TLayoutEngine::TElement>
TLayoutEngine::layoutElements(TBand& band, const std::vector<std::unique_ptr<TppComponent>>& comps, double x) {
    std::vector<TElement> els = takeElements();
    els.reserve(comps.size());
    TListInfo& list = infosOf(comps);
    // top to bottom, components at the same height in their order: their items go into the list in the order
    // they print
    std::vector<size_t>& order = list.Order;
    order.resize(comps.size());
    for (size_t i = 0; i < comps.size(); ++i) {
        const double top = comps[i]->Top;
        size_t j = i;
        // Insertion sort over indexes; the strict comparison leaves equal tops in their given
        // order. Tops 10, 5, 10 give the order 1, 0, 2.
        for (; j > 0 && top < comps[order[j - 1]]->Top; --j)
            order[j] = order[j - 1];
        order[j] = i;
    }
    bool stretches = false;
    for (const size_t ci : order) {
        const std::unique_ptr<TppComponent>& c = comps[ci];
        // A hidden component that cannot stretch is left out and its space stays blank. A hidden
        // stretchable one still gets an element, with height 0, so that what lies below it closes
        // up.
        if (!c->Visible && !c->Stretchable()) continue;
        TElement& e = els.emplace_back();
        e.Comp = c.get();
        e.DesignTop = c->Top;
        e.DesignBottom = c->Top + c->Height;
        e.Stretch = c->Stretchable();
        stretches = stretches || e.Stretch;
        e.Shown = c->Visible;
        e.Height = 0;
        // Build functions only append, so an element's items are the unbroken run from Begin to
        // End; a region's run includes the items of its components.
        e.Begin = items_->size();
        if (e.Shown) build(band, *c, list.Infos[ci], x, e);
        e.End = items_->size();
    }
    for (size_t i = 0; i < els.size(); ++i) {
        TElement& e = els[i];
        bool moved = false;
        double delta = 0;
        // Only elements before this one in top order are looked at, and their NewTop is already
        // final, so a shift passes down a chain of stretching components. A memo designed from 5
        // to 15 that becomes 22 high ends at 27 and gives 12: a label at 20 goes to 32.
        for (size_t j = 0; stretches && j < i; ++j) { // most bands stretch nothing
            const TElement& s = els[j];
            if (!s.Stretch || s.DesignBottom > e.DesignTop + kEps) continue;
            double d = (s.NewTop + s.Height) - s.DesignBottom;
            // The largest shift wins. The first one is taken as it is, even when negative, since a
            // maximum with the initial 0 would stop components from moving up under a memo that
            // shrank or is hidden.
            delta = moved ? std::max(delta, d) : d;
            moved = true;
        }
        e.NewTop = e.DesignTop + delta;
    }
    // Has to follow the loop above: the texts are compared at their new tops.
    fitTexts(els, x, &comps);
    return els;
}

void TLayoutEngine::fitTexts(std::vector<TElement>& els, double x0, const void* site) {
    fitEntries_.clear();
    for (TElement& e : els) {
        if (!e.Shown) continue;
        for (size_t k = e.Begin; k < e.End; ++k)
            fitEntries_.push_back({&(*items_)[k], e.NewTop, static_cast<int>(k - e.Begin) == e.FitItem});
    }
    fitWork_.Site = site;
    if (!TextsStandApart(fitEntries_, fitMetrics_, fitWork_)) FitTexts(fitEntries_, x0, fitMetrics_, fitWork_);
}

// The first cast that succeeds decides, so a class derived from a listed type takes that type's
// kind, and a test for such a class would have to stand before its base. infosOf keeps the result,
// which spares these casts on later layouts of the same list.
TLayoutEngine::TKind TLayoutEngine::kindOf(const TppComponent& c) {
    if (dynamic_cast<const TppLabel*>(&c)) return TKind::Label;
    if (dynamic_cast<const TppDBText*>(&c)) return TKind::DBText;
    if (dynamic_cast<const TppDBCalc*>(&c)) return TKind::DBCalc;
    if (dynamic_cast<const TppSystemVariable*>(&c)) return TKind::SystemVariable;
    if (dynamic_cast<const TppMemo*>(&c)) return TKind::Memo;
    if (dynamic_cast<const TppDBMemo*>(&c)) return TKind::DBMemo;
    if (dynamic_cast<const TppImage*>(&c)) return TKind::Image;
    if (dynamic_cast<const TppShape*>(&c)) return TKind::Shape;
    if (dynamic_cast<const TppLine*>(&c)) return TKind::Line;
    if (dynamic_cast<const TppRegion*>(&c)) return TKind::Region;
    if (dynamic_cast<const TppSubReport*>(&c)) return TKind::SubReport;
    return TKind::Other;
}

// Keeps what is known of each component between layouts, under the address of its list. An entry
// is made anew when another component stands in its place or when runBody has raised fieldsRun_;
// the new entry's empty field reference makes the field be looked up again.
TLayoutEngine::TListInfo& TLayoutEngine::infosOf(const std::vector<std::unique_ptr<TppComponent>>& comps) {
    TListInfo& list = infos_[&comps];
    std::vector<TComponentInfo>& infos = list.Infos;
    infos.resize(comps.size());
    for (size_t i = 0; i < comps.size(); ++i)
        if (infos[i].Comp != comps[i].get() || infos[i].Run != fieldsRun_)
            infos[i] = {comps[i].get(), kindOf(*comps[i]), fieldsRun_, {}};
    return list;
}

// Hands out a used list for its capacity; it is empty because giveElements cleared it. Nested
// regions hold several lists at once, hence a pool and not a single spare.
std::vector<TLayoutEngine::TElement> TLayoutEngine::takeElements() {
    if (elementPool_.empty()) return {};
    std::vector<TElement> v = std::move(elementPool_.back());
    elementPool_.pop_back();
    return v;
}

void TLayoutEngine::giveElements(std::vector<TElement>&& v) {
    // A list without capacity has nothing to reuse, and the limit of 64 keeps the pool from
    // growing without end.
    if (v.capacity() == 0 || elementPool_.size() >= 64) return;
    v.clear();
    elementPool_.push_back(std::move(v));
}

// A component's own pipeline goes before its report's; null when there is neither. collectFields
// chooses in the same way, and the two must agree, or a band printed after the source moved on
// would ask a pipeline for a field it was not told to capture.
TDBPipeline* TLayoutEngine::pipelineOf(const TppComponent& c, TDBPipeline* own) const {
    if (own) return own;
    return c.Band() ? c.Band()->Report().DataPipeline : nullptr;
}

// Made in place at the end of the band's list. Texts are passed along by reference and moved once, into the
// item: a short text moved is copied.
void TLayoutEngine::addTextItem(const TTextComponent& t, double x, double top, double width, double height,
                                std::string&& text) {
    TPageItem& it = newItem();
    it.Kind = TItemKind::Text;
    it.Rect = {x, top, width, height};
    it.Text = std::move(text);
    it.Font = t.Font;
    it.Alignment = t.Alignment;
}

// Called before the text is added, so that the rectangle comes first in the list and prints
// beneath it. It has the design width even where AutoSize widens the text.
void TLayoutEngine::addBackground(const TTextComponent& t, double x, double height) {
    if (t.Transparent) return;
    TPageItem& bg = newItem();
    bg.Kind = TItemKind::Rect;
    bg.Rect = {x, 0, t.Width, height};
    bg.Filled = true;
    bg.FillColor = t.Color;
    bg.PenWidth = 0;
}

// `fit`: the text is checked against its box (page numbers are not: their count comes later).
void TLayoutEngine::addSingleText(const TTextComponent& t, double x, std::string&& text, TElement& e, bool fit) {
    e.Height = t.Height;
    addBackground(t, x, t.Height);
    double width = t.Width;
    // The box grows to the measured text but never below the design width. It then holds the text,
    // so no fit check is needed. Centred and right-aligned texts keep their box.
    if (t.AutoSize && t.Alignment == TAlignment::Left) {
        width = std::max(width, TextWidthMM(t.Font, text));
        fit = false;
    }
    if (t.WordWrap) {
        double lh = LineHeightMM(t.Font);
        std::vector<std::string> lines = WrapText(t.Font, text, t.Width);
        // The first line shows even in a box lower than one line; further ones only while they fit
        // whole. With a height of 10 and lines of 4, the second ends at 8 and shows, the third
        // would end at 12 and is dropped.
        for (size_t i = 0; i < lines.size() && (i == 0 || (i + 1) * lh <= t.Height + kEps); ++i)
            addTextItem(t, x, i * lh, t.Width, lh, std::move(lines[i]));
        return;
    }
    if (text.empty()) return;
    addTextItem(t, x, 0, width, t.Height, std::move(text));
    // Counted from the element's Begin, as fitTexts compares it: 1 when a background precedes the
    // text, 0 otherwise.
    if (fit && width > 0) e.FitItem = static_cast<int>(items_->size() - 1 - e.Begin);
}

void TLayoutEngine::addMemoText(const TTextComponent& t, double x, const std::string& text, bool stretch, TElement& e) {
    double lh = LineHeightMM(t.Font);
    std::vector<std::string> lines = WrapText(t.Font, text, t.Width);
    size_t shown = lines.size();
    // A stretching memo takes the height of all its lines, which layoutElements then uses to move
    // the components below. A fixed one keeps its design height and shows the whole lines that
    // fit, at least one: 10 / 4 = 2.5 gives 2.
    if (stretch) {
        e.Height = lines.size() * lh;
    } else {
        e.Height = t.Height;
        shown = std::min(shown, static_cast<size_t>(std::max(1.0, (t.Height + kEps) / lh)));
    }
    addBackground(t, x, e.Height);
    // A blank line makes no item but still takes its place, since the top comes from the line's
    // index.
    for (size_t i = 0; i < shown; ++i)
        if (!lines[i].empty()) addTextItem(t, x, i * lh, t.Width, lh, std::move(lines[i]));
}

void TLayoutEngine::build(TBand& band, const TppComponent& c, TComponentInfo& info, double x0, TElement& e) {
    const double x = x0 + c.Left;
    // The default for kinds that set no height themselves: images, shapes, lines and sub-reports.
    // The static casts below rely on info.Kind having been found for this same component, which
    // infosOf ensures by comparing pointers.
    e.Height = c.Height;
    switch (info.Kind) {
    case TKind::Label:
        return buildLabel(static_cast<const TppLabel&>(c), x, e);
    case TKind::DBText:
        return buildDBText(static_cast<const TppDBText&>(c), info.Field, x, e);
    case TKind::DBCalc:
        return buildDBCalc(static_cast<const TppDBCalc&>(c), x, e);
    case TKind::SystemVariable:
        return buildSystemVariable(static_cast<const TppSystemVariable&>(c), x, e);
    case TKind::Memo:
        return buildMemo(static_cast<const TppMemo&>(c), x, e);
    case TKind::DBMemo:
        return buildDBMemo(static_cast<const TppDBMemo&>(c), info.Field, x, e);
    case TKind::Image:
        return buildImage(static_cast<const TppImage&>(c), x, e);
    case TKind::Shape:
        return buildShape(static_cast<const TppShape&>(c), x, e);
    case TKind::Line:
        return buildLine(static_cast<const TppLine&>(c), x, e);
    case TKind::Region:
        return buildRegion(band, static_cast<const TppRegion&>(c), x, e);
    case TKind::SubReport:
        // A sub-report makes no items here. placeBand finds it through Sub, splits the band at its
        // top and runs the child report between the two parts.
        e.Sub = const_cast<TppSubReport*>(static_cast<const TppSubReport*>(&c));
        return;
    case TKind::Other:
        return;
    }
}

void TLayoutEngine::buildLabel(const TppLabel& l, double x, TElement& e) {
    addSingleText(l, x, std::string(l.Caption), e);
}

void TLayoutEngine::buildDBText(const TppDBText& d, TFieldRef& field, double x, TElement& e) {
    TDBPipeline* p = pipelineOf(d, d.DataPipeline);
    // Without a pipeline or field the text is empty, but the background is still drawn and the
    // height kept.
    if (!p || d.DataField.empty()) return addSingleText(d, x, std::string(), e);
    const int i = fieldIndex(field, *p, d.DataField);
    addSingleText(d, x, d.DisplayFormat.empty() ? p->TextAt(i) : FormatValue(p->ValueAt(i), d.DisplayFormat), e);
}

void TLayoutEngine::buildDBCalc(const TppDBCalc& calc, double x, TElement& e) {
    // Prints the sum as it stands at this moment. runBody accumulates a row before placing its
    // detail band, so a sum there includes the row, and it closes a group before opening the next,
    // which resets the group's sums. A count ignores DisplayFormat.
    addSingleText(calc, x,
                  calc.DBCalcType == TCalcType::Count
                      ? rtl::IntToStr(static_cast<int64_t>(calc.Value()))
                      : (calc.DisplayFormat.empty() ? rtl::FloatToStr(calc.Value())
                                                    : rtl::FormatFloat(calc.DisplayFormat, calc.Value())),
                  e);
}

void TLayoutEngine::buildSystemVariable(const TppSystemVariable& sv, double x, TElement& e) {
    std::string text;
    switch (sv.VarType) {
    case TVarType::PrintDateTime:
        text = rtl::FormatDateTime(sv.DisplayFormat.empty() ? "dd/mm/yyyy hh:nn" : sv.DisplayFormat, printTime_);
        break;
    case TVarType::PrintDate:
        text = rtl::FormatDateTime(sv.DisplayFormat.empty() ? "dd/mm/yyyy" : sv.DisplayFormat, printTime_);
        break;
    case TVarType::PrintTime:
        text = rtl::FormatDateTime(sv.DisplayFormat.empty() ? "hh:nn:ss" : sv.DisplayFormat, printTime_);
        break;
    default:
        // Must not be empty: addSingleText makes no item for an empty text, and setPageVarText
        // would have nothing to fill.
        text = "#"; // set when the item lands on its page
    }
    const bool pageVar = layout::isPageVar(sv);
    addSingleText(sv, x, std::move(text), e, !pageVar);
    // The text is the last item added. If the element begins at 7 and the list now holds 9 items,
    // background and text, the index is 1; settle and toBlock add the element's begin again.
    if (pageVar && items_->size() > e.Begin) e.Vars.push_back({items_->size() - 1 - e.Begin, &sv});
}

void TLayoutEngine::buildMemo(const TppMemo& m, double x, TElement& e) {
    addMemoText(m, x, m.Text, m.Stretch, e);
}

void TLayoutEngine::buildDBMemo(const TppDBMemo& dm, TFieldRef& field, double x, TElement& e) {
    TDBPipeline* p = pipelineOf(dm, dm.DataPipeline);
    addMemoText(dm, x, p ? p->TextAt(fieldIndex(field, *p, dm.DataField)) : std::string(), dm.Stretch, e);
}

void TLayoutEngine::buildImage(const TppImage& img, double x, TElement&) {
    // An empty picture prints nothing yet keeps its design height, so nothing below it moves.
    if (img.Empty()) return;
    // Stretch goes before Center, and MaintainAspectRatio matters only together with Stretch.
    TImageMode mode = img.Stretch ? (img.MaintainAspectRatio ? TImageMode::StretchKeep : TImageMode::Stretch)
                                  : (img.Center ? TImageMode::Center : TImageMode::TopLeft);
    TPageItem& it = newItem();
    it.Kind = TItemKind::Image;
    it.Rect = {x, 0, img.Width, img.Height};
    it.Picture = img.Picture();
    it.ImageMode = mode;
}

void TLayoutEngine::buildShape(const TppShape& s, double x, TElement&) {
    TPageItem& it = newItem();
    it.Kind = TItemKind::Rect;
    it.Rect = {x, 0, s.Width, s.Height};
    it.Filled = !s.BrushClear;
    it.FillColor = s.BrushColor;
    it.PenWidth = s.PenWidth;
    it.PenColor = s.PenColor;
}

void TLayoutEngine::buildLine(const TppLine& ln, double x, TElement&) {
    TPageItem& it = newItem();
    it.Kind = TItemKind::Line;
    // The weight is in points, 72 to the inch: a weight of 1 is about 0.35 mm.
    it.PenWidth = ln.Weight * MMPerInch / 72.0;
    it.PenColor = ln.PenColor;
    // A line is a rectangle without height or without width, lying on the chosen edge of the
    // component's box.
    switch (ln.Position) {
    case TLinePosition::Top:
        it.Rect = {x, 0, ln.Width, 0};
        break;
    case TLinePosition::Bottom:
        it.Rect = {x, ln.Height, ln.Width, 0};
        break;
    case TLinePosition::Left:
        it.Rect = {x, 0, 0, ln.Height};
        break;
    case TLinePosition::Right:
        it.Rect = {x + ln.Width, 0, 0, ln.Height};
        break;
    }
}

// The region's border comes first, then the items of its components, moved down to their places.
void TLayoutEngine::buildRegion(TBand& band, const TppRegion& r, double x, TElement& e) {
    // An index and not a reference, because the components' items are added to the same list and
    // may move it in memory. The border's rectangle waits until the height is known.
    const size_t border = items_->size();
    if (r.Border) {
        TPageItem& it = newItem();
        it.Kind = TItemKind::Rect;
        it.PenWidth = 0.2;
    }
    // The components' Left and Top count from the region's corner, hence the region's own x. They
    // go into the same list as the region, so their Begin can be compared with e.Begin below.
    std::vector<TElement> kids = layoutElements(band, r.Components(), x);
    e.Height = r.Stretch ? dynamicHeight(r.Height, r.Components(), kids) : r.Height;
    if (r.Border) (*items_)[border].Rect = {x, 0, r.Width, e.Height};
    for (const TElement& k : kids) {
        if (!k.Shown) continue;
        // Moves the items to their place within the region only; the region's own NewTop is added
        // later with the rest of its run. A label at 4 in a region that lands at 30 ends up at 34
        // in the band.
        for (size_t i = k.Begin; i < k.End; ++i)
            (*items_)[i].Rect.Top += k.NewTop;
        for (const TVarRef& v : k.Vars)
            e.Vars.push_back({k.Begin - e.Begin + v.Item, v.Var});
    }
    giveElements(std::move(kids));
}

} // namespace report
