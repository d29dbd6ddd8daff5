#include "platform/report/Report.h"

#include "platform/report/PageSpool.h"
#include "platform/report/Render.h"
#include "platform/rtl/SysUtils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <map>

namespace report {

// ---------------------------------------------------------------------------------------------------------------
// Plumbing

void TppImage::SetPicture(const QImage& picture) {
    if (picture.isNull())
        picture_.reset();
    else
        picture_ = std::make_shared<const QImage>(picture);
}

void TppRegion::adopt(std::unique_ptr<TppComponent> c) {
    c->band_ = Band();
    components_.push_back(std::move(c));
}

TppSubReport::TppSubReport(std::string name)
    : TppComponent(std::move(name)), child_(std::make_unique<TChildReport>()) {}
TppSubReport::~TppSubReport() = default;

TBand::TBand(TCustomReport& owner, TBandKind kind, std::string name)
    : Name(std::move(name)), owner_(owner), kind_(kind) {}

void TBand::adopt(std::unique_ptr<TppComponent> c) {
    c->band_ = this;
    if (auto* region = dynamic_cast<TppRegion*>(c.get()))
        for (auto& child : region->Components())
            child->band_ = this;
    components_.push_back(std::move(c));
}

TGroup::TGroup(TCustomReport& owner, std::string name, std::string breakName)
    : Name(name), BreakName(std::move(breakName)), header_(owner, TBandKind::GroupHeader, name + "Header"),
      footer_(owner, TBandKind::GroupFooter, name + "Footer") {}

TCustomReport::TCustomReport()
    : title_(*this, TBandKind::Title, "Title"), header_(*this, TBandKind::Header, "Header"),
      detail_(*this, TBandKind::Detail, "Detail"), summary_(*this, TBandKind::Summary, "Summary"),
      footer_(*this, TBandKind::Footer, "Footer") {}

TCustomReport::~TCustomReport() = default;

TGroup& TCustomReport::AddGroup(std::string name, std::string breakName) {
    groups_.push_back(std::make_unique<TGroup>(*this, std::move(name), std::move(breakName)));
    return *groups_.back();
}

namespace {
TppComponent* findIn(const std::vector<std::unique_ptr<TppComponent>>& list, const std::string& name) {
    for (auto& c : list) {
        if (rtl::SameText(c->Name, name)) return c.get();
        if (auto* region = dynamic_cast<TppRegion*>(c.get()))
            if (auto* found = findIn(region->Components(), name)) return found;
    }
    return nullptr;
}
} // namespace

TppComponent* TCustomReport::FindComponent(const std::string& name) const {
    auto* self = const_cast<TCustomReport*>(this);
    for (TBand* b : {&self->title_, &self->header_, &self->detail_, &self->summary_, &self->footer_})
        if (auto* c = findIn(b->Components(), name)) return c;
    for (auto& g : groups_)
        for (TBand* b : {&g->Header(), &g->Footer()})
            if (auto* c = findIn(b->Components(), name)) return c;
    return nullptr;
}

TReport::TReport() = default;
TReport::~TReport() {
    if (screen_) screen_->ReportGone(this);
}

double TReport::PageWidth() const {
    return Orientation == TOrientation::Portrait ? PaperWidth : PaperHeight;
}
double TReport::PageHeight() const {
    return Orientation == TOrientation::Portrait ? PaperHeight : PaperWidth;
}
// ---------------------------------------------------------------------------------------------------------------
// Layout

namespace {

constexpr double kEps = 1e-6;
constexpr double kMinTextSize = 6;  // points: a text shrinks no further before it is cut
constexpr double kNumberGap = 0.8;  // mm kept free between a grown number and its neighbour
const char* const kEllipsis = "\xE2\x80\xA6"; // "…"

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

// A number as a report prints it (amounts, codes, dates, times): digits with separators and signs only. Such a
// text never loses a character.
bool numberLike(const std::string& s) {
    bool digit = false;
    for (char ch : s) {
        if (ch >= '0' && ch <= '9')
            digit = true;
        else if (!std::strchr(".,-+/: ", ch))
            return false;
    }
    return digit;
}

// Where an item draws, horizontally.
struct TExtent {
    double Left, Right;
};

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
    bool reprinting_ = false;
    rtl::TDateTime printTime_ = 0;
    std::vector<TGroup*> openGroups_;   // groups of the main report whose header printed and footer not yet
    std::vector<THeading> headings_;    // column headings of the sub-reports running
    std::vector<TBlock> held_;          // group headers waiting for the band they are kept with
    std::vector<const TBand*> heldBands_;
    std::map<TCustomReport*, std::vector<TppDBCalc*>> calcs_;
    std::map<TDBPipeline*, std::vector<std::string>> captureNames_, textNames_;
    std::vector<std::vector<TPageItem>> pool_;

    // Rows keep only the fields the report prints or breaks on, and texts only of the fields printed as text;
    // other fields are read from the source while it still stands on the row.
    void collectFields(TCustomReport& r, const std::vector<std::unique_ptr<TppComponent>>& list) {
        for (auto& c : list) {
            auto add = [&](TDBPipeline* own, const std::string& field, bool text) {
                TDBPipeline* p = own ? own : r.DataPipeline;
                if (!p || field.empty()) return;
                captureNames_[p].push_back(field);
                if (text) textNames_[p].push_back(field);
            };
            if (auto* t = dynamic_cast<TppDBText*>(c.get()))
                add(t->DataPipeline, t->DataField, t->DisplayFormat.empty());
            else if (auto* m = dynamic_cast<TppDBMemo*>(c.get()))
                add(m->DataPipeline, m->DataField, true);
            else if (auto* k = dynamic_cast<TppDBCalc*>(c.get()))
                add(k->DataPipeline, k->DataField, false);
            else if (auto* g = dynamic_cast<TppRegion*>(c.get()))
                collectFields(r, g->Components());
            else if (auto* s = dynamic_cast<TppSubReport*>(c.get()))
                collectReport(s->Report());
        }
    }

    void collectReport(TCustomReport& r) {
        for (TBand* b : {&r.TitleBand(), &r.HeaderBand(), &r.DetailBand(), &r.SummaryBand(), &r.FooterBand()})
            collectFields(r, b->Components());
        for (auto& g : r.Groups()) {
            collectFields(r, g->Header().Components());
            collectFields(r, g->Footer().Components());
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
        sink_.AddPage(page_);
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

    // Item lists of elements and blocks are reused: a band printed for every row then allocates nothing.
    std::vector<TPageItem> take() {
        if (pool_.empty()) return {};
        std::vector<TPageItem> v = std::move(pool_.back());
        pool_.pop_back();
        return v;
    }
    void give(std::vector<TPageItem>&& v) {
        if (v.capacity() == 0 || pool_.size() >= 256) return;
        v.clear();
        pool_.push_back(std::move(v));
    }

    void putBody(TBlock&& b) {
        const double h = b.Height;
        put(std::move(b), y_);
        y_ += h;
        pageHasBody_ = true;
    }

    // Places a body block, starting a new page first when it does not fit (a block never splits). Group headers
    // held for it go with it.
    void place(TBlock&& b) {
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
            newPage();
        }
        putBody(std::move(b));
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
                place(std::move(b));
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
        b.Items = take();
        b.Items.reserve(n);
        for (TElement& e : els) {
            if (e.Shown) appendElement(b, std::move(e), e.NewTop);
            give(std::move(e.Items));
        }
        return b;
    }

    // Lays out a list of components (a band's or a region's) and moves each below the stretching ones above it.
    std::vector<TElement> layoutElements(TBand& band, const std::vector<std::unique_ptr<TppComponent>>& comps,
                                         double x) {
        std::vector<TElement> els;
        els.reserve(comps.size());
        for (auto& c : comps) {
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
                build(band, *c, x, e);
            }
        }
        std::stable_sort(els.begin(), els.end(),
                         [](const TElement& a, const TElement& b) { return a.DesignTop < b.DesignTop; });
        bool fit = false;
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
            if (e.FitItem >= 0) {
                const TPageItem& it = e.Items[e.FitItem];
                // most texts fit their boxes by far
                if (TextWidthMM(it.Font, it.Text) <= (it.Rect.Width - kNumberGap) * 0.97)
                    e.FitItem = -1;
                else
                    fit = true;
            }
        }
        if (fit) fitTexts(els, x);
        return els;
    }

    // --- texts that do not fit

    // Where a neighbour draws.
    TExtent extentOf(const TPageItem& it) {
        const TRectMM& r = it.Rect;
        if (it.Kind != TItemKind::Text) return {r.Left, r.Right()};
        const double w = std::min(r.Width, TextWidthMM(it.Font, it.Text));
        switch (it.Alignment) {
        case TAlignment::Right:
            return {r.Right() - w, r.Right()};
        case TAlignment::Center:
            return {r.Left + (r.Width - w) / 2, r.Left + (r.Width + w) / 2};
        default:
            return {r.Left, r.Left + w};
        }
    }

    // Left edge up to which a right-aligned text ending at `right` may grow: the nearest thing drawn to its left
    // on the same lines, or the band's left edge.
    // Obstacles whose boxes end left of `reach` are not looked at: they leave the text room enough anyway.
    double freeLeft(const std::vector<TElement>& els, const TElement& self, const TPageItem& text, double x0,
                    double reach) {
        const double top = self.NewTop + text.Rect.Top, bottom = top + text.Rect.Height;
        const double right = text.Rect.Right();
        double limit = x0;
        for (const TElement& o : els) {
            if (!o.Shown) continue;
            for (const TPageItem& it : o.Items) {
                if (&it == &text) continue;
                if (it.Kind == TItemKind::Line && it.Rect.Width != 0) continue; // rules run under texts
                if (it.Kind == TItemKind::Text && it.Text.empty()) continue;
                if (it.Kind == TItemKind::Rect && !it.Filled && it.PenWidth <= 0) continue;
                const double t = o.NewTop + it.Rect.Top;
                const double b = t + it.Rect.Height;
                if (!(t < bottom - kEps && b > top + kEps)) continue;
                if (it.Rect.Right() + kNumberGap <= reach + kEps && it.Rect.Right() <= right) {
                    limit = std::max(limit, std::min(reach, it.Rect.Right() + kNumberGap));
                    continue;
                }
                const TExtent ext = extentOf(it);
                if (ext.Right <= right + kEps && ext.Left < right - kEps) limit = std::max(limit, ext.Right + kNumberGap);
            }
        }
        return limit;
    }

    // A number grows to the left into free space when it is aligned right, then its font shrinks as far as it
    // must; any other text shrinks to kMinTextSize and is then cut at a whole character, with an ellipsis.
    void fitTexts(std::vector<TElement>& els, double x0) {
        std::vector<TElement*> order;
        for (TElement& e : els)
            if (e.FitItem >= 0) order.push_back(&e);
        std::stable_sort(order.begin(), order.end(), [](const TElement* a, const TElement* b) {
            return a->Items[a->FitItem].Rect.Left < b->Items[b->FitItem].Rect.Left;
        });
        for (TElement* e : order) {
            TPageItem& it = e->Items[e->FitItem];
            const double width = it.Rect.Width;
            const double w = TextWidthMM(it.Font, it.Text);
            const bool number = numberLike(it.Text);
            if (number && it.Alignment == TAlignment::Right) {
                // Free space to the left, a gap kept: two amounts side by side never read as one.
                const double right = it.Rect.Right();
                double limit = freeLeft(els, *e, it, x0, right - w);
                if (right - w < limit - kEps) limit = freeLeft(els, *e, it, x0, -1e9); // short of room: exactly
                if (right - w >= limit - kEps) {
                    if (w > width) it.Rect = {right - w, it.Rect.Top, w, it.Rect.Height};
                } else {
                    // a neighbour reaching into the box itself leaves at least the box's right half
                    const double room = std::max(right - limit, width / 2);
                    it.Rect = {std::min(limit, it.Rect.Left), it.Rect.Top, right - std::min(limit, it.Rect.Left),
                               it.Rect.Height};
                    it.Font.Size *= room / w * 0.999;
                }
                continue;
            }
            if (w <= width + kEps) continue;
            if (number) {
                it.Font.Size *= width / w * 0.999;
                continue;
            }
            const double size = it.Font.Size * width / w * 0.999;
            const double floor = std::min(kMinTextSize, it.Font.Size);
            if (size >= floor) {
                it.Font.Size = size;
                continue;
            }
            it.Font.Size = floor;
            it.Text = cutToWidth(it.Font, it.Text, width);
        }
    }

    // The longest beginning of `text`, at whole characters, that fits `width` with an ellipsis after it.
    std::string cutToWidth(const TFontSpec& font, const std::string& text, double width) {
        std::vector<size_t> ends; // byte offsets where a character ends
        for (size_t i = 0; i < text.size(); ++i)
            if (i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) ends.push_back(i + 1);
        auto candidate = [&](size_t n) {
            std::string s = text.substr(0, n);
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return s + kEllipsis;
        };
        size_t lo = 0, hi = ends.size(); // the first lo characters fit
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (TextWidthMM(font, candidate(ends[mid - 1])) <= width + kEps)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo == 0 ? std::string(kEllipsis) : candidate(ends[lo - 1]);
    }

    TDBPipeline* pipelineOf(const TppComponent& c, TDBPipeline* own) const {
        if (own) return own;
        return c.Band() ? c.Band()->Report().DataPipeline : nullptr;
    }

    static TPageItem textItem(const TTextComponent& t, double x, double top, double width, double height,
                              std::string text) {
        TPageItem it;
        it.Kind = TItemKind::Text;
        it.Rect = {x, top, width, height};
        it.Text = std::move(text);
        it.Font = t.Font;
        it.Alignment = t.Alignment;
        return it;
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
                e.Items.push_back(textItem(t, x, i * lh, t.Width, lh, lines[i]));
            return;
        }
        if (text.empty()) return;
        e.Items.push_back(textItem(t, x, 0, width, t.Height, std::move(text)));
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
            if (!lines[i].empty()) e.Items.push_back(textItem(t, x, i * lh, t.Width, lh, std::move(lines[i])));
    }

    void build(TBand& band, const TppComponent& c, double x0, TElement& e) {
        double x = x0 + c.Left;
        e.Height = c.Height;
        if (auto* l = dynamic_cast<const TppLabel*>(&c)) {
            addSingleText(*l, x, l->Caption, e);
        } else if (auto* d = dynamic_cast<const TppDBText*>(&c)) {
            TDBPipeline* p = pipelineOf(c, d->DataPipeline);
            std::string text;
            if (p && !d->DataField.empty())
                text = d->DisplayFormat.empty() ? p->Text(d->DataField)
                                                : FormatValue(p->Value(d->DataField), d->DisplayFormat);
            addSingleText(*d, x, std::move(text), e);
        } else if (auto* calc = dynamic_cast<const TppDBCalc*>(&c)) {
            std::string text =
                calc->DBCalcType == TCalcType::Count
                    ? rtl::IntToStr(static_cast<int64_t>(calc->Value()))
                    : (calc->DisplayFormat.empty() ? rtl::FloatToStr(calc->Value())
                                                   : rtl::FormatFloat(calc->DisplayFormat, calc->Value()));
            addSingleText(*calc, x, std::move(text), e);
        } else if (auto* sv = dynamic_cast<const TppSystemVariable*>(&c)) {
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
        } else if (auto* m = dynamic_cast<const TppMemo*>(&c)) {
            addMemoText(*m, x, m->Text, m->Stretch, e);
        } else if (auto* dm = dynamic_cast<const TppDBMemo*>(&c)) {
            TDBPipeline* p = pipelineOf(c, dm->DataPipeline);
            addMemoText(*dm, x, p ? p->Text(dm->DataField) : std::string(), dm->Stretch, e);
        } else if (auto* img = dynamic_cast<const TppImage*>(&c)) {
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
        } else if (auto* s = dynamic_cast<const TppShape*>(&c)) {
            TPageItem& it = e.Items.emplace_back();
            it.Kind = TItemKind::Rect;
            it.Rect = {x, 0, c.Width, c.Height};
            it.Filled = !s->BrushClear;
            it.FillColor = s->BrushColor;
            it.PenWidth = s->PenWidth;
            it.PenColor = s->PenColor;
        } else if (auto* ln = dynamic_cast<const TppLine*>(&c)) {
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
        } else if (auto* r = dynamic_cast<const TppRegion*>(&c)) {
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
        } else if (auto* sub = dynamic_cast<const TppSubReport*>(&c)) {
            e.Sub = const_cast<TppSubReport*>(sub);
        }
    }

    // --- data

    std::vector<TppDBCalc*>& calcs(TCustomReport& r) {
        auto it = calcs_.find(&r);
        if (it == calcs_.end()) it = calcs_.emplace(&r, calcsOf(r)).first;
        return it->second;
    }

    void accumulate(TCustomReport& r, TDBPipeline* pipe) {
        for (TppDBCalc* c : calcs(r)) {
            TDBPipeline* p = c->DataPipeline ? c->DataPipeline : r.DataPipeline;
            if (p != pipe) continue;
            if (c->DBCalcType == TCalcType::Count) {
                c->value_ += 1;
                continue;
            }
            rtl::Variant v = p->Value(c->DataField);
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
        for (TppDBCalc* c : calcs(r))
            if (c->ResetGroup == group) c->value_ = 0;
    }

    static std::string breakText(const TRecord& rec, int index) {
        return index >= 0 && index < static_cast<int>(rec.Texts.size()) ? rec.Texts[index] : std::string();
    }

    void runBody(TCustomReport& r, double x) {
        const bool child = &r != &rep_;
        if (child && r.BeforePrint) r.BeforePrint(&r);
        resetCalcs(r, nullptr);
        for (auto& g : r.Groups())
            resetCalcs(r, g.get());
        TDBPipeline* pipe = r.DataPipeline;
        if (pipe) pipe->InvalidateFields();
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

namespace {

// Shows the hourglass while a report generates.
struct TWaitCursor {
    bool on = false;
    TWaitCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            on = true;
        }
    }
    ~TWaitCursor() {
        if (on) QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

int TReport::Generate(IPageSink& sink) {
    pageCount_ = 0;
    pageCount_ = TLayoutEngine(*this, sink).Run();
    return pageCount_;
}

const TPageModel& TReport::Generate() {
    TPageModelSink sink;
    Generate(sink);
    pages_ = std::move(sink.Model);
    return pages_;
}

void TReport::Print() {
    if (!rtl::SameText(DeviceType, "Screen") && !rtl::SameText(DeviceType, "Printer") &&
        !rtl::SameText(DeviceType, "PDFFile"))
        throw rtl::Exception("Dispositivo de impressão desconhecido: " + DeviceType);
    if (rtl::SameText(DeviceType, "PDFFile") && rtl::Trim(TextFileName).empty())
        throw rtl::Exception("Nome do arquivo PDF não informado.");
    TWaitCursor wait;
    pages_ = {};
    if (rtl::SameText(DeviceType, "Screen")) {
        if (screen_) {
            screen_->BeginPages();
            Generate(*screen_);
        } else {
            TNullSink none;
            Generate(none);
        }
    } else if (rtl::SameText(DeviceType, "Printer")) {
        TPrintJob job;
        job.DocumentName = DocumentName;
        job.PrinterName = PrinterName;
        job.ShowPrintDialog = ShowPrintDialog;
        job.AllowPrintToFile = AllowPrintToFile;
        job.DefaultFileName = DefaultFileName;
        // The print dialog wants the page count, and so does every page: the pages wait in a spool file.
        TPageSpool spool;
        const int count = Generate(spool);
        PrintPages(count, [&spool](int pageNo) -> const TPage& { return spool.Page(pageNo); }, job);
    } else {
        std::unique_ptr<IPageSink> pdf = OpenPdfFile(TextFileName, DocumentName);
        Generate(*pdf);
    }
}

} // namespace report
