#pragma once
// The layout engine's state, shared by its two halves: LayoutEngine.cpp places bands on pages and runs the data,
// LayoutComponents.cpp turns a band's components into page items (one function per component kind).

#include "platform/report/PageModel.h"
#include "platform/report/Report.h"
#include "platform/report/TextFit.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace report {

namespace layout {

constexpr double kEps = 1e-6;

struct TVarRef {
    size_t Item;
    const TppSystemVariable* Var;
};

struct TElement {
    TElement() {} // NOLINT(modernize-use-equals-default): = default would clear it whole first
    const TppComponent* Comp = nullptr;
    double DesignTop = 0, DesignBottom = 0;
    double Height = 0; // actual
    double NewTop = 0;
    bool Stretch = false;
    bool Shown = true;
    int FitItem = -1; // the single-line text that must fit its box, counted from Begin
    // Its items: [Begin, End) of the list its band is laid out into, Top relative to the element's top
    size_t Begin = 0, End = 0;
    std::vector<TVarRef> Vars; // Item counted from Begin
    TppSubReport* Sub = nullptr;
};

struct TBlock {
    double Height = 0;
    std::vector<TPageItem> Items; // Top relative to the block's top
    std::vector<TVarRef> Vars;
    bool Empty() const { return Height <= kEps && Items.empty(); }
};

bool isPageVar(const TppSystemVariable& v);

} // namespace layout

class TLayoutEngine {
public:
    using TElement = layout::TElement;
    using TBlock = layout::TBlock;
    using TVarRef = layout::TVarRef;

    TLayoutEngine(TReport& r, IPageSink& sink) : rep_(r), sink_(sink) {}

    int Run();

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
    // Body blocks at the end of the page since its last detail line: the headings placed with that line, the line
    // and the group footers after it.
    struct TPlaced {
        size_t Begin; // first item in page_.Items
        double Top, Height;
        bool Vars; // shows the page number
    };
    std::vector<TPlaced> tail_;
    std::vector<const TBand*> tailHeadings_; // bands of the headings at the front of tail_, placed with its line
    std::vector<TGroup*> tailGroups_;        // the groups open when that line printed
    int pageDetails_ = 0;                    // detail lines on the page
    bool reprinting_ = false;
    rtl::TDateTime printTime_ = 0;
    std::vector<TGroup*> openGroups_; // groups of the main report whose header printed and footer not yet
    std::vector<THeading> headings_;  // column headings of the sub-reports running
    std::vector<TBlock> held_;        // group headers waiting for the band they are kept with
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
    std::vector<std::vector<TPageItem>> pool_;

    // --- fields kept with the rows (LayoutEngine.cpp)

    void collectFields(TCustomReport& r, const std::vector<std::unique_ptr<TppComponent>>& list, bool keep);
    void collectReport(TCustomReport& r);
    void prepareCaptures();
    void prepareCapture(TDBPipeline* pipe); // the fields a pipeline's rows keep, looked up in its source

    // --- pages

    void startPage();
    void finishPage();
    void newPage() { newPage(openGroups_); }
    void newPage(const std::vector<TGroup*>& groups);
    void put(TBlock&& b, double top);

    // Item lists of bands and blocks are reused: a band printed for every row then allocates nothing.
    static constexpr size_t kBandList = 32; // what a band's list is asked to hold (most hold less)
    std::vector<TPageItem> take(size_t want) {
        if (pool_.empty()) return {};
        // one of the latest lists that holds `want` (the bands of a report differ in size)
        const size_t last = pool_.size() - 1;
        for (size_t k = last; k > 0 && last - k < 16 && pool_.back().capacity() < want;)
            if (pool_[--k].capacity() >= want) std::swap(pool_[k], pool_.back());
        std::vector<TPageItem> v = std::move(pool_.back());
        pool_.pop_back();
        return v;
    }
    void give(std::vector<TPageItem>&& v) {
        if (v.capacity() == 0 || pool_.size() >= 256) return;
        v.clear();
        pool_.push_back(std::move(v));
    }

    void clearTail();
    void putBody(TBlock&& b, TBandKind kind = TBandKind::Title, const TBand* heading = nullptr);
    void placedBody(size_t begin, double h, bool vars, TBandKind kind, const TBand* heading);
    bool moveTailToNextPage();
    void place(TBlock&& b, TBandKind kind = TBandKind::Title);
    void releaseHeld();

    // --- bands

    void placeBand(TBand& band, double x, bool hold = false);
    bool placeOnPage(const TBand& band, std::vector<TElement>& els, size_t base);
    bool settle(std::vector<TElement>&& els, double top);

    // Moves the items of an element (in `items`) into a block, `offset` lower.
    static void appendElement(TBlock& dst, std::vector<TPageItem>& items, const TElement& e, double offset) {
        const size_t base = dst.Items.size();
        for (size_t k = e.Begin; k < e.End; ++k) {
            TPageItem& d = dst.Items.emplace_back(std::move(items[k]));
            d.Rect.Top += offset;
        }
        for (const TVarRef& v : e.Vars)
            dst.Vars.push_back({base + v.Item, v.Var});
    }

    // --- components (LayoutComponents.cpp)

    double blockHeight(const TBand& band, const std::vector<TElement>& els) const;
    static double dynamicHeight(double designHeight, const std::vector<std::unique_ptr<TppComponent>>& comps,
                                const std::vector<TElement>& els);
    TBlock toBlock(const TBand& band, std::vector<TElement>&& els, std::vector<TPageItem>&& items);
    // The items of a band's components go into one list, element after element in the order they print (a
    // region's items follow its own), each element a range of it: they move only once more, onto the page.
    std::vector<TPageItem>* items_ = nullptr; // the list of the band being laid out
    // Lays out a band's components into `items` (layoutElements with items_ set).
    std::vector<TElement> layoutBand(TBand& band, std::vector<TPageItem>& items, double x);
    std::vector<TElement> layoutElements(TBand& band, const std::vector<std::unique_ptr<TppComponent>>& comps,
                                         double x);
    TPageItem& newItem() { return items_->emplace_back(); }

    // texts that do not fit, texts too close
    std::vector<TFitEntry> fitEntries_;
    std::vector<TFitMetrics> fitMetrics_;
    TFitWork fitWork_;
    void fitTexts(std::vector<TElement>& els, double x0, const void* site); // site: the component list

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
    static TKind kindOf(const TppComponent& c);
    struct TComponentInfo {
        const TppComponent* Comp = nullptr;
        TKind Kind = TKind::Other;
        unsigned Run = 0; // fieldsRun_ when the kind was decided
        TFieldRef Field;
    };
    // By component list (a band's or a region's), in the list's order, decided again on every run of a body and
    // for a component an event put in the list; with the list's order top to bottom.
    struct TListInfo {
        std::vector<TComponentInfo> Infos;
        std::vector<size_t> Order; // indexes by Top, components at the same height in their order
    };
    std::unordered_map<const void*, TListInfo> infos_;
    TListInfo& infosOf(const std::vector<std::unique_ptr<TppComponent>>& comps);

    // Element lists are reused like item lists.
    std::vector<std::vector<TElement>> elementPool_;
    std::vector<TElement> takeElements();
    void giveElements(std::vector<TElement>&& v);

    TDBPipeline* pipelineOf(const TppComponent& c, TDBPipeline* own) const;

    void addTextItem(const TTextComponent& t, double x, double top, double width, double height, std::string&& text);
    void addBackground(const TTextComponent& t, double x, double height);
    void addSingleText(const TTextComponent& t, double x, std::string&& text, TElement& e, bool fit = true);
    void addMemoText(const TTextComponent& t, double x, const std::string& text, bool stretch, TElement& e);

    void build(TBand& band, const TppComponent& c, TComponentInfo& info, double x0, TElement& e);
    void buildLabel(const TppLabel& l, double x, TElement& e);
    void buildDBText(const TppDBText& d, TFieldRef& field, double x, TElement& e);
    void buildDBCalc(const TppDBCalc& calc, double x, TElement& e);
    void buildSystemVariable(const TppSystemVariable& sv, double x, TElement& e);
    void buildMemo(const TppMemo& m, double x, TElement& e);
    void buildDBMemo(const TppDBMemo& dm, TFieldRef& field, double x, TElement& e);
    void buildImage(const TppImage& img, double x, TElement& e);
    void buildShape(const TppShape& s, double x, TElement& e);
    void buildLine(const TppLine& ln, double x, TElement& e);
    void buildRegion(TBand& band, const TppRegion& r, double x, TElement& e);

    // --- data (LayoutEngine.cpp)

    std::vector<TCalcRef>& calcs(TCustomReport& r);
    struct TRowNumber {
        int Index; // field
        bool Valid; // a number (not null, or text that reads as one)
        double Value;
    };
    std::vector<TRowNumber> rowNumbers_; // the fields summed on the current row, read once
    void accumulate(TCustomReport& r, TDBPipeline* pipe);
    void resetCalcs(TCustomReport& r, const TGroup* group);
    static const std::string& breakText(const TRecord& rec, int index);
    void runBody(TCustomReport& r, double x);
    void openGroup(TCustomReport& r, TGroup& g, double x);
    void closeGroup(TCustomReport& r, TGroup& g, double x);
};

} // namespace report
