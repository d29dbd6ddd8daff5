#include "platform/report/LayoutEngine.h"

#include "platform/report/Report.h"
#include "platform/report/TextFit.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace report {

namespace {

constexpr double kEps = 1e-6;

struct TVarRef {
    size_t Item;
    const TppSystemVariable* Var;
};

struct TElement {
    const TppComponent* Comp = nullptr;
    double DesignTop = 0, DesignBottom = 0;
    double Height = 0; // actual
    double NewTop = 0;
    bool Stretch = false;
    bool Shown = true;
    int FitItem = -1; // the single-line text that must fit its box
    std::vector<TPageItem> Items; // Top relative to the element's top
    std::vector<TVarRef> Vars;
    TppSubReport* Sub = nullptr;
};

struct TBlock {
    double Height = 0;
    std::vector<TPageItem> Items; // Top relative to the block's top
    std::vector<TVarRef> Vars;
    bool Empty() const { return Height <= kEps && Items.empty(); }
};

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

bool isPageVar(const TppSystemVariable& v) {
    return v.VarType == TVarType::PageNo || v.VarType == TVarType::PageCount || v.VarType == TVarType::PageNoDesc;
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

class TLayoutEngine {
public:
    TLayoutEngine(TReport& r, IPageSink& sink) : rep_(r), sink_(sink) {}

    int Run() {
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

private:
    struct THeading {
        TBand* Band;
        double X;
    };

    TReport& rep_;
    IPageSink& sink_;
    TPage page_;
    int pageNo_ = 0;
    long rows_ = 0;
    double pageW_ = 0, pageH_ = 0, bodyBottom_ = 0, y_ = 0;
    bool pageHasBody_ = false;
    // Body blocks at the end of the page since its last detail line: that line and the group footers after it.
    struct TPlaced {
        size_t Begin; // first item in page_.Items
        double Top, Height;
        bool Vars; // shows the page number
    };
    std::vector<TPlaced> tail_;
    int pageDetails_ = 0; // detail lines on the page
    bool reprinting_ = false;
    rtl::TDateTime printTime_ = 0;
    std::vector<TGroup*> openGroups_;   // groups of the main report whose header printed and footer not yet
    std::vector<THeading> headings_;    // column headings of the sub-reports running
    std::vector<TBlock> held_;          // group headers waiting for the band they are kept with
    std::vector<const TBand*> heldBands_;
    // The field a component prints or sums, looked up once per run of its report's body (again when an event
    // names another field).
    struct TFieldRef {
        std::string Name;
        int Index = -1;
        unsigned Run = 0; // fieldsRun_ when it was looked up
    };
    unsigned fieldsRun_ = 1;
    struct TCalcRef {
        TppDBCalc* Calc;
        TFieldRef Field;
    };
    std::map<TCustomReport*, std::vector<TCalcRef>> calcs_;
    std::map<TDBPipeline*, std::vector<std::string>> captureNames_, textNames_;
    std::vector<std::vector<TPageItem>> pool_, longPool_;

    // Rows keep only the values a band may print once the source has moved on (group headers repeated on a new
    // page, footers, summary, page furniture) and texts only of the break fields (compared on every row). The
    // detail line and the sums read their fields while the source still stands on the row. A value becomes text
    // when a band prints it: a group heading's fields once per group, not on every row.
    void collectFields(TCustomReport& r, const std::vector<std::unique_ptr<TppComponent>>& list, bool keep) {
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

    void collectReport(TCustomReport& r) {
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
        if (r.DataPipeline)
            captureNames_[r.DataPipeline]; // a pipeline with nothing to print still gets an empty capture
    }

    void prepareCaptures() {
        collectReport(rep_);
        for (auto& [pipe, names] : captureNames_) {
            pipe->InvalidateFields();
            auto indexesOf = [pipe](const std::vector<std::string>& list) {
                std::vector<int> indexes;
                for (const std::string& name : list) {
                    int i = pipe->FieldIndex(name);
                    if (i >= 0 && std::find(indexes.begin(), indexes.end(), i) == indexes.end()) indexes.push_back(i);
                }
                return indexes;
            };
            pipe->SetCapture(indexesOf(names), indexesOf(textNames_[pipe]));
        }
    }

    // --- pages

    void startPage() {
        ++pageNo_;
        page_.Items.clear(); // keeps its capacity: the next page holds about as many items
        page_.Width = pageW_;
        page_.Height = pageH_;
        y_ = rep_.MarginTop;
        pageHasBody_ = false;
        tail_.clear();
        pageDetails_ = 0;
        TBand& header = rep_.HeaderBand();
        if (header.BeforePrint) header.BeforePrint(&header);
        if (header.Visible) {
            TBlock b = toBlock(header, layoutElements(header, header.Components(), rep_.MarginLeft));
            const double h = b.Height;
            put(std::move(b), y_);
            y_ += h;
        }
    }

    // The page is complete: the device gets it and the engine forgets it.
    void finishPage() {
        TBand& footer = rep_.FooterBand();
        if (footer.BeforePrint) footer.BeforePrint(&footer);
        if (footer.Visible) {
            TBlock b = toBlock(footer, layoutElements(footer, footer.Components(), rep_.MarginLeft));
            const double top = pageH_ - rep_.MarginBottom - b.Height;
            put(std::move(b), top);
        }
        sink_.TakePage(page_); // startPage clears it
        if (rep_.OnProgress) rep_.OnProgress(TProgress{rows_, pageNo_});
    }

    // Group headers do not reprint at the top of a continued page: a group that spills over shows its header once,
    // where the group starts, and the page header alone heads the next page. A group asks for the repeat with
    // ReprintOnSubsequentPage; then the headers of the open groups print again, outermost first, followed by the
    // column headings of a sub-report that continues. A header still held for the band it is kept with prints
    // from there, not here.
    void newPage() {
        finishPage();
        startPage();
        if (!reprinting_) {
            reprinting_ = true;
            for (TGroup* g : openGroups_)
                if (g->ReprintOnSubsequentPage &&
                    std::find(heldBands_.begin(), heldBands_.end(), &g->Header()) == heldBands_.end())
                    placeBand(g->Header(), rep_.MarginLeft);
            for (const THeading& h : headings_)
                if (std::find(heldBands_.begin(), heldBands_.end(), h.Band) == heldBands_.end())
                    placeBand(*h.Band, h.X);
            reprinting_ = false;
        }
    }

    // Moves a block onto the current page at `top`.
    void put(TBlock&& b, double top) {
        const size_t base = page_.Items.size();
        for (TPageItem& it : b.Items) {
            TPageItem& dst = page_.Items.emplace_back(std::move(it));
            dst.Rect.Top += top;
        }
        for (const TVarRef& v : b.Vars)
            setPageVarText(page_.Items[base + v.Item], *v.Var, pageNo_);
        give(std::move(b.Items));
    }

    // Item lists of elements and blocks are reused: a band printed for every row then allocates nothing. The
    // short lists of single components are kept apart from the long ones of whole bands, so that a band gets back
    // a list that already holds it.
    static constexpr size_t kShortList = 4;
    std::vector<TPageItem> take(size_t want = 1) {
        std::vector<std::vector<TPageItem>>* from = want <= kShortList ? &pool_ : &longPool_;
        if (from->empty()) from = from == &pool_ ? &longPool_ : &pool_;
        if (from->empty()) return {};
        // one of the latest lists that holds `want` (the bands of a report differ in size)
        const size_t last = from->size() - 1;
        for (size_t k = last; k > 0 && last - k < 16 && from->back().capacity() < want;)
            if ((*from)[--k].capacity() >= want) std::swap((*from)[k], from->back());
        std::vector<TPageItem> v = std::move(from->back());
        from->pop_back();
        return v;
    }
    void give(std::vector<TPageItem>&& v) {
        std::vector<std::vector<TPageItem>>& to = v.capacity() <= kShortList ? pool_ : longPool_;
        if (v.capacity() == 0 || to.size() >= 256) return;
        v.clear();
        to.push_back(std::move(v));
    }

    void putBody(TBlock&& b, TBandKind kind = TBandKind::Title) {
        const double h = b.Height;
        const TPlaced placed{page_.Items.size(), y_, h, !b.Vars.empty()};
        put(std::move(b), y_);
        y_ += h;
        pageHasBody_ = true;
        if (kind == TBandKind::Detail) {
            tail_.assign(1, placed);
            ++pageDetails_;
        } else if (kind == TBandKind::GroupFooter && !tail_.empty()) {
            tail_.push_back(placed);
        } else {
            tail_.clear();
        }
    }

    // A group footer that does not fit takes the last detail line (and the footers between) to the next page: a
    // page never starts with totals alone under its repeated headings. The page keeps at least one line.
    bool moveTailToNextPage() {
        if (tail_.empty() || pageDetails_ < 2) return false;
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
        newPage();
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
    void place(TBlock&& b, TBandKind kind = TBandKind::Title) {
        if (b.Empty()) return;
        if (!held_.empty() && !reprinting_) {
            std::vector<TBlock> held = std::move(held_);
            held_.clear();
            double total = b.Height;
            for (const TBlock& h : held)
                total += h.Height;
            if (pageHasBody_ && y_ + total > bodyBottom_ + kEps) newPage();
            heldBands_.clear();
            for (TBlock& h : held)
                putBody(std::move(h));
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
    void releaseHeld() {
        if (held_.empty()) return;
        std::vector<TBlock> held = std::move(held_);
        held_.clear();
        heldBands_.clear();
        for (TBlock& h : held)
            place(std::move(h));
    }

    // --- bands

    // `hold`: the band is kept with the band placed after it.
    void placeBand(TBand& band, double x, bool hold = false) {
        if (band.BeforePrint) band.BeforePrint(&band);
        if (!band.Visible) return;
        std::vector<TElement> els = layoutElements(band, band.Components(), x);
        auto subIt = std::find_if(els.begin(), els.end(), [](const TElement& e) { return e.Sub && e.Shown; });
        if (subIt == els.end()) {
            TBlock b = toBlock(band, std::move(els));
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
            appendElement(up ? above : under, std::move(e), up ? e.NewTop : e.NewTop - below);
            give(std::move(e.Items));
        }
        giveElements(std::move(els));
        above.Height = cut;
        under.Height = std::max(0.0, bandHeight - below);
        for (const TPageItem& it : under.Items)
            under.Height = std::max(under.Height, it.Rect.Bottom());
        place(std::move(above));
        runBody(sub->Report(), subX);
        place(std::move(under));
    }

    // Moves the items of an element into a block or a region's element, `offset` lower.
    template <class TDest>
    static void appendElement(TDest& dst, TElement&& e, double offset) {
        const size_t base = dst.Items.size();
        for (TPageItem& it : e.Items) {
            TPageItem& d = dst.Items.emplace_back(std::move(it));
            d.Rect.Top += offset;
        }
        for (const TVarRef& v : e.Vars)
            dst.Vars.push_back({base + v.Item, v.Var});
    }

    double blockHeight(const TBand& band, const std::vector<TElement>& els) const {
        if (band.PrintHeight == TPrintHeight::Static) return band.Height;
        return dynamicHeight(band.Height, band.Components(), els);
    }

    // A dynamic container keeps the space under its lowest component and follows that component's bottom.
    static double dynamicHeight(double designHeight, const std::vector<std::unique_ptr<TppComponent>>& comps,
                                const std::vector<TElement>& els) {
        double designBottom = 0;
        for (auto& c : comps)
            designBottom = std::max(designBottom, c->Top + c->Height);
        double margin = std::max(0.0, designHeight - designBottom);
        double bottom = 0;
        for (const TElement& e : els)
            if (e.Shown) bottom = std::max(bottom, e.NewTop + e.Height);
        return bottom + margin;
    }

    TBlock toBlock(const TBand& band, std::vector<TElement>&& els) {
        TBlock b;
        b.Height = blockHeight(band, els);
        size_t n = 0;
        for (const TElement& e : els)
            if (e.Shown) n += e.Items.size();
        if (n > 0) { // an empty block holds no list: it may be dropped
            b.Items = take(n);
            b.Items.reserve(n);
        }
        for (TElement& e : els) {
            if (e.Shown) appendElement(b, std::move(e), e.NewTop);
            give(std::move(e.Items));
        }
        giveElements(std::move(els));
        return b;
    }

    // Lays out a list of components (a band's or a region's) and moves each below the stretching ones above it.
    // The caller gives the list back (giveElements) once it has taken the items.
    std::vector<TElement> layoutElements(TBand& band, const std::vector<std::unique_ptr<TppComponent>>& comps,
                                         double x) {
        std::vector<TElement> els = takeElements();
        els.reserve(comps.size());
        std::vector<TComponentInfo>& infos = infosOf(comps);
        for (size_t ci = 0; ci < comps.size(); ++ci) {
            const std::unique_ptr<TppComponent>& c = comps[ci];
            if (!c->Visible && !c->Stretchable()) continue;
            TElement& e = els.emplace_back();
            e.Comp = c.get();
            e.DesignTop = c->Top;
            e.DesignBottom = c->Top + c->Height;
            e.Stretch = c->Stretchable();
            e.Shown = c->Visible;
            e.Height = 0;
            if (e.Shown) {
                e.Items = take();
                build(band, *c, infos[ci], x, e);
            }
        }
        // top to bottom, components at the same height in their order; a band's few components are sorted in
        // place (a stable sort would take a buffer for every band of every row)
        for (auto it = els.begin(); it != els.end(); ++it) {
            auto at = std::upper_bound(els.begin(), it, it->DesignTop,
                                       [](double top, const TElement& e) { return top < e.DesignTop; });
            if (at != it) std::rotate(at, it, it + 1);
        }
        for (size_t i = 0; i < els.size(); ++i) {
            TElement& e = els[i];
            bool moved = false;
            double delta = 0;
            for (size_t j = 0; j < i; ++j) {
                const TElement& s = els[j];
                if (!s.Stretch || s.DesignBottom > e.DesignTop + kEps) continue;
                double d = (s.NewTop + s.Height) - s.DesignBottom;
                delta = moved ? std::max(delta, d) : d;
                moved = true;
            }
            e.NewTop = e.DesignTop + delta;
        }
        fitTexts(els, x);
        return els;
    }

    // --- texts that do not fit, texts too close

    std::vector<TFitEntry> fitEntries_;
    std::vector<TFitMetrics> fitMetrics_;

    void fitTexts(std::vector<TElement>& els, double x0) {
        fitEntries_.clear();
        for (TElement& e : els) {
            if (!e.Shown) continue;
            for (size_t k = 0; k < e.Items.size(); ++k)
                fitEntries_.push_back({&e.Items[k], e.NewTop, static_cast<int>(k) == e.FitItem});
        }
        if (!TextsStandApart(fitEntries_, fitMetrics_)) FitTexts(fitEntries_, x0, fitMetrics_);
    }

    int fieldIndex(TFieldRef& f, const TDBPipeline& p, const std::string& name) const {
        if (f.Run != fieldsRun_ || f.Name != name) f = {name, p.FieldIndex(name), fieldsRun_};
        return f.Index;
    }

    // What a component is, decided once rather than by a chain of casts for every row.
    enum class TKind : std::uint8_t {
        Label,
        DBText,
        DBCalc,
        SystemVariable,
        Memo,
        DBMemo,
        Image,
        Shape,
        Line,
        Region,
        SubReport,
        Other
    };
    static TKind kindOf(const TppComponent& c) {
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
    struct TComponentInfo {
        const TppComponent* Comp = nullptr;
        TKind Kind = TKind::Other;
        unsigned Run = 0; // fieldsRun_ when the kind was decided
        TFieldRef Field;
    };
    // By component list (a band's or a region's), in the list's order, decided again on every run of a body and
    // for a component an event put in the list.
    std::unordered_map<const void*, std::vector<TComponentInfo>> infos_;
    std::vector<TComponentInfo>& infosOf(const std::vector<std::unique_ptr<TppComponent>>& comps) {
        std::vector<TComponentInfo>& infos = infos_[&comps];
        infos.resize(comps.size());
        for (size_t i = 0; i < comps.size(); ++i)
            if (infos[i].Comp != comps[i].get() || infos[i].Run != fieldsRun_)
                infos[i] = {comps[i].get(), kindOf(*comps[i]), fieldsRun_, {}};
        return infos;
    }

    // Element lists are reused like item lists.
    std::vector<std::vector<TElement>> elementPool_;
    std::vector<TElement> takeElements() {
        if (elementPool_.empty()) return {};
        std::vector<TElement> v = std::move(elementPool_.back());
        elementPool_.pop_back();
        return v;
    }
    void giveElements(std::vector<TElement>&& v) {
        if (v.capacity() == 0 || elementPool_.size() >= 64) return;
        v.clear();
        elementPool_.push_back(std::move(v));
    }

    TDBPipeline* pipelineOf(const TppComponent& c, TDBPipeline* own) const {
        if (own) return own;
        return c.Band() ? c.Band()->Report().DataPipeline : nullptr;
    }

    // Made in place at the end of `items`.
    static void addTextItem(std::vector<TPageItem>& items, const TTextComponent& t, double x, double top, double width,
                            double height, std::string text) {
        TPageItem& it = items.emplace_back();
        it.Kind = TItemKind::Text;
        it.Rect = {x, top, width, height};
        it.Text = std::move(text);
        it.Font = t.Font;
        it.Alignment = t.Alignment;
    }

    void addBackground(const TTextComponent& t, double x, double height, TElement& e) {
        if (t.Transparent) return;
        TPageItem& bg = e.Items.emplace_back();
        bg.Kind = TItemKind::Rect;
        bg.Rect = {x, 0, t.Width, height};
        bg.Filled = true;
        bg.FillColor = t.Color;
        bg.PenWidth = 0;
    }

    // `fit`: the text is checked against its box (page numbers are not: their count comes later).
    void addSingleText(const TTextComponent& t, double x, std::string text, TElement& e, bool fit = true) {
        e.Height = t.Height;
        addBackground(t, x, t.Height, e);
        double width = t.Width;
        if (t.AutoSize && t.Alignment == TAlignment::Left) {
            width = std::max(width, TextWidthMM(t.Font, text));
            fit = false;
        }
        if (t.WordWrap) {
            double lh = LineHeightMM(t.Font);
            std::vector<std::string> lines = WrapText(t.Font, text, t.Width);
            for (size_t i = 0; i < lines.size() && (i == 0 || (i + 1) * lh <= t.Height + kEps); ++i)
                addTextItem(e.Items, t, x, i * lh, t.Width, lh, lines[i]);
            return;
        }
        if (text.empty()) return;
        addTextItem(e.Items, t, x, 0, width, t.Height, std::move(text));
        if (fit && width > 0) e.FitItem = static_cast<int>(e.Items.size()) - 1;
    }

    void addMemoText(const TTextComponent& t, double x, const std::string& text, bool stretch, TElement& e) {
        double lh = LineHeightMM(t.Font);
        std::vector<std::string> lines = WrapText(t.Font, text, t.Width);
        size_t shown = lines.size();
        if (stretch) {
            e.Height = lines.size() * lh;
        } else {
            e.Height = t.Height;
            shown = std::min(shown, static_cast<size_t>(std::max(1.0, (t.Height + kEps) / lh)));
        }
        addBackground(t, x, e.Height, e);
        for (size_t i = 0; i < shown; ++i)
            if (!lines[i].empty()) addTextItem(e.Items, t, x, i * lh, t.Width, lh, std::move(lines[i]));
    }

    void build(TBand& band, const TppComponent& c, TComponentInfo& info, double x0, TElement& e) {
        double x = x0 + c.Left;
        e.Height = c.Height;
        switch (info.Kind) {
        case TKind::Label: {
            auto* l = static_cast<const TppLabel*>(&c);
            addSingleText(*l, x, l->Caption, e);
            break;
        }
        case TKind::DBText: {
            auto* d = static_cast<const TppDBText*>(&c);
            TDBPipeline* p = pipelineOf(c, d->DataPipeline);
            std::string text;
            if (p && !d->DataField.empty()) {
                const int i = fieldIndex(info.Field, *p, d->DataField);
                text = d->DisplayFormat.empty() ? p->TextAt(i) : FormatValue(p->ValueAt(i), d->DisplayFormat);
            }
            addSingleText(*d, x, std::move(text), e);
            break;
        }
        case TKind::DBCalc: {
            auto* calc = static_cast<const TppDBCalc*>(&c);
            std::string text =
                calc->DBCalcType == TCalcType::Count
                    ? rtl::IntToStr(static_cast<int64_t>(calc->Value()))
                    : (calc->DisplayFormat.empty() ? rtl::FloatToStr(calc->Value())
                                                   : rtl::FormatFloat(calc->DisplayFormat, calc->Value()));
            addSingleText(*calc, x, std::move(text), e);
            break;
        }
        case TKind::SystemVariable: {
            auto* sv = static_cast<const TppSystemVariable*>(&c);
            std::string text;
            switch (sv->VarType) {
            case TVarType::PrintDateTime:
                text =
                    rtl::FormatDateTime(sv->DisplayFormat.empty() ? "dd/mm/yyyy hh:nn" : sv->DisplayFormat, printTime_);
                break;
            case TVarType::PrintDate:
                text = rtl::FormatDateTime(sv->DisplayFormat.empty() ? "dd/mm/yyyy" : sv->DisplayFormat, printTime_);
                break;
            case TVarType::PrintTime:
                text = rtl::FormatDateTime(sv->DisplayFormat.empty() ? "hh:nn:ss" : sv->DisplayFormat, printTime_);
                break;
            default:
                text = "#"; // set when the item lands on its page
            }
            const bool pageVar = isPageVar(*sv);
            addSingleText(*sv, x, text, e, !pageVar);
            if (pageVar && !e.Items.empty()) e.Vars.push_back({e.Items.size() - 1, sv});
            break;
        }
        case TKind::Memo: {
            auto* m = static_cast<const TppMemo*>(&c);
            addMemoText(*m, x, m->Text, m->Stretch, e);
            break;
        }
        case TKind::DBMemo: {
            auto* dm = static_cast<const TppDBMemo*>(&c);
            TDBPipeline* p = pipelineOf(c, dm->DataPipeline);
            addMemoText(*dm, x, p ? p->TextAt(fieldIndex(info.Field, *p, dm->DataField)) : std::string(), dm->Stretch,
                        e);
            break;
        }
        case TKind::Image: {
            auto* img = static_cast<const TppImage*>(&c);
            if (!img->Empty()) {
                TImageMode mode = img->Stretch
                                      ? (img->MaintainAspectRatio ? TImageMode::StretchKeep : TImageMode::Stretch)
                                      : (img->Center ? TImageMode::Center : TImageMode::TopLeft);
                TPageItem& it = e.Items.emplace_back();
                it.Kind = TItemKind::Image;
                it.Rect = {x, 0, c.Width, c.Height};
                it.Picture = img->Picture();
                it.ImageMode = mode;
            }
            break;
        }
        case TKind::Shape: {
            auto* s = static_cast<const TppShape*>(&c);
            TPageItem& it = e.Items.emplace_back();
            it.Kind = TItemKind::Rect;
            it.Rect = {x, 0, c.Width, c.Height};
            it.Filled = !s->BrushClear;
            it.FillColor = s->BrushColor;
            it.PenWidth = s->PenWidth;
            it.PenColor = s->PenColor;
            break;
        }
        case TKind::Line: {
            auto* ln = static_cast<const TppLine*>(&c);
            TPageItem& it = e.Items.emplace_back();
            it.Kind = TItemKind::Line;
            it.PenWidth = ln->Weight * MMPerInch / 72.0;
            it.PenColor = ln->PenColor;
            switch (ln->Position) {
            case TLinePosition::Top:
                it.Rect = {x, 0, c.Width, 0};
                break;
            case TLinePosition::Bottom:
                it.Rect = {x, c.Height, c.Width, 0};
                break;
            case TLinePosition::Left:
                it.Rect = {x, 0, 0, c.Height};
                break;
            case TLinePosition::Right:
                it.Rect = {x + c.Width, 0, 0, c.Height};
                break;
            }
            break;
        }
        case TKind::Region: {
            auto* r = static_cast<const TppRegion*>(&c);
            std::vector<TElement> kids = layoutElements(band, r->Components(), x);
            e.Height = r->Stretch ? dynamicHeight(c.Height, r->Components(), kids) : c.Height;
            if (r->Border) {
                TPageItem& it = e.Items.emplace_back();
                it.Kind = TItemKind::Rect;
                it.Rect = {x, 0, c.Width, e.Height};
                it.PenWidth = 0.2;
            }
            for (TElement& k : kids) {
                if (!k.Shown) continue;
                appendElement(e, std::move(k), k.NewTop);
                give(std::move(k.Items));
            }
            giveElements(std::move(kids));
            break;
        }
        case TKind::SubReport: {
            auto* sub = static_cast<const TppSubReport*>(&c);
            e.Sub = const_cast<TppSubReport*>(sub);
            break;
        }
        case TKind::Other:
            break;
        }
    }

    // --- data

    std::vector<TCalcRef>& calcs(TCustomReport& r) {
        auto it = calcs_.find(&r);
        if (it == calcs_.end()) {
            std::vector<TCalcRef> refs;
            for (TppDBCalc* c : calcsOf(r))
                refs.push_back({c, {}});
            it = calcs_.emplace(&r, std::move(refs)).first;
        }
        return it->second;
    }

    void accumulate(TCustomReport& r, TDBPipeline* pipe) {
        for (TCalcRef& ref : calcs(r)) {
            TppDBCalc* c = ref.Calc;
            TDBPipeline* p = c->DataPipeline ? c->DataPipeline : r.DataPipeline;
            if (p != pipe) continue;
            if (c->DBCalcType == TCalcType::Count) {
                c->value_ += 1;
                continue;
            }
            rtl::Variant v = p->ValueAt(fieldIndex(ref.Field, *p, c->DataField));
            if (v.IsNull()) continue;
            double d = 0;
            if (v.type() == rtl::Variant::Type::String) {
                if (!rtl::TryStrToFloat(v.AsString(), d)) continue;
            } else {
                d = v.AsFloat();
            }
            c->value_ += d;
        }
    }

    void resetCalcs(TCustomReport& r, const TGroup* group) {
        for (TCalcRef& ref : calcs(r))
            if (ref.Calc->ResetGroup == group) ref.Calc->value_ = 0;
    }

    static const std::string& breakText(const TRecord& rec, int index) {
        static const std::string none;
        return index >= 0 && index < static_cast<int>(rec.Texts.size()) ? rec.Texts[index] : none;
    }

    void runBody(TCustomReport& r, double x) {
        const bool child = &r != &rep_;
        if (child && r.BeforePrint) r.BeforePrint(&r);
        resetCalcs(r, nullptr);
        for (auto& g : r.Groups())
            resetCalcs(r, g.get());
        TDBPipeline* pipe = r.DataPipeline;
        if (pipe) {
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

    void openGroup(TCustomReport& r, TGroup& g, double x) {
        resetCalcs(r, &g);
        placeBand(g.Header(), x, true);
        if (&r == &rep_) openGroups_.push_back(&g);
    }

    void closeGroup(TCustomReport& r, TGroup& g, double x) {
        placeBand(g.Footer(), x);
        if (&r == &rep_) std::erase(openGroups_, &g);
    }
};

int LayOut(TReport& report, IPageSink& sink) {
    return TLayoutEngine(report, sink).Run();
}

} // namespace report
