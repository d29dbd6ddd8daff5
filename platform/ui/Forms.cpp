/*
 * Runs the application object, its forms and the screen cursor on Qt. Form handlers run through
 * Fire, so their exceptions end in HandleException and do not reach Qt. ShowModal spins its own
 * event loop until SetModalResult, the form's destructor or CloseWindows ends it. Release only
 * queues a form with the application, and FreeReleased deletes it later, from a timer or from
 * ProcessMessages. CloseWindows raises the closing flag, which dialogs and modal loops check
 * before they start.
 */
#include "platform/ui/Forms.h"

#include "platform/rtl/Display.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"
#include "platform/ui/WidgetBridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <dlfcn.h>
#include <unistd.h>

namespace ui {

namespace {
// Made on first use through Application. Code that must not create it by accident, such as a
// form's destructor, tests this pointer instead.
TApplication* g_app = nullptr;
// While set, ShowModal returns mrCancel at once, running modal loops end, and HandleException
// shows nothing.
bool g_closing = false;
// a property the library's own dialogs carry; the report layer's print dialog sets it too
constexpr const char* kLibraryDialog = "torvaLibraryDialog";

bool Offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

void Activate(QWidget* w) {
    // Without a window manager (offscreen, tests) nobody activates the window: do it here so focus works.
    if (Offscreen()) {
        QApplication::setActiveWindow(w);
        return;
    }
    w->raise();
    w->activateWindow();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
void EnsureQApplication() {
    static bool fontsDone = false;
    // A host's application is used as it is, but it has to be a QApplication, since Qt widgets
    // cannot exist without one.
    if (auto* inst = QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(inst))
            throw rtl::Exception("The host's Qt application cannot show windows (no widget support)");
    } else {
        // QApplication keeps referring to argc and argv as long as it lives, so they must not be
        // locals of this call.
        static int argc = 1;
        static char arg0[] = "expedicao";
        static char* argv[] = {arg0, nullptr};
        // Has to be in place while the QApplication constructor picks its platform.
        const rtl::TOffscreenWithoutDisplay platform;
        auto* app = new QApplication(argc, argv); // lives as long as the process
        // Hiding the last form must not end the program.
        app->setQuitOnLastWindowClosed(false);
    }
    // Runs on every call, unlike the fonts, because DestroyApplication takes the routing away and
    // a later call has to bring it back.
    InstallContextMenuRouting();
    if (!fontsDone) {
        fontsDone = true;
        QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "DejaVu Sans", "Arial"});
        QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
        QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "Liberation Sans"});
    }
}

bool Closing() {
    return g_closing;
}

void SetClosing(bool closing) {
    g_closing = closing;
}

void MarkLibraryDialog(QObject* dialog) {
    dialog->setProperty(kLibraryDialog, true);
}

void CloseWindows() {
    // Set first, so that a loop woken below sees the flag and no new modal form starts meanwhile.
    g_closing = true;
    if (!QCoreApplication::instance()) return;
    // The library's dialogs return into the code that opened them, and each form in its modal loop stops its work
    // and ends the loop once the code above it has returned. No form gets its close event: its close handler would
    // take away what the work below it still uses (a report form's statement under its preview).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->property(kLibraryDialog).toBool())
            d->reject();
        BridgeBase* b = BridgeOf(w);
        auto* f = b ? dynamic_cast<TForm*>(b->Control) : nullptr;
        if (!f) continue;
        f->StopWork();
        // This only asks the loop to quit; ShowModal leaves when control is back there. A form
        // shown without a modal loop stops its work and stays as it is.
        if (f->Modal()) f->SetModalResult(mrCancel);
    }
}

TApplication* ApplicationRef::get() const {
    if (!g_app) g_app = new TApplication();
    return g_app;
}

TScreen* ScreenRef::operator->() const {
    static TScreen screen; // goes with the library at unload
    return &screen;
}

void DestroyApplication() {
    RemoveContextMenuRouting();
    RemoveQtLanguage();
    TApplication* app = g_app;
    if (!app) return;
    Free(app);
    g_app = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QWidget>(this, nullptr, Qt::Window);
    SetWidget(w);
    // Closing a form must not make Qt quit the host's application.
    w->setAttribute(Qt::WA_QuitOnClose, false);
    w->resize(320, 240);
    SetTabStop(false);
    FFont = TFont{};
    FParentFont = false;
    w->setFont(ToQFont(FFont));
    SetColor(clBtnFace);
    // The base version is meant: the form's own SetVisible goes through Show and Hide, which run
    // handlers.
    TControl::SetVisible(false);
    ApplyWindowFlags();
}

TForm::~TForm() {
    if (g_app) {
        g_app->CancelRelease(this);
        g_app->FormDestroyed(this);
    }
    // When a form is freed inside ShowModal, its loop has to end too. ShowModal then finds the
    // widget gone and returns mrCancel without touching the form.
    if (FLoop) FLoop->quit();
}

void TForm::AfterConstruction() {
    // Set before OnCreate runs, so a form whose OnCreate raised still gets OnDestroy, while one
    // that never got this far does not.
    FCreated = true;
    Fire(this, OnCreate, this);
}

void TForm::BeforeDestruction() {
    if (Destroying()) return;
    TWinControl::BeforeDestruction();
    if (FCreated) Fire(this, OnDestroy, this);
}

std::string TForm::Caption() const {
    return FCaption;
}

void TForm::SetCaption(const std::string& s) {
    FCaption = s;
    ApplyCaption();
}

void TForm::ApplyCaption() {
    if (Widget()) Widget()->setWindowTitle(ToQString(FCaption));
}

void TForm::SetClientWidth(int w) {
    SetClientSize(w, ClientHeight());
}
void TForm::SetClientHeight(int h) {
    SetClientSize(ClientWidth(), h);
}
void TForm::SetClientSize(int w, int h) {
    if (!Widget()) return;
    if (FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow) {
        // In these styles the minimum and maximum equal the size. Both limits are opened first, or
        // Qt would hold the new size to the old one, and setFixedSize closes them again.
        Widget()->setMinimumSize(0, 0);
        Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        Widget()->resize(w, h);
        Widget()->setFixedSize(w, h);
    } else {
        Widget()->resize(w, h);
    }
    AlignControls();
}

void TForm::SetBorderStyle(TBorderStyle b) {
    FBorderStyle = b;
    ApplyWindowFlags();
    // Passing the current size back fixes it for the styles that cannot be resized.
    SetClientSize(ClientWidth(), ClientHeight());
    // Lifts the limits that an earlier style such as bsDialog may have left, so the user can size
    // the window again.
    if (b == bsSizeable || b == bsSizeToolWin || b == bsNone) {
        Widget()->setMinimumSize(0, 0);
        Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TForm::SetBorderIcons(TBorderIcons b) {
    FBorderIcons = b;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    QWidget* w = Widget();
    if (!w) return;
    // setWindowFlags hides a visible window, so its state is kept here and the window is shown
    // again at the end.
    bool vis = w->isVisible();
    Qt::WindowFlags f = Qt::Window;
    if (FBorderStyle == bsNone) {
        f |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint drops Qt's default title bar, so only the parts named here appear. A
        // bsSingle form with all three icons gets the close and minimize buttons but no maximize
        // button.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (FBorderIcons & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        bool sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
        if ((FBorderIcons & biMinimize) && FBorderStyle != bsDialog) f |= Qt::WindowMinimizeButtonHint;
        if ((FBorderIcons & biMaximize) && sizeable) f |= Qt::WindowMaximizeButtonHint;
        if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) f |= Qt::Tool;
    }
    w->setWindowFlags(f);
    if (vis) w->show();
}

void TForm::SetWindowState(TWindowState s) {
    FWindowState = s;
    // A hidden form only remembers the state, and Show applies it.
    if (!Widget() || !Widget()->isVisible()) return;
    if (s == wsMaximized)
        Widget()->showMaximized();
    else if (s == wsMinimized)
        Widget()->showMinimized();
    else
        Widget()->showNormal();
}

bool TForm::Showing() const {
    return Widget() && Widget()->isVisible();
}

// Goes depth first in the order of Controls(). A hidden control drops out with everything inside
// it, while a container without a tab stop is left out itself but its children are still visited.
std::vector<TWinControl*> TForm::TabList() const {
    std::vector<TWinControl*> out;
    std::function<void(const TWinControl*)> walk = [&](const TWinControl* p) {
        for (int i = 0; i < p->ControlCount(); ++i) {
            auto* c = dynamic_cast<TWinControl*>(p->Controls(i));
            if (!c || !c->Visible()) continue;
            if (c->TabStop() && c->CanFocus()) out.push_back(c);
            walk(c);
        }
    };
    walk(this);
    return out;
}

void TForm::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
    (void)checkTabStop;
    // checkTabStop has no effect, because TabList already leaves out the controls without a tab
    // stop.
    std::vector<TWinControl*> list = TabList();
    if (list.empty()) return;
    auto it = std::find(list.begin(), list.end(), current);
    size_t n = list.size();
    size_t idx;
    // A current control that is null or not in the list starts at the first control going forward
    // and at the last going back.
    if (it == list.end())
        idx = forward ? 0 : n - 1;
    else {
        size_t i = static_cast<size_t>(it - list.begin());
        // Wraps at both ends. Adding n before taking 1 off keeps the unsigned index from running
        // below zero: of 3 controls, back from 0 gives (0 + 3 - 1) % 3 = 2.
        idx = forward ? (i + 1) % n : (i + n - 1) % n;
    }
    list[idx]->SetFocus();
}

void TForm::SetActiveControl(TWinControl* c) {
    if (!c) {
        FPendingFocus = nullptr;
        TWinControl* cur = FActiveControl;
        if (!cur) return;
        if (cur->Widget() && cur->Widget()->hasFocus()) cur->Widget()->clearFocus();
        // clearFocus may already have brought FocusLeft through Qt's focus event. Only if the
        // control is still recorded is it called here, so DoExit runs once.
        if (FActiveControl == cur) FocusLeft(cur);
        return;
    }
    c->SetFocus();
}

// The control may be null only while the form is not showing; after that it is used at once.
void TForm::FocusControl(TWinControl* c) {
    if (!Showing()) {
        // remembered until the form shows
        FPendingFocus = c;
        return;
    }
    if (c->Widget()) c->Widget()->setFocus(Qt::OtherFocusReason);
    // In the active window Qt's focus events did the work (an exit handler may have kept the focus).
    if (QApplication::activeWindow() == Widget()) return;
    if (FActiveControl != c) {
        // the window is not the active one: the platform still moves the form's focused control
        if (FActiveControl) FocusLeft(FActiveControl);
        FocusEntered(c);
    }
}

// Drops the pointers without running DoExit, unlike FocusLeft.
void TForm::ForgetControl(TWinControl* c) {
    if (FActiveControl == c) FActiveControl = nullptr;
    if (FPendingFocus == c) FPendingFocus = nullptr;
}

void TForm::FocusEntered(TWinControl* c) {
    if (FActiveControl == c) return;
    // Recorded before DoEnter, so a second notice for the same control changes nothing and runs no
    // handler.
    FActiveControl = c;
    c->DoEnter();
}

void TForm::FocusLeft(TWinControl* c) {
    if (FActiveControl != c) return;
    // Cleared before DoExit, so an exit handler that moves the focus does not cause a second exit.
    FActiveControl = nullptr;
    c->DoExit();
}

// Asks the popup menus from the control outwards through its parents, and the first one that takes
// the shortcut ends the search.
bool TForm::IsShortCut(TWinControl* from, TShortCut sc) {
    for (TControl* c = from; c; c = c->Parent())
        if (c->PopupMenu() && c->PopupMenu()->IsShortCut(sc)) return true;
    return false;
}

void TForm::SetModalResult(TModalResult r) {
    FModalResult = r;
    // quit() takes effect when control returns to the loop, so the handler that sets the result
    // still runs to its end. mrNone is stored without ending the loop.
    if (FLoop && r != mrNone) FLoop->quit();
}

void TForm::PrepareShow() {
    QWidget* w = Widget();
    if (FPositioned) return;
    // Done once per form, so a position the user chose survives hiding and showing.
    FPositioned = true;
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter || FPosition == poMainFormCenter ||
        FPosition == poOwnerFormCenter) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QRect g = s->availableGeometry();
            // All four centring positions use the available area of the primary screen: a form 320
            // wide on 1920 starts at x 800.
            w->move(g.x() + (g.width() - w->width()) / 2, g.y() + (g.height() - w->height()) / 2);
        }
    }
}

void TForm::StopWork() {}

void TForm::DoShow() {
    Fire(this, OnShow, this);
}

void TForm::Show() {
    QWidget* w = Widget();
    if (!w) return;
    if (w->isVisible()) {
        Activate(w);
        return;
    }
    PrepareShow();
    // The form's own SetVisible(true) would call Show again.
    TControl::SetVisible(true);
    DoShow();
    if (!Widget()) return;
    if (FWindowState == wsMaximized)
        w->showMaximized();
    else if (FWindowState == wsMinimized)
        w->showMinimized();
    else
        w->show();
    Activate(w);
    // A control that asked for the focus before the form showed comes first if it can take it, and
    // otherwise the first one of TabList. The wish is cleared, so it counts for one showing.
    TWinControl* target = FPendingFocus;
    FPendingFocus = nullptr;
    if (!target || !target->CanFocus()) {
        std::vector<TWinControl*> list = TabList();
        target = list.empty() ? nullptr : list.front();
    }
    if (target) FocusControl(target);
}

void TForm::SetVisible(bool v) {
    if (v)
        Show();
    else
        Hide();
}

void TForm::Hide() {
    // The base version again, since the form's own would come back here. OnHide runs on each call,
    // even if the window was hidden already.
    TControl::SetVisible(false);
    if (Widget()) Widget()->hide();
    Fire(this, OnHide, this);
}

void TForm::DoClose(TCloseAction& action) {
    Fire(this, OnClose, this, action);
}

void TForm::Close() {
    // A modal form only gets its result here. ShowModal runs the close query and OnClose once its
    // loop returns, so they are not asked twice.
    if (FModal) {
        SetModalResult(mrCancel);
        return;
    }
    bool canClose = true;
    // Handlers change canClose and action by reference. Dispatch catches what they raise, so after
    // an exception the value stands as it was and the closing goes on from there.
    Fire(this, OnCloseQuery, this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
    case caHide:
        Hide();
        break;
    case caFree:
        Release();
        break;
    case caMinimize:
        if (Widget()) Widget()->showMinimized();
        break;
    default:
        break;
    }
}

void TForm::Release() {
    Application->QueueRelease(this);
}

TModalResult TForm::ShowModal() {
    if (FModal || Showing()) throw rtl::Exception("Cannot make a visible window modal");
    if (g_closing) return mrCancel;
    EnsureQApplication();
    // Turns null when the widget is deleted, which tells the code below that the form may be gone
    // and its members must not be read.
    QPointer<QWidget> w = Widget();
    FModalResult = mrNone;
    FModal = true;
    w->setWindowModality(Qt::ApplicationModal);
    QPointer<QWidget> before = QApplication::activeWindow();
    QEventLoop loop;
    FLoop = &loop;
    auto finish = [&] {
        // The members are reset before Hide, so an OnHide handler finds a form that is no longer
        // modal.
        FLoop = nullptr;
        FModal = false;
        if (w) {
            Hide();
            w->setWindowModality(Qt::NonModal);
        }
        // a window manager gives the activation back to the window the modal one came from; offscreen, do it here
        if (Offscreen() && before && before != w && before->isVisible() && !QApplication::activeWindow())
            Activate(before);
    };
    try {
        Show();
        if (const TModalHook& hook = ModalHook()) hook(*this);
        for (;;) {
            // OnShow, the hook or a refused close may have changed the result by now. A quit()
            // sent before exec() would be lost, so the loop is entered only while there is no
            // result.
            if (FModalResult == mrNone && !g_closing) loop.exec();
            if (!w) return mrCancel; // freed while modal
            if (g_closing) {
                // the library closes: the form is closed without asking it
                FModalResult = mrCancel;
                break;
            }
            if (FModalResult == mrNone) continue;
            // the platform closes a modal form through its close query and close event
            bool canClose = true;
            Fire(this, OnCloseQuery, this, canClose);
            TCloseAction action = canClose ? caHide : caNone;
            if (canClose) DoClose(action);
            // A refused query and an OnClose that answers caNone both drop the result, and the
            // form stays modal.
            if (action == caNone) {
                FModalResult = mrNone;
                continue;
            }
            // Only queues the form, so it is still there for reading the result and for finish().
            if (action == caFree) Release();
            break;
        }
    } catch (...) {
        // Without this the form would stay marked as modal, and FLoop would point to a loop that
        // no longer exists.
        if (w) finish();
        throw;
    }
    // Read before finish(), whose OnHide handler could still change it.
    TModalResult r = FModalResult;
    finish();
    return r;
}

bool TForm::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Close:
        // the window's close box: the form decides (hide, free, or stay)
        e->ignore();
        Close();
        return true;
    case QEvent::WindowActivate:
        Fire(this, OnActivate, this);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // keys that reach the form itself (no focused control)
        return TWinControl::WidgetEvent(e);
    default:
        return TWinControl::WidgetEvent(e);
    }
}

// ---------------------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication() : TComponent(nullptr) {
    SetName("Application");
    std::string exe = ExeName();
    auto slash = exe.find_last_of('/');
    // "/opt/app/prog" gives the title "prog"; if the link cannot be read, the title is empty.
    FTitle = slash == std::string::npos ? exe : exe.substr(slash + 1);
}

namespace {
// Context of the deferred frees: a call still queued dies with it, so none runs (or is destroyed) after the
// library whose code it holds has been unloaded.
std::unique_ptr<QObject>& ReleaseContext() {
    static std::unique_ptr<QObject> context;
    return context;
}
} // namespace

TApplication::~TApplication() {
    ReleaseContext().reset();
    FReleased.clear();
    FMainForm = nullptr;
}

void TApplication::Adopt(TForm* f) {
    // The first form adopted is the main form until it is destroyed; then the next one adopted
    // takes its place.
    if (!FMainForm) FMainForm = f;
}

void TApplication::FormDestroyed(TForm* f) {
    if (FMainForm == f) FMainForm = nullptr;
    CancelRelease(f);
}

std::string TApplication::ExeName() const {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string TApplication::ExeFolder() const {
    std::string exe = ExeName();
    auto pos = exe.find_last_of('/');
    // Keeps the slash at the end, so a file name can be added directly: "/opt/app/prog" gives
    // "/opt/app/".
    return pos == std::string::npos ? std::string("./") : exe.substr(0, pos + 1);
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
    if (dynamic_cast<const rtl::EAbort*>(&e)) return;
    if (g_closing) return; // what failed as the library closed is not the user's concern any more
    // A handler replaces the message box. If it raises in turn, the new exception is shown instead
    // of the first, but EAbort and types outside std::exception end in silence.
    if (OnException) {
        try {
            OnException(sender, e);
            return;
        } catch (const rtl::EAbort&) {
            return;
        } catch (const std::exception& inner) {
            ShowException(inner);
            return;
        } catch (...) {
            return;
        }
    }
    ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    std::string msg = e.what();
    // Adds a full stop after a character that sorts above '.', such as a letter or digit; '.', '!'
    // and ')' get none. The cast makes the bytes of UTF-8 letters count as high, where a signed
    // char would be negative.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    try {
        MessageBox(msg, MsgDlgTexts().Captions[mtError], MB_OK | MB_ICONSTOP);
    } catch (...) {
    }
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    FreeReleased();
}

void TApplication::QueueRelease(TForm* f) {
    // A form queued twice would be freed twice.
    if (std::find(FReleased.begin(), FReleased.end(), f) != FReleased.end()) return;
    FReleased.push_back(f);
    if (f->Widget()) f->Widget()->hide();
    if (QCoreApplication::instance()) {
        auto& context = ReleaseContext();
        if (!context) context = std::make_unique<QObject>();
        // A timer of 0 fires from the event loop, so a handler that releases its own form can
        // normally return first. The application may be gone by then, hence the test of g_app.
        QTimer::singleShot(0, context.get(), [] {
            if (g_app) g_app->FreeReleased();
        });
    }
}

void TApplication::CancelRelease(TComponent* c) {
    auto it = std::find(FReleased.begin(), FReleased.end(), c);
    if (it != FReleased.end()) FReleased.erase(it);
}

void TApplication::FreeReleased() {
    while (!FReleased.empty()) {
        TForm* f = FReleased.front();
        // Taken out before Free, because the form's destructor also searches this queue and
        // handlers may add to it meanwhile.
        FReleased.erase(FReleased.begin());
        if (f->Modal()) {
            // still in its modal loop: free it once the loop has ended
            f->SetModalResult(f->ModalResult() ? f->ModalResult() : mrCancel);
            QueueRelease(f);
            // Going on instead of returning would take the same form again and again, since its
            // loop cannot end before this call returns.
            return;
        }
        Free(f);
    }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    TMessageRequest r;
    r.Text = text;
    r.Caption = caption;
    // The low four bits of flags choose the buttons and the next four the icon; higher bits are
    // ignored. An unknown icon gives mtCustom, which the Qt box shows without an icon, and unknown
    // buttons give OK.
    switch (flags & 0xF0) {
    case MB_ICONSTOP:
        r.Kind = mtError;
        break;
    case MB_ICONQUESTION:
        r.Kind = mtConfirmation;
        break;
    case MB_ICONWARNING:
        r.Kind = mtWarning;
        break;
    case MB_ICONINFORMATION:
        r.Kind = mtInformation;
        break;
    default:
        r.Kind = mtCustom;
        break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        r.Buttons = {mbOK, mbCancel};
        break;
    case MB_ABORTRETRYIGNORE:
        r.Buttons = {mbAbort, mbRetry, mbIgnore};
        break;
    case MB_YESNOCANCEL:
        r.Buttons = {mbYes, mbNo, mbCancel};
        break;
    case MB_YESNO:
        r.Buttons = {mbYes, mbNo};
        break;
    case MB_RETRYCANCEL:
        r.Buttons = {mbRetry, mbCancel};
        break;
    default:
        r.Buttons = {mbOK};
        break;
    }
    for (TMsgDlgBtn b : r.Buttons)
        r.ButtonTexts.push_back(MsgDlgTexts().Buttons[b]);
    return MessageService().Show(r);
}

// ---------------------------------------------------------------------------------------------------------
// TScreen

namespace {
// The cursor is set while a handler works and no event loop runs to send the request on: under X11 it goes
// out now, or the user would see the hourglass only after the work is done.
void EnviaCursorAoServidor() {
#if QT_CONFIG(xcb)
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // There is no X11 connection on other platforms such as offscreen, and then nothing needs
    // sending.
    if (!x11 || !x11->connection()) return;
    using FlushFn = int (*)(xcb_connection_t*);
    static FlushFn flush = [] {
        // RTLD_NOLOAD finds the library only if the process has already loaded it. Otherwise flush
        // stays null and the step is left out; the search is made once.
        void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
        return xcb ? reinterpret_cast<FlushFn>(dlsym(xcb, "xcb_flush")) : nullptr;
    }();
    if (flush) flush(x11->connection());
#endif
}
} // namespace

void TScreen::SetCursor(TCursor c) {
    FCursor = c;
    // Without a GUI application the value is only remembered.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (c == crDefault) {
        if (FOverride) QGuiApplication::restoreOverrideCursor();
        FOverride = false;
        EnviaCursorAoServidor();
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (c) {
    case crHourGlass:
    case crSQLWait:
    case crAppStart:
        shape = Qt::WaitCursor;
        break;
    case crHandPoint:
        shape = Qt::PointingHandCursor;
        break;
    case crIBeam:
        shape = Qt::IBeamCursor;
        break;
    case crCross:
        shape = Qt::CrossCursor;
        break;
    case crNo:
        shape = Qt::ForbiddenCursor;
        break;
    default:
        break;
    }
    // Qt stacks override cursors, but this class keeps at most one there, so a single crDefault
    // undoes any number of changes: crHourGlass, crSQLWait, crDefault make one set, one change and
    // one restore.
    if (FOverride)
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(shape));
    FOverride = true;
    EnviaCursorAoServidor();
}

TForm* TScreen::ActiveForm() const {
    QWidget* w = QApplication::activeWindow();
    return dynamic_cast<TForm*>(TControl::FromWidget(w));
}

// Measures the whole screen, including the parts that PrepareShow leaves out when it centres a
// form; 0 when there is no screen.
int TScreen::Width() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

} // namespace ui
