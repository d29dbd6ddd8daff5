/*
 * Shows a report in a modal window and drives its whole life from the focus of the page field.
 * Execute gives the report to the viewer and blocks in ShowModal; FormShow rearms the form, and
 * the first entry into NumEdit1 reads the data, if a reader was given, and then generates the
 * pages. While that runs, events are still handled, so handlers can be called in the middle of
 * ReadData; FReading, FReadStopped and FExecuted tell them what is under way. The viewer's
 * callbacks bring page number, status text and button states back to the form.
 */
#include "forms/U_Preview.h"

#include "platform/db/DBTables.h"
#include "platform/report/Render.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"
#include "platform/ui/WidgetBridge.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

using namespace ui;

TF_Preview* F_Preview = nullptr;

// The bridge object is both the control's widget and the report viewer, so Viewer() gives access
// to the very object shown on the form.
TppViewerControl::TppViewerControl(TComponent* AOwner) : TWinControl(AOwner) {
    FViewer = new Bridge<report::TViewer>(this);
    SetWidget(FViewer);
    FViewer->setFocusPolicy(Qt::NoFocus); // the keys go to the page field
    SetTabStop(false);
}

namespace {

// The owner is the form for every button, while the parent decides where it appears and what its
// coordinates are relative to.
TSpeedButton* button(TForm* owner, TWinControl* parent, const char* name, const char* caption, const char* hint,
                     int left, int top, int width, int height) {
    auto* b = new TSpeedButton(owner);
    b->SetName(name);
    b->SetBounds(left, top, width, height); // before the parent: a tool bar places children by their Left
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    b->SetFlat(true);
    return b;
}

TLabel* label(TForm* owner, TWinControl* parent, const char* name, const char* caption, int left, int top) {
    auto* l = new TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetCaption(caption);
    return l;
}

TPanel* panel(TForm* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
    auto* p = new TPanel(owner);
    p->SetName(name);
    p->SetBounds(left, top, width, height);
    p->SetParent(parent);
    p->SetCaption("");
    return p;
}

} // namespace

TF_Preview::TF_Preview(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_Preview");
    SetCaption("Visualização");
    SetClientSize(979, 692);
    SetPosition(poScreenCenter);
    SetWindowState(wsMaximized);
    SetFont(TFont{});

    ToolBar1 = new TToolBar(this);
    ToolBar1->SetName("ToolBar1");
    ToolBar1->SetParent(this);
    ToolBar1->SetBounds(0, 0, ClientWidth(), 55);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetButtonWidth(87);
    ToolBar1->SetButtonHeight(50);

    TFont navy;
    navy.Color = clNavy;
    navy.Bold = true;
    // The Left values on the bar run end to end: 0 + 65 = 65, 65 + 65 = 130, 130 + 8 = 138 and 138
    // + 543 = 681, where B_Cancelar goes. A changed width means moving everything after it.
    B_Sair = button(this, ToolBar1, "B_Sair", "&Sair", "Fechar a janela", 0, 0, 65, 50);
    B_Sair->SetFont(navy);
    B_Sair->SetLayout(blGlyphTop);
    B_Imprime = button(this, ToolBar1, "B_Imprime", "&Imprime", "Imprimir o relatório", 65, 0, 65, 50);
    B_Imprime->SetFont(navy);
    B_Imprime->SetLayout(blGlyphTop);
    ToolButton7 = new TToolButton(this);
    ToolButton7->SetName("ToolButton7");
    ToolButton7->SetBounds(130, 0, 8, 50);
    ToolButton7->SetParent(ToolBar1);

    // Panel2 and Panel3 take 155 + 138 = 293 of the 543 pixels; the other 250 are room for
    // FitPageField to widen the page field and push Panel3 to the right.
    Panel4 = panel(this, ToolBar1, "Panel4", 138, 0, 543, 50);
    Panel4->SetBevelOuter(bvNone);
    Panel2 = panel(this, Panel4, "Panel2", 0, 0, 155, 49);
    Panel2->SetBevelInner(bvLowered);
    Label2 = label(this, Panel2, "Label2", "Paginação", 8, 4);
    SpeedButton3 = button(this, Panel2, "SpeedButton3", "|<", "Primeira página", 4, 20, 25, 25);
    SpeedButton4 = button(this, Panel2, "SpeedButton4", "<", "Página anterior", 29, 20, 25, 25);
    NumEdit1 = new controls::TNumEdit(this);
    NumEdit1->SetName("NumEdit1");
    NumEdit1->SetParent(Panel2);
    NumEdit1->SetBounds(58, 21, 34, 24);
    NumEdit1->SetHint("Ir para a página ...");
    NumEdit1->SetShowHint(true);
    NumEdit1->SetAlignment(taCenter);
    NumEdit1->SetDecimals(0);
    NumEdit1->SetShowSeparator(true);
    NumEdit1->SetValue(1);
    TFont pageFont;
    pageFont.Size = 10;
    pageFont.Bold = true;
    NumEdit1->SetFont(pageFont);
    SpeedButton5 = button(this, Panel2, "SpeedButton5", ">", "Próxima página", 96, 20, 25, 25);
    SpeedButton6 = button(this, Panel2, "SpeedButton6", ">|", "Última página", 121, 20, 25, 25);
    Panel3 = panel(this, Panel4, "Panel3", 155, 0, 138, 49);
    Panel3->SetBevelInner(bvLowered);
    Label3 = label(this, Panel3, "Label3", "Zoom", 8, 4);
    AdrockComboBox1 = new TComboBox(this);
    AdrockComboBox1->SetName("AdrockComboBox1");
    AdrockComboBox1->SetParent(Panel3);
    AdrockComboBox1->SetBounds(7, 21, 124, 24);
    AdrockComboBox1->SetStyle(csOwnerDrawFixed);
    AdrockComboBox1->SetHint("Zoom");
    AdrockComboBox1->SetShowHint(true);
    // AdrockComboBox1Change compares these texts literally and reads the number before the percent
    // sign, so a changed caption must be changed there too.
    AdrockComboBox1->SetItems(
        {"Largura da Página", "Página Inteira", "Tamanho Normal", "10%", "25%", "50%", "75%", "100%", "150%"});

    B_Cancelar =
        button(this, ToolBar1, "B_Cancelar", "&Cancelar", "Interromper a geração do relatório", 681, 0, 65, 50);
    B_Cancelar->SetFont(navy);
    B_Cancelar->SetLayout(blGlyphTop);
    B_Cancelar->SetEnabled(false);

    Panel1 = panel(this, this, "Panel1", 0, ClientHeight() - 15, ClientWidth(), 15);
    Panel1->SetAlign(alBottom);
    Panel1->SetBevelOuter(bvNone);
    L_Status = label(this, Panel1, "L_Status", "...", 4, 1);
    TFont status;
    status.Bold = true;
    status.Color = clBlack;
    L_Status->SetFont(status);

    ppViewer1 = new TppViewerControl(this);
    ppViewer1->SetName("ppViewer1");
    ppViewer1->SetParent(this);
    ppViewer1->SetAlign(alClient);
    ppViewer1->SetColor(clBtnShadow);
    report::TViewer& v = ppViewer1->Viewer();
    v.DeadSpace = 30;
    v.SetZoomPercentage(100);
    // This is the setting of item 0, the one FormShow selects without running the change handler,
    // so the two have to agree.
    v.SetZoomSetting(report::TZoomSetting::PageWidth);
    v.OnPageChange = [this](rtl::TObject* s) { Dispatch(s, [&] { ppViewer1PageChange(s); }); };
    v.OnStatusChange = [this](rtl::TObject* s) { Dispatch(s, [&] { ppViewer1StatusChange(s); }); };
    // Generating and printing share one handler, which works out cursor and buttons from the
    // viewer's current flags and so does not depend on which of the two changed.
    v.OnGeneratingChange = [this](rtl::TObject* s) { Dispatch(s, [&] { GeneratingChange(); }); };
    v.OnPrintingChange = [this](rtl::TObject* s) { Dispatch(s, [&] { GeneratingChange(); }); };
    Label1 = label(this, ppViewer1, "Label1", "Label1", 8, 8);
    Label1->SetVisible(false);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    Imprime1 =
        PopupMenu1->AddItem("Imprime1", "Imprime", ShortCut('P', ssCtrl), [this](TObject* s) { Imprime1Click(s); });
    N1 = PopupMenu1->AddItem("N1", "-");
    Irparapgina1 = PopupMenu1->AddItem("Irparapgina1", "Ir para página ...", ShortCut('G', ssCtrl),
                                       [this](TObject* s) { Irparapgina1Click(s); });
    Zoom1 = PopupMenu1->AddItem("Zoom1", "Zoom", ShortCut('Z', ssCtrl), [this](TObject* s) { Zoom1Click(s); });
    N2 = PopupMenu1->AddItem("N2", "-");
    Sair1 = PopupMenu1->AddItem("Sair1", "Sair", ShortCut(VK_ESCAPE, 0), [this](TObject* s) { Sair1Click(s); });
    SetPopupMenu(PopupMenu1);

    B_Sair->OnClick = [this](TObject* s) { B_SairClick(s); };
    B_Imprime->OnClick = [this](TObject* s) { B_ImprimeClick(s); };
    B_Cancelar->OnClick = [this](TObject* s) { B_CancelarClick(s); };
    SpeedButton3->OnClick = [this](TObject* s) { SpeedButton3Click(s); };
    SpeedButton4->OnClick = [this](TObject* s) { SpeedButton4Click(s); };
    SpeedButton5->OnClick = [this](TObject* s) { SpeedButton5Click(s); };
    SpeedButton6->OnClick = [this](TObject* s) { SpeedButton6Click(s); };
    AdrockComboBox1->OnChange = [this](TObject* s) { AdrockComboBox1Change(s); };
    NumEdit1->OnEnter = [this](TObject* s) { NumEdit1Enter(s); };
    NumEdit1->OnExit = [this](TObject* s) { NumEdit1Exit(s); };
    NumEdit1->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { NumEdit1KeyDown(s, k, sh); };
    OnShow = [this](TObject* s) { FormShow(s); };

    // The page field takes the focus first: entering it generates the pages.
    NumEdit1->SetTabOrder(0);
    SetActiveControl(NumEdit1);
}

// The global is cleared only when it points to this form; another instance registered there is
// left alone.
TF_Preview::~TF_Preview() {
    if (F_Preview == this) F_Preview = nullptr;
}

// Returns only when the window has closed. Nothing is generated here: that starts when the page
// field receives the focus.
void TF_Preview::Execute(report::TppReport* Report) {
    ppViewer1->Viewer().SetReport(Report);
    ShowModal();
}

// The read happens inside the modal loop, so its failure is stored and raised again here, once the
// window is gone. Forget drops the database pointer and the reader however the call ends, even by
// an exception. FReadStopped is left as it is, so the caller can still ask ReadStopped()
// afterwards.
void TF_Preview::Execute(report::TppReport* Report, db::TDatabase* Database, std::function<bool()> Read) {
    FDatabase = Database;
    FRead = std::move(Read);
    FReadStopped = false;
    FReadFailure = nullptr;
    struct Forget {
        TF_Preview& f;
        ~Forget() {
            f.FDatabase = nullptr;
            f.FRead = nullptr;
        }
    } forget{*this};
    Execute(Report);
    // The exchange empties the member before the exception leaves, so the form does not hold on to
    // an old failure.
    if (FReadFailure) std::rethrow_exception(std::exchange(FReadFailure, nullptr));
}

// The data are read while the window shows and says so: the database's wait runs the window's events, so it
// paints and takes Esc, "Cancelar" and the close box, which stop the statement.
bool TF_Preview::ReadData() {
    std::function<bool()> read = std::move(FRead);
    // A moved-from std::function has an unspecified state, so it is set to null explicitly:
    // NumEdit1Enter tests FRead to decide whether there is anything to read.
    FRead = nullptr;
    // Set before GeneratingChange, which looks at this flag to enable B_Cancelar; the same order
    // applies when it is cleared below.
    FReading = true;
    GeneratingChange();
    L_Status->SetCaption("Lendo os dados do relatório (Esc interrompe)");
    // Lets the window paint before the read starts. The user may already stop it during this call,
    // which is why FReadStopped is tested before read() is called.
    QCoreApplication::processEvents();
    bool ok = false;
    if (!FReadStopped) {
        struct Wait {
            db::TDatabase* d;
            // The hook is installed only on an open connection; otherwise d is null and there is
            // nothing to undo. The destructor asks again because the connection may be lost during
            // the read, and it runs before FReading is cleared.
            explicit Wait(db::TDatabase* database) : d(database && database->Connected() ? database : nullptr) {
                if (d) d->SetOnWait([] { QCoreApplication::processEvents(); });
            }
            ~Wait() {
                if (d && d->Connected()) d->SetOnWait({});
            }
        } wait(FDatabase);
        try {
            ok = read();
        } catch (...) {
            // a statement the user stopped fails with the database's message for it: nothing to tell
            if (!FReadStopped) FReadFailure = std::current_exception();
        }
    }
    FReading = false;
    GeneratingChange();
    // All three must hold: a read that returned true after the user had stopped it still counts as
    // stopped, and the window closes.
    return ok && !FReadStopped && !FReadFailure;
}

// Does nothing outside a read or on a second call, so every closing route can call it freely. The
// flag is set before the statement is cancelled, because ReadData uses it to tell the failure
// caused by the stop from a real one.
void TF_Preview::StopRead() {
    if (!FReading || FReadStopped) return;
    FReadStopped = true;
    L_Status->SetCaption("Leitura interrompida");
    if (FDatabase) FDatabase->CancelStatement();
}

// Clearing FExecuted makes each showing generate its pages anew; it has to happen before the page
// field is entered.
void TF_Preview::FormShow(TObject*) {
    FExecuted = false;
    AdrockComboBox1->SetItemIndex(0); // by code: the change handler does not run
}

void TF_Preview::NumEdit1Enter(TObject*) {
    if (FExecuted) return;
    FExecuted = true; // first: the field takes the focus again while the pages generate
    if (FRead && !ReadData()) {
        Close();
        return;
    }
    try {
        // Runs until the last page is made, is cancelled or fails. With no report in the viewer
        // nothing happens.
        if (report::TReport* r = ppViewer1->Viewer().Report()) r->PrintToDevices();
    } catch (const report::EGenerationCancelled&) {
        // the pages made so far stay on screen
    } catch (...) {
        // the pages made so far stay on screen, and the failure is told
        ppViewer1->Viewer().GenerationFailed();
        throw;
    }
}

// While the pages generate the window shows the busy cursor (it still takes input) and generation can be stopped;
// printing waits for the last page, so "Imprime" is unavailable until then. While the pages print, the window
// shows the hourglass.
void TF_Preview::GeneratingChange() {
    const report::TViewer& v = ppViewer1->Viewer();
    const bool on = v.Generating() || FReading;
    // Printing wins over generating for the cursor. Idle leaves only "Imprime" enabled, reading or
    // generating only "Cancelar", and printing alone neither of them.
    SetCursor(v.Printing() ? crHourGlass : on ? crAppStart : crDefault);
    B_Cancelar->SetEnabled(on);
    B_Imprime->SetEnabled(!on && !v.Printing());
    Imprime1->SetEnabled(B_Imprime->Enabled());
}

// The window's close box stops a generation as Esc does, and then closes the window.
bool TF_Preview::WidgetEvent(QEvent* e) {
    if (e->type() == QEvent::Close) {
        // The work is stopped before the base class handles the event, so the window does not
        // start closing with a statement still running.
        StopRead();
        ppViewer1->Viewer().CancelGeneration();
    }
    return TForm::WidgetEvent(e);
}

// Stops the work without closing the window, unlike B_SairClick.
void TF_Preview::StopWork() {
    StopRead();
    ppViewer1->Viewer().CancelGeneration();
}

void TF_Preview::NumEdit1Exit(TObject*) {
    // A fraction (only by pasting) does not convert and reaches the exception handler; the page stays.
    report::TViewer& v = ppViewer1->Viewer();
    // Going through text makes the conversion strict: 3 becomes "3" and then 3, with no silent
    // rounding of other values.
    const int page = rtl::StrToInt(rtl::FloatToStr(NumEdit1->Value()));
    // With 12 pages, 0 and 15 are refused and 12 is accepted. Before the first page exists there
    // is no range to check against, and the number goes to the viewer as typed.
    if (v.PageCount() > 0 && (page < 1 || page > v.PageCount())) {
        // there is no such page: the field shows the page on screen again
        MessageBeep(0);
        NumEdit1->SetValue(v.AbsolutePageNo());
        return;
    }
    v.GotoPage(page);
}

// Called on every status and page change, so it measures only when the number of digits changes:
// going from 9 to 10 pages measures "88", while 11 to 99 return early. The field never shrinks,
// since a smaller need gives no growth.
void TF_Preview::FitPageField() {
    const int pages = ppViewer1->Viewer().PageCount();
    if (pages <= 0) return;
    const std::string digits = std::to_string(pages);
    if (static_cast<int>(digits.size()) == FFieldDigits) return;
    FFieldDigits = static_cast<int>(digits.size());
    // the widest number of as many digits, as typed and as shown with its separators
    const double widest = rtl::StrToFloat(std::string(digits.size(), '8'));
    const int need = std::max(NumEdit1->TextWidth(controls::FixedText(widest, 0)),
                              NumEdit1->TextWidth(controls::SeparatedText(widest, 0)));
    const int grow = need - NumEdit1->TextRoom();
    if (grow <= 0) return;
    // Everything moves by the same amount. With grow = 14 the field goes from 34 to 48 wide, the
    // two buttons from 96 and 121 to 110 and 135, and Panel2's width and Panel3's left both from
    // 155 to 169, so the panels still touch.
    NumEdit1->SetWidth(NumEdit1->Width() + grow);
    for (TControl* c :
         {static_cast<TControl*>(SpeedButton5), static_cast<TControl*>(SpeedButton6), static_cast<TControl*>(Panel3)})
        c->SetLeft(c->Left() + grow);
    Panel2->SetWidth(Panel2->Width() + grow);
}

// The viewer takes no focus, so the page field receives the scrolling keys and passes them on as
// viewer movements.
void TF_Preview::NumEdit1KeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
    report::TViewer& v = ppViewer1->Viewer();
    // The scroll position that shows the end of the page: a range of 1000 in a window of 600 gives
    // 400. It is worked out at each call, so after PriorPage it measures the page just reached.
    auto bottom = [&] { return v.VertRange() - v.ClientHeight(); };
    // An exact comparison: Ctrl together with Shift or Alt does not count, and then Home and End
    // move within the page.
    const bool ctrlOnly = KeyShift(Shift) == ssCtrl;
    switch (Key) {
    case VK_RETURN:
        NumEdit1Exit(Sender);
        Key = 0; // Enter is the field's own key: it goes to the page and does not beep as a refused character
        break;
    case VK_PRIOR:
        // Only from the very top does the key turn the page, landing at the end of the previous
        // one so that reading backwards is continuous; elsewhere it scrolls by ten steps.
        if (v.VertPosition() == 0) {
            v.PriorPage();
            v.SetVertPosition(bottom());
        } else {
            v.SetVertPosition(v.VertPosition() - 10 * v.VertIncrement());
        }
        break;
    case VK_NEXT:
        // A page that fits in the window has a bottom of zero or less, so the key turns it at
        // once. The next page starts at its top.
        if (v.VertPosition() >= bottom()) {
            v.NextPage();
            v.SetVertPosition(0);
        } else {
            v.SetVertPosition(v.VertPosition() + 10 * v.VertIncrement());
        }
        break;
    case VK_END:
        if (ctrlOnly)
            v.LastPage();
        else
            v.SetVertPosition(bottom());
        break;
    case VK_HOME:
        if (ctrlOnly)
            v.FirstPage();
        else
            v.SetVertPosition(0);
        break;
    case VK_LEFT:
        v.SetHorzPosition(v.HorzPosition() - v.HorzIncrement());
        break;
    case VK_UP:
        v.SetVertPosition(v.VertPosition() - v.VertIncrement());
        break;
    case VK_RIGHT:
        v.SetHorzPosition(v.HorzPosition() + v.HorzIncrement());
        break;
    case VK_DOWN:
        v.SetVertPosition(v.VertPosition() + v.VertIncrement());
        break;
    default:
        break;
    }
}

void TF_Preview::ppViewer1PageChange(TObject*) {
    // Widened first, so that the new number has room. Setting the value does not navigate: only
    // leaving the field or Enter calls GotoPage.
    FitPageField();
    NumEdit1->SetValue(ppViewer1->Viewer().AbsolutePageNo());
}

void TF_Preview::ppViewer1StatusChange(TObject*) {
    FitPageField(); // the page count grows while the pages generate
    L_Status->SetCaption(ppViewer1->Viewer().Status());
}

// The four navigation buttons only move the viewer; the page field follows through OnPageChange.
void TF_Preview::SpeedButton3Click(TObject*) {
    ppViewer1->Viewer().FirstPage();
}
void TF_Preview::SpeedButton4Click(TObject*) {
    ppViewer1->Viewer().PriorPage();
}
void TF_Preview::SpeedButton5Click(TObject*) {
    ppViewer1->Viewer().NextPage();
}
void TF_Preview::SpeedButton6Click(TObject*) {
    ppViewer1->Viewer().LastPage();
}

// "75%" loses its last character and becomes 75; "Tamanho Normal" and "100%" lead to the same
// zoom.
void TF_Preview::AdrockComboBox1Change(TObject*) {
    report::TViewer& v = ppViewer1->Viewer();
    std::string item = AdrockComboBox1->ItemIndex() >= 0 ? AdrockComboBox1->Items()[AdrockComboBox1->ItemIndex()] : "";
    if (item == "Largura da Página")
        v.SetZoomSetting(report::TZoomSetting::PageWidth);
    else if (item == "Página Inteira")
        v.SetZoomSetting(report::TZoomSetting::WholePage);
    else if (item == "Tamanho Normal")
        v.SetZoomPercentage(100);
    else if (!item.empty() && item.back() == '%')
        v.SetZoomPercentage(rtl::StrToInt(item.substr(0, item.size() - 1)));
    // Gives the keys back to paging and scrolling. The entry handler runs again, but FExecuted
    // keeps it from generating a second time.
    NumEdit1->SetFocus();
}

void TF_Preview::B_ImprimeClick(TObject*) {
    try {
        ppViewer1->Viewer().Print();
        // the status line names the queue and the job the printing system took
        const std::string aceito = report::AcceptedText(ppViewer1->Viewer().LastPrint(), ui::ActiveLanguageNumber());
        if (!aceito.empty()) L_Status->SetCaption(aceito);
    } catch (const report::EPrintRefused& e) {
        // the printing system did not take the report: nothing was printed, and the user is told why
        ui::ShowMessage(e.Text(ui::ActiveLanguageNumber()));
    }
}
void TF_Preview::B_SairClick(TObject*) {
    StopRead();
    ppViewer1->Viewer().CancelGeneration();
    Close();
}
void TF_Preview::B_CancelarClick(TObject*) {
    // while the data are read there is nothing to show yet: the window closes
    if (FReading) {
        // This click is handled inside ReadData's own event processing, so the read is still on
        // the call stack: it ends after this handler returns, and ReadData then reports false.
        StopRead();
        Close();
        return;
    }
    ppViewer1->Viewer().CancelGeneration();
}
// Goes through the button, so the menu and its shortcut obey the same enabled state and do nothing
// while pages are being made.
void TF_Preview::Imprime1Click(TObject*) {
    if (B_Imprime->Enabled()) B_Imprime->Click();
}
void TF_Preview::Irparapgina1Click(TObject*) {
    NumEdit1->SetFocus();
}
// Moving the focus out of the page field runs its exit handler, so a number typed there is applied
// first.
void TF_Preview::Zoom1Click(TObject*) {
    AdrockComboBox1->SetFocus();
}
// During a read one Esc stops it and closes the window, through B_CancelarClick; during generation
// the first Esc keeps the pages and a second one closes.
void TF_Preview::Sair1Click(TObject*) {
    // Esc stops a generation first; once the pages are there it closes the window
    if (ppViewer1->Viewer().Generating() || FReading)
        B_Cancelar->Click();
    else
        B_Sair->Click();
}
