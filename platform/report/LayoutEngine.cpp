#include "platform/report/LayoutEngine.h"
#include "platform/rtl/Unload.h"

#include "platform/report/LayoutEngineImpl.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace report {

using layout::kEps;

namespace {

// The text of a page variable on page `pageNo`; the page count, when the variable shows it, follows the text.
void setPageVarText(TPageItem& it, const TppSystemVariable& v, int pageNo) {
    it.PageCountFollows = v.VarType == TVarType::PageCount || v.VarType == TVarType::PageNoDesc;
    switch (v.VarType) {
    case TVarType::PageNo:
        it.Text = std::to_string(pageNo);
        break;
    case TVarType::PageNoDesc:
        it.Text = "Página " + std::to_string(pageNo) + " de ";
        break;
    default:
        it.Text.clear();
    }
}

void collectCalcs(const std::vector<std::unique_ptr<TppComponent>>& list, std::vector<TppDBCalc*>& out) {
    for (auto& c : list) {
        if (auto* calc = dynamic_cast<TppDBCalc*>(c.get()))
            out.push_back(calc);
        else if (auto* region = dynamic_cast<TppRegion*>(c.get()))
            collectCalcs(region->Components(), out);
    }
}

std::vector<TppDBCalc*> calcsOf(TCustomReport& r) {
    std::vector<TppDBCalc*> out;
    for (TBand* b : {&r.TitleBand(), &r.HeaderBand(), &r.DetailBand(), &r.SummaryBand(), &r.FooterBand()})
        collectCalcs(b->Components(), out);
    for (auto& g : r.Groups()) {
        collectCalcs(g->Header().Components(), out);
        collectCalcs(g->Footer().Components(), out);
    }
    return out;
}

} // namespace

bool layout::isPageVar(const TppSystemVariable& v) {
    return v.VarType == TVarType::PageNo || v.VarType == TVarType::PageCount || v.VarType == TVarType::PageNoDesc;
}

int TLayoutEngine::Run() {
    pageW_ = rep_.PageWidth();
    pageH_ = rep_.PageHeight();
    printTime_ = rep_.PrintDateTime ? *rep_.PrintDateTime : rtl::Now();
    bodyBottom_ = pageH_ - rep_.MarginBottom - (rep_.FooterBand().Visible ? rep_.FooterBand().Height : 0);
    if (rep_.BeforePrint) rep_.BeforePrint(&rep_);
    prepareCaptures();
    struct Restore {
        std::map<TDBPipeline*, std::vector<std::string>>& names;
        ~Restore() {
            for (auto& [pipe, unused] : names)
                pipe->CaptureAll();
        }
    } restore{captureNames_};
    startPage();
    runBody(rep_, rep_.MarginLeft);
    finishPage();
    sink_.Finish(pageNo_);
    return pageNo_;
}

// Rows keep only the values a band may print once the source has moved on (group headers repeated on a new
// page, footers, summary, page furniture) and texts only of the break fields (compared on every row). The
// detail line and the sums read their fields while the source still stands on the row. A value becomes text
// when a band prints it: a group heading's fields once per group, not on every row.
void TLayoutEngine::collectFields(TCustomReport& r, const std::vector<std::unique_ptr<TppComponent>>& list, bool keep) {
    for (auto& c : list) {
        auto add = [&](TDBPipeline* own, const std::string& field) {
            TDBPipeline* p = own ? own : r.DataPipeline;
            if (keep && p && !field.empty()) captureNames_[p].push_back(field);
        };
        if (auto* t = dynamic_cast<TppDBText*>(c.get()))
            add(t->DataPipeline, t->DataField);
        else if (auto* m = dynamic_cast<TppDBMemo*>(c.get()))
            add(m->DataPipeline, m->DataField);
        else if (auto* g = dynamic_cast<TppRegion*>(c.get()))
            collectFields(r, g->Components(), keep);
        else if (auto* sub = dynamic_cast<TppSubReport*>(c.get()))
            collectReport(sub->Report());
    }
}

void TLayoutEngine::collectReport(TCustomReport& r) {
    for (TBand* b : {&r.TitleBand(), &r.HeaderBand(), &r.DetailBand(), &r.SummaryBand(), &r.FooterBand()})
        collectFields(r, b->Components(), b != &r.DetailBand());
    for (auto& g : r.Groups()) {
        collectFields(r, g->Header().Components(), true);
        collectFields(r, g->Footer().Components(), true);
        if (r.DataPipeline && !g->BreakName.empty()) {
            captureNames_[r.DataPipeline].push_back(g->BreakName);
            textNames_[r.DataPipeline].push_back(g->BreakName);
        }
    }
    if (r.DataPipeline) captureNames_[r.DataPipeline]; // a pipeline with nothing to print still gets an empty capture
}

void TLayoutEngine::prepareCaptures() {
    collectReport(rep_);
    for (auto& entry : captureNames_)
        prepareCapture(entry.first);
}

void TLayoutEngine::prepareCapture(TDBPipeline* pipe) {
    auto names = captureNames_.find(pipe);
    if (names == captureNames_.end()) return;
    pipe->InvalidateFields();
    auto indexesOf = [pipe](const std::vector<std::string>& list) {
        std::vector<int> indexes;
        for (const std::string& name : list) {
            int i = pipe->FieldIndex(name);
            if (i >= 0 && std::find(indexes.begin(), indexes.end(), i) == indexes.end()) indexes.push_back(i);
        }
        return indexes;
    };
    pipe->SetCapture(indexesOf(names->second), indexesOf(textNames_[pipe]));
}

void TLayoutEngine::startPage() {
    ++pageNo_;
    page_.Items.clear(); // keeps its capacity: the next page holds about as many items
    page_.Width = pageW_;
    page_.Height = pageH_;
    y_ = rep_.MarginTop;
    pageHasBody_ = false;
    clearTail();
    pageDetails_ = 0;
    TBand& header = rep_.HeaderBand();
    if (header.BeforePrint) header.BeforePrint(&header);
    if (header.Visible) { // laid out where it goes, at the top of the empty page
        std::vector<TElement> els = layoutBand(header, page_.Items, rep_.MarginLeft);
        const double h = blockHeight(header, els);
        settle(std::move(els), y_);
        y_ += h;
    }
}

// The page is complete: the device gets it and the engine forgets it.
void TLayoutEngine::finishPage() {
    TBand& footer = rep_.FooterBand();
    if (footer.BeforePrint) footer.BeforePrint(&footer);
    if (footer.Visible) { // laid out at the end of the page, then moved down to its bottom
        std::vector<TElement> els = layoutBand(footer, page_.Items, rep_.MarginLeft);
        const double top = pageH_ - rep_.MarginBottom - blockHeight(footer, els);
        settle(std::move(els), top);
    }
    sink_.TakePage(page_); // startPage clears it
    if (rep_.OnProgress) rep_.OnProgress(TProgress{rows_, pageNo_});
}

// Group headers do not reprint at the top of a continued page: a group that spills over shows its header once,
// where the group starts, and the page header alone heads the next page. A group asks for the repeat with
// ReprintOnSubsequentPage; then the headers of the open groups print again, outermost first, followed by the
// column headings of a sub-report that continues. A header still held for the band it is kept with prints
// from there, not here. `groups`: the groups whose headers head the new page, the open ones unless a moved line
// takes the headers of its closed groups along.
void TLayoutEngine::newPage(const std::vector<TGroup*>& groups) {
    finishPage();
    startPage();
    if (!reprinting_) {
        reprinting_ = true;
        for (TGroup* g : groups)
            if (g->ReprintOnSubsequentPage &&
                std::find(heldBands_.begin(), heldBands_.end(), &g->Header()) == heldBands_.end())
                placeBand(g->Header(), rep_.MarginLeft);
        for (const THeading& h : headings_)
            if (std::find(heldBands_.begin(), heldBands_.end(), h.Band) == heldBands_.end()) placeBand(*h.Band, h.X);
        reprinting_ = false;
    }
}

// Moves a block onto the current page at `top`.
void TLayoutEngine::put(TBlock&& b, double top) {
    const size_t base = page_.Items.size();
    page_.Items.insert(page_.Items.end(), std::make_move_iterator(b.Items.begin()),
                       std::make_move_iterator(b.Items.end()));
    for (size_t k = base; k < page_.Items.size(); ++k)
        page_.Items[k].Rect.Top += top;
    for (const TVarRef& v : b.Vars)
        setPageVarText(page_.Items[base + v.Item], *v.Var, pageNo_);
    give(std::move(b.Items));
}

void TLayoutEngine::clearTail() {
    tail_.clear();
    tailHeadings_.clear();
}

// `heading`: the block is that band's, placed with the band kept with it (which follows at once).
void TLayoutEngine::putBody(TBlock&& b, TBandKind kind, const TBand* heading) {
    const double h = b.Height;
    const size_t begin = page_.Items.size();
    const bool vars = !b.Vars.empty();
    put(std::move(b), y_);
    placedBody(begin, h, vars, kind, heading);
}

// A body block of height `h` is on the page at y_, its items from `begin` on; `vars`: it shows the page number.
void TLayoutEngine::placedBody(size_t begin, double h, bool vars, TBandKind kind, const TBand* heading) {
    const TPlaced placed{begin, y_, h, vars};
    y_ += h;
    pageHasBody_ = true;
    const bool onlyHeadings = tail_.size() == tailHeadings_.size();
    if (heading) {
        if (!onlyHeadings) clearTail();
        tail_.push_back(placed);
        tailHeadings_.push_back(heading);
    } else if (kind == TBandKind::Detail) {
        if (!onlyHeadings) clearTail();
        tail_.push_back(placed);
        ++pageDetails_;
        tailGroups_.assign(openGroups_.begin(), openGroups_.end());
    } else if (kind == TBandKind::GroupFooter && !onlyHeadings) {
        tail_.push_back(placed);
    } else {
        clearTail();
    }
}

// A group footer that does not fit takes the last detail line (and the footers between) to the next page: a
// page never starts with totals alone under its repeated headings. Headings placed with that line go along, and
// the new page repeats the headings of every group the line belongs to, those its footers closed as well: no
// heading ends a page and no line prints without its headings. The page keeps at least one line.
bool TLayoutEngine::moveTailToNextPage() {
    if (tail_.size() == tailHeadings_.size() || pageDetails_ < 2) return false;
    for (const TPlaced& t : tail_)
        if (t.Vars) return false;
    const TPlaced first = tail_.front();
    double height = 0;
    for (const TPlaced& t : tail_)
        height += t.Height;
    std::vector<TPageItem> moved = take(page_.Items.size() - first.Begin);
    moved.assign(std::make_move_iterator(page_.Items.begin() + static_cast<std::ptrdiff_t>(first.Begin)),
                 std::make_move_iterator(page_.Items.end()));
    page_.Items.resize(first.Begin);
    y_ = first.Top;
    const std::vector<TGroup*> groups = tailGroups_;
    heldBands_ = tailHeadings_; // they come with the line, not again above it
    newPage(groups);
    heldBands_.clear();
    TBlock b;
    b.Height = height;
    b.Items = std::move(moved);
    for (TPageItem& it : b.Items)
        it.Rect.Top -= first.Top;
    putBody(std::move(b), TBandKind::Detail);
    return true;
}

// Places a body block, starting a new page first when it does not fit (a block never splits). Group headers
// held for it go with it.
void TLayoutEngine::place(TBlock&& b, TBandKind kind) {
    if (b.Empty()) return;
    if (!held_.empty() && !reprinting_) {
        std::vector<TBlock> held = std::move(held_);
        held_.clear();
        double total = b.Height;
        for (const TBlock& h : held)
            total += h.Height;
        if (pageHasBody_ && y_ + total > bodyBottom_ + kEps) newPage();
        std::vector<const TBand*> bands = std::move(heldBands_);
        heldBands_.clear();
        for (size_t i = 0; i < held.size(); ++i)
            putBody(std::move(held[i]), TBandKind::GroupHeader, bands[i]);
    }
    if (pageHasBody_ && y_ + b.Height > bodyBottom_ + kEps) {
        if (b.Items.empty()) { // blank space does not start a page of its own
            y_ = bodyBottom_;
            return;
        }
        if (kind != TBandKind::GroupFooter || !moveTailToNextPage()) newPage();
    }
    putBody(std::move(b), kind);
}

// Headers held at the end of a body (nothing followed them) print as they are.
void TLayoutEngine::releaseHeld() {
    if (held_.empty()) return;
    std::vector<TBlock> held = std::move(held_);
    held_.clear();
    heldBands_.clear();
    for (TBlock& h : held)
        place(std::move(h));
}

// `hold`: the band is kept with the band placed after it.
void TLayoutEngine::placeBand(TBand& band, double x, bool hold) {
    if (band.BeforePrint) band.BeforePrint(&band);
    if (!band.Visible) return;
    // A band of no height with nothing on it (the header or footer of a group that only sums) places nothing.
    if (band.Components().empty() && band.Height <= kEps) return;
    std::vector<TPageItem> items;
    std::vector<TElement> els;
    if ((!hold || reprinting_) && (held_.empty() || reprinting_)) {
        // Most bands go where the page ends: laid out there, their items move no more. One that goes elsewhere
        // (to the next page, split around a sub-report) leaves the page again as a list of its own.
        const size_t base = page_.Items.size();
        els = layoutBand(band, page_.Items, x);
        if (placeOnPage(band, els, base)) return;
        items = take(page_.Items.size() - base);
        items.assign(std::make_move_iterator(page_.Items.begin() + static_cast<std::ptrdiff_t>(base)),
                     std::make_move_iterator(page_.Items.end()));
        page_.Items.erase(page_.Items.begin() + static_cast<std::ptrdiff_t>(base), page_.Items.end());
        for (TElement& e : els) {
            e.Begin -= base;
            e.End -= base;
        }
    } else {
        items = take(kBandList);
        els = layoutBand(band, items, x);
    }
    auto subIt = std::find_if(els.begin(), els.end(), [](const TElement& e) { return e.Sub && e.Shown; });
    if (subIt == els.end()) {
        TBlock b = toBlock(band, std::move(els), std::move(items));
        if (hold && !reprinting_) {
            if (b.Empty()) return;
            held_.push_back(std::move(b));
            heldBands_.push_back(&band);
        } else {
            place(std::move(b), band.Kind());
        }
        return;
    }
    // The band splits around its sub-report: what lies above it, the child report's bands, what lies below.
    const double cut = subIt->NewTop;
    const double below = subIt->NewTop + (subIt->DesignBottom - subIt->DesignTop);
    TppSubReport* sub = subIt->Sub;
    const double subX = x + subIt->Comp->Left;
    const double bandHeight = blockHeight(band, els);
    TBlock above, under;
    for (TElement& e : els) {
        if (!e.Shown || e.Sub) continue;
        const bool up = e.NewTop < cut - kEps;
        appendElement(up ? above : under, items, e, up ? e.NewTop : e.NewTop - below);
    }
    giveElements(std::move(els));
    give(std::move(items));
    above.Height = cut;
    under.Height = std::max(0.0, bandHeight - below);
    for (const TPageItem& it : under.Items)
        under.Height = std::max(under.Height, it.Rect.Bottom());
    place(std::move(above));
    runBody(sub->Report(), subX);
    place(std::move(under));
}

// The band laid out at the end of the page (its items from `base` on) stays there when it is a body block that
// fits at y_ with nothing held before it; then it is placed as place() would place it. False: nothing changed.
bool TLayoutEngine::placeOnPage(const TBand& band, std::vector<TElement>& els, size_t base) {
    for (const TElement& e : els)
        if (e.Sub && e.Shown) return false;
    const double h = blockHeight(band, els);
    if (page_.Items.size() == base && h <= kEps) { // an empty block is not placed
        giveElements(std::move(els));
        return true;
    }
    if (pageHasBody_ && y_ + h > bodyBottom_ + kEps) return false;
    const bool vars = settle(std::move(els), y_);
    placedBody(base, h, vars, band.Kind(), nullptr);
    return true;
}

// The items of a band laid out at the end of the page go to `top`: each element's items down to their place in
// the band, then the band's to its place on the page; page variables get their text. True when there are any.
bool TLayoutEngine::settle(std::vector<TElement>&& els, double top) {
    bool vars = false;
    for (const TElement& e : els) {
        if (!e.Shown) continue;
        for (size_t k = e.Begin; k < e.End; ++k) {
            double& t = page_.Items[k].Rect.Top;
            t += e.NewTop; // as the block's list, then
            t += top;      // as the page's
        }
        for (const TVarRef& v : e.Vars) {
            setPageVarText(page_.Items[e.Begin + v.Item], *v.Var, pageNo_);
            vars = true;
        }
    }
    giveElements(std::move(els));
    return vars;
}

std::vector<TLayoutEngine::TCalcRef>& TLayoutEngine::calcs(TCustomReport& r) {
    auto it = calcs_.find(&r);
    if (it == calcs_.end()) {
        std::vector<TCalcRef> refs;
        for (TppDBCalc* c : calcsOf(r))
            refs.push_back({c, {}});
        it = calcs_.emplace(&r, std::move(refs)).first;
    }
    return it->second;
}

void TLayoutEngine::accumulate(TCustomReport& r, TDBPipeline* pipe) {
    // Sums of every group and of the report add the same few fields: each is read once per row.
    std::vector<TRowNumber>& read = rowNumbers_;
    read.clear();
    for (TCalcRef& ref : calcs(r)) {
        TppDBCalc* c = ref.Calc;
        TDBPipeline* p = c->DataPipeline ? c->DataPipeline : r.DataPipeline;
        if (p != pipe) continue;
        if (c->DBCalcType == TCalcType::Count) {
            c->value_ += 1;
            continue;
        }
        const int index = fieldIndex(ref.Field, *p, c->DataField);
        auto it = std::find_if(read.begin(), read.end(), [index](const TRowNumber& n) { return n.Index == index; });
        if (it == read.end()) {
            TRowNumber n{index, false, 0};
            const rtl::Variant v = p->ValueAt(index);
            if (v.type() == rtl::Variant::Type::String)
                n.Valid = rtl::TryStrToFloat(v.AsString(), n.Value);
            else if (!v.IsNull()) {
                n.Value = v.AsFloat();
                n.Valid = true;
            }
            it = read.insert(read.end(), n);
        }
        if (it->Valid) c->value_ += it->Value;
    }
}

void TLayoutEngine::resetCalcs(TCustomReport& r, const TGroup* group) {
    for (TCalcRef& ref : calcs(r))
        if (ref.Calc->ResetGroup == group) ref.Calc->value_ = 0;
}

const std::string& TLayoutEngine::breakText(const TRecord& rec, int index) {
    static const std::string& none = rtl::KeptToUnload<std::string>();
    return index >= 0 && index < static_cast<int>(rec.Texts.size()) ? rec.Texts[index] : none;
}

void TLayoutEngine::runBody(TCustomReport& r, double x) {
    const bool child = &r != &rep_;
    if (child && r.BeforePrint) r.BeforePrint(&r);
    resetCalcs(r, nullptr);
    for (auto& g : r.Groups())
        resetCalcs(r, g.get());
    TDBPipeline* pipe = r.DataPipeline;
    if (pipe) {
        // a sub-report's data may be opened only now, by its BeforePrint: its fields are known from here on
        if (child)
            prepareCapture(pipe);
        else
            pipe->InvalidateFields();
        ++fieldsRun_; // fields are looked up again
    }
    placeBand(r.TitleBand(), x);
    if (child) {
        placeBand(r.HeaderBand(), x, true);
        headings_.push_back({&r.HeaderBand(), x});
    }
    IRowSource* src = pipe ? pipe->RowSource() : nullptr;
    if (!src) {
        placeBand(r.DetailBand(), x);
        releaseHeld();
        if (child) headings_.pop_back();
        placeBand(r.SummaryBand(), x);
        return;
    }
    const auto& groups = r.Groups();
    size_t n = groups.size();
    std::vector<int> breakIndex(n);
    for (size_t g = 0; g < n; ++g)
        breakIndex[g] = pipe->FieldIndex(groups[g]->BreakName);

    TRecord prev, cur;
    bool havePrev = false;
    src->First();
    while (!src->Eof()) {
        pipe->Snapshot(cur);
        if (!child) ++rows_;
        size_t level = 0;
        if (havePrev) {
            level = n;
            for (size_t g = 0; g < n; ++g)
                if (breakText(cur, breakIndex[g]) != breakText(prev, breakIndex[g])) {
                    level = g;
                    break;
                }
            pipe->SetCurrent(&prev);
            for (size_t g = n; g-- > level;)
                closeGroup(r, *groups[g], x);
        }
        pipe->SetCurrent(&cur, true);
        for (size_t g = level; g < n; ++g)
            openGroup(r, *groups[g], x);
        accumulate(r, pipe);
        placeBand(r.DetailBand(), x);
        std::swap(prev, cur);
        havePrev = true;
        src->Next();
    }
    releaseHeld();
    if (havePrev) {
        pipe->SetCurrent(&prev);
        for (size_t g = n; g-- > 0;)
            closeGroup(r, *groups[g], x);
    }
    if (child) headings_.pop_back();
    placeBand(r.SummaryBand(), x);
    pipe->SetCurrent(nullptr);
}

void TLayoutEngine::openGroup(TCustomReport& r, TGroup& g, double x) {
    resetCalcs(r, &g);
    placeBand(g.Header(), x, true);
    if (&r == &rep_) openGroups_.push_back(&g);
}

void TLayoutEngine::closeGroup(TCustomReport& r, TGroup& g, double x) {
    placeBand(g.Footer(), x);
    if (&r == &rep_) std::erase(openGroups_, &g);
}

int LayOut(TReport& report, IPageSink& sink) {
    return TLayoutEngine(report, sink).Run();
}

} // namespace report
