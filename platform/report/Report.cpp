#include "platform/report/Report.h"

#include "platform/report/Render.h"
#include "platform/rtl/SysUtils.h"

#include <QImage>

#include <algorithm>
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
    std::vector<TPageItem> Items; // Top relative to the element's top
    std::vector<TVarRef> Vars;
    TppSubReport* Sub = nullptr;
};

struct TBlock {
    double Height = 0;
    std::vector<TPageItem> Items; // Top relative to the block's top
    std::vector<TVarRef> Vars;
};

std::string pageVarText(const TppSystemVariable& v, int pageNo, int pageCount) {
    switch (v.VarType) {
    case TVarType::PageNo:
        return std::to_string(pageNo);
    case TVarType::PageCount:
        return std::to_string(pageCount);
    case TVarType::PageNoDesc:
        return "Página " + std::to_string(pageNo) + " de " + std::to_string(pageCount);
    default:
        return {};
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
    explicit TLayoutEngine(TReport& r) : rep_(r) {}

    TPageModel Run() {
        pageW_ = rep_.PageWidth();
        pageH_ = rep_.PageHeight();
        printTime_ = rep_.PrintDateTime ? *rep_.PrintDateTime : rtl::Now();
        bodyBottom_ = pageH_ - rep_.MarginBottom - (rep_.FooterBand().Visible ? rep_.FooterBand().Height : 0);
        if (rep_.BeforePrint) rep_.BeforePrint(&rep_);
        prepareCaptures();
        startPage();
        runBody(rep_, rep_.MarginLeft);
        finishPage();
        for (auto& [pipe, names] : captureNames_)
            pipe->CaptureAll();
        int count = model_.PageCount();
        for (const Fixup& f : fixups_)
            model_.Pages[f.Page].Items[f.Item].Text = pageVarText(*f.Var, f.Page + 1, count);
        return std::move(model_);
    }

private:
    struct Fixup {
        int Page;
        size_t Item;
        const TppSystemVariable* Var;
    };

    TReport& rep_;
    TPageModel model_;
    double pageW_ = 0, pageH_ = 0, bodyBottom_ = 0, y_ = 0;
    bool pageHasBody_ = false;
    bool reprinting_ = false;
    rtl::TDateTime printTime_ = 0;
    std::vector<Fixup> fixups_;
    std::vector<TGroup*> openGroups_; // groups of the main report whose header printed and footer not yet
    std::map<TCustomReport*, std::vector<TppDBCalc*>> calcs_;
    std::map<TDBPipeline*, std::vector<std::string>> captureNames_;

    // Rows keep only the fields the report prints or breaks on; other fields are read from the source while
    // it still stands on the row.
    void collectFields(TCustomReport& r, const std::vector<std::unique_ptr<TppComponent>>& list) {
        for (auto& c : list) {
            auto add = [&](TDBPipeline* own, const std::string& field) {
                TDBPipeline* p = own ? own : r.DataPipeline;
                if (p && !field.empty()) captureNames_[p].push_back(field);
            };
            if (auto* t = dynamic_cast<TppDBText*>(c.get()))
                add(t->DataPipeline, t->DataField);
            else if (auto* m = dynamic_cast<TppDBMemo*>(c.get()))
                add(m->DataPipeline, m->DataField);
            else if (auto* k = dynamic_cast<TppDBCalc*>(c.get()))
                add(k->DataPipeline, k->DataField);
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
            if (r.DataPipeline && !g->BreakName.empty()) captureNames_[r.DataPipeline].push_back(g->BreakName);
        }
        if (r.DataPipeline)
            captureNames_[r.DataPipeline]; // a pipeline with nothing to print still gets an empty capture
    }

    void prepareCaptures() {
        collectReport(rep_);
        for (auto& [pipe, names] : captureNames_) {
            pipe->InvalidateFields();
            std::vector<int> indexes;
            for (const std::string& name : names) {
                int i = pipe->FieldIndex(name);
                if (i >= 0 && std::find(indexes.begin(), indexes.end(), i) == indexes.end()) indexes.push_back(i);
            }
            pipe->SetCapture(std::move(indexes));
        }
    }

    int pageNo() const { return model_.PageCount(); }

    // --- pages

    void startPage() {
        // Pages of a report hold about as many items as the one before: reserve that, and give back what a
        // page leaves unused (finishPage).
        const size_t expected = model_.Pages.empty() ? 0 : model_.Pages.back().Items.size();
        TPage& p = model_.Pages.emplace_back();
        p.Items.reserve(expected);
        p.Width = pageW_;
        p.Height = pageH_;
        y_ = rep_.MarginTop;
        pageHasBody_ = false;
        TBand& header = rep_.HeaderBand();
        if (header.BeforePrint) header.BeforePrint(&header);
        if (header.Visible) {
            double x = rep_.MarginLeft;
            std::vector<TElement> els = layoutElements(header, header.Components(), x);
            TBlock b = toBlock(header, els);
            put(b, y_);
            y_ += b.Height;
        }
    }

    void finishPage() {
        TBand& footer = rep_.FooterBand();
        if (footer.BeforePrint) footer.BeforePrint(&footer);
        if (footer.Visible) {
            std::vector<TElement> els = layoutElements(footer, footer.Components(), rep_.MarginLeft);
            TBlock b = toBlock(footer, els);
            put(b, pageH_ - rep_.MarginBottom - b.Height);
        }
        std::vector<TPageItem>& items = model_.Pages.back().Items;
        if (items.capacity() > items.size() + items.size() / 16) items.shrink_to_fit();
    }

    // Group headers do not reprint at the top of a continued page: a group that spills over shows its header once,
    // where the group starts, and the page header alone heads the next page. A group asks for the repeat with
    // ReprintOnSubsequentPage; then the headers of the open groups print again, outermost first.
    void newPage() {
        finishPage();
        startPage();
        if (!reprinting_) {
            reprinting_ = true;
            for (TGroup* g : openGroups_)
                if (g->ReprintOnSubsequentPage) placeBand(g->Header(), rep_.MarginLeft);
            reprinting_ = false;
        }
    }

    // Copies a block onto the current page at `top`.
    void put(const TBlock& b, double top) {
        TPage& p = model_.Pages.back();
        size_t base = p.Items.size();
        for (const TPageItem& it : b.Items) {
            TPageItem& dst = p.Items.emplace_back(it);
            dst.Rect.Top += top;
        }
        for (const TVarRef& v : b.Vars) {
            p.Items[base + v.Item].Text = pageVarText(*v.Var, pageNo(), 0);
            if (v.Var->VarType != TVarType::PageNo) fixups_.push_back({pageNo() - 1, base + v.Item, v.Var});
        }
    }

    // Places a body block, starting a new page first when it does not fit (a block never splits).
    void place(const TBlock& b) {
        if (b.Height <= kEps && b.Items.empty()) return;
        if (pageHasBody_ && y_ + b.Height > bodyBottom_ + kEps) {
            if (b.Items.empty()) { // blank space does not start a page of its own
                y_ = bodyBottom_;
                return;
            }
            newPage();
        }
        put(b, y_);
        y_ += b.Height;
        pageHasBody_ = true;
    }

    // --- bands

    void placeBand(TBand& band, double x) {
        if (band.BeforePrint) band.BeforePrint(&band);
        if (!band.Visible) return;
        std::vector<TElement> els = layoutElements(band, band.Components(), x);
        auto subIt = std::find_if(els.begin(), els.end(), [](const TElement& e) { return e.Sub && e.Shown; });
        if (subIt == els.end()) {
            place(toBlock(band, els));
            return;
        }
        // The band splits around its sub-report: what lies above it, the child report's bands, what lies below.
        TElement sub = *subIt;
        double cut = sub.NewTop;
        double below = sub.NewTop + (sub.DesignBottom - sub.DesignTop);
        TBlock above, under;
        for (const TElement& e : els) {
            if (!e.Shown || e.Sub) continue;
            TBlock& dst = e.NewTop < cut - kEps ? above : under;
            double off = e.NewTop < cut - kEps ? e.NewTop : e.NewTop - below;
            appendElement(dst, e, off);
        }
        above.Height = cut;
        double bandHeight = blockHeight(band, els);
        under.Height = std::max(0.0, bandHeight - below);
        for (const TPageItem& it : under.Items)
            under.Height = std::max(under.Height, it.Rect.Bottom());
        place(above);
        runBody(sub.Sub->Report(), x + sub.Comp->Left);
        place(under);
    }

    static void appendElement(TBlock& dst, const TElement& e, double offset) {
        size_t base = dst.Items.size();
        for (const TPageItem& it : e.Items) {
            TPageItem& d = dst.Items.emplace_back(it);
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

    TBlock toBlock(const TBand& band, const std::vector<TElement>& els) {
        TBlock b;
        for (const TElement& e : els)
            if (e.Shown) appendElement(b, e, e.NewTop);
        b.Height = blockHeight(band, els);
        return b;
    }

    // Lays out a list of components (a band's or a region's) and moves each below the stretching ones above it.
    std::vector<TElement> layoutElements(TBand& band, const std::vector<std::unique_ptr<TppComponent>>& comps,
                                         double x) {
        std::vector<TElement> els;
        els.reserve(comps.size());
        for (auto& c : comps) {
            if (!c->Visible && !c->Stretchable()) continue;
            TElement e;
            e.Comp = c.get();
            e.DesignTop = c->Top;
            e.DesignBottom = c->Top + c->Height;
            e.Stretch = c->Stretchable();
            e.Shown = c->Visible;
            e.Height = 0;
            if (e.Shown) build(band, *c, x, e);
            els.push_back(std::move(e));
        }
        std::stable_sort(els.begin(), els.end(),
                         [](const TElement& a, const TElement& b) { return a.DesignTop < b.DesignTop; });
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
        return els;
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
        TPageItem bg;
        bg.Kind = TItemKind::Rect;
        bg.Rect = {x, 0, t.Width, height};
        bg.Filled = true;
        bg.FillColor = t.Color;
        bg.PenWidth = 0;
        e.Items.push_back(bg);
    }

    void addSingleText(const TTextComponent& t, double x, std::string text, TElement& e) {
        e.Height = t.Height;
        addBackground(t, x, t.Height, e);
        double width = t.Width;
        if (t.AutoSize && t.Alignment == TAlignment::Left) width = std::max(width, TextWidthMM(t.Font, text));
        if (t.WordWrap) {
            double lh = LineHeightMM(t.Font);
            std::vector<std::string> lines = WrapText(t.Font, text, t.Width);
            for (size_t i = 0; i < lines.size() && (i == 0 || (i + 1) * lh <= t.Height + kEps); ++i)
                e.Items.push_back(textItem(t, x, i * lh, t.Width, lh, lines[i]));
            return;
        }
        if (!text.empty()) e.Items.push_back(textItem(t, x, 0, width, t.Height, std::move(text)));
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
            if (!lines[i].empty()) e.Items.push_back(textItem(t, x, i * lh, t.Width, lh, lines[i]));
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
            addSingleText(*sv, x, text, e);
            if (isPageVar(*sv) && !e.Items.empty()) e.Vars.push_back({e.Items.size() - 1, sv});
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
                TPageItem it;
                it.Kind = TItemKind::Image;
                it.Rect = {x, 0, c.Width, c.Height};
                it.Picture = img->Picture();
                it.ImageMode = mode;
                e.Items.push_back(std::move(it));
            }
        } else if (auto* s = dynamic_cast<const TppShape*>(&c)) {
            TPageItem it;
            it.Kind = TItemKind::Rect;
            it.Rect = {x, 0, c.Width, c.Height};
            it.Filled = !s->BrushClear;
            it.FillColor = s->BrushColor;
            it.PenWidth = s->PenWidth;
            it.PenColor = s->PenColor;
            e.Items.push_back(std::move(it));
        } else if (auto* ln = dynamic_cast<const TppLine*>(&c)) {
            TPageItem it;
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
            e.Items.push_back(std::move(it));
        } else if (auto* r = dynamic_cast<const TppRegion*>(&c)) {
            std::vector<TElement> kids = layoutElements(band, r->Components(), x);
            e.Height = r->Stretch ? dynamicHeight(c.Height, r->Components(), kids) : c.Height;
            if (r->Border) {
                TPageItem it;
                it.Kind = TItemKind::Rect;
                it.Rect = {x, 0, c.Width, e.Height};
                it.PenWidth = 0.2;
                e.Items.push_back(std::move(it));
            }
            for (const TElement& k : kids) {
                if (!k.Shown) continue;
                size_t base = e.Items.size();
                for (const TPageItem& it : k.Items) {
                    TPageItem& d = e.Items.emplace_back(it);
                    d.Rect.Top += k.NewTop;
                }
                for (const TVarRef& v : k.Vars)
                    e.Vars.push_back({base + v.Item, v.Var});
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
        bool child = &r != &rep_;
        if (child && r.BeforePrint) r.BeforePrint(&r);
        resetCalcs(r, nullptr);
        for (auto& g : r.Groups())
            resetCalcs(r, g.get());
        TDBPipeline* pipe = r.DataPipeline;
        if (pipe) pipe->InvalidateFields();
        placeBand(r.TitleBand(), x);
        IRowSource* src = pipe ? pipe->RowSource() : nullptr;
        if (!src) {
            placeBand(r.DetailBand(), x);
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
        if (havePrev) {
            pipe->SetCurrent(&prev);
            for (size_t g = n; g-- > 0;)
                closeGroup(r, *groups[g], x);
        }
        placeBand(r.SummaryBand(), x);
        pipe->SetCurrent(nullptr);
    }

    void openGroup(TCustomReport& r, TGroup& g, double x) {
        resetCalcs(r, &g);
        placeBand(g.Header(), x);
        if (&r == &rep_) openGroups_.push_back(&g);
    }

    void closeGroup(TCustomReport& r, TGroup& g, double x) {
        placeBand(g.Footer(), x);
        if (&r == &rep_) std::erase(openGroups_, &g);
    }
};

const TPageModel& TReport::Generate() {
    pages_ = TLayoutEngine(*this).Run();
    return pages_;
}

void TReport::Print() {
    if (rtl::SameText(DeviceType, "Screen")) {
        Generate();
        if (screen_) screen_->ReceivePages(pages_);
    } else if (rtl::SameText(DeviceType, "Printer")) {
        TPrintJob job;
        job.DocumentName = DocumentName;
        job.PrinterName = PrinterName;
        job.ShowPrintDialog = ShowPrintDialog;
        job.AllowPrintToFile = AllowPrintToFile;
        job.DefaultFileName = DefaultFileName;
        Generate();
        PrintPages(pages_, job);
    } else if (rtl::SameText(DeviceType, "PDFFile")) {
        if (rtl::Trim(TextFileName).empty()) throw rtl::Exception("Nome do arquivo PDF não informado.");
        Generate();
        RenderToPdf(pages_, TextFileName, DocumentName);
    } else {
        throw rtl::Exception("Dispositivo de impressão desconhecido: " + DeviceType);
    }
}

} // namespace report
