// Forms, the library's application object and the screen.
#pragma once

#include "platform/ui/Controls.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

class QEventLoop;
class QObject;

namespace ui {

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }

    void AfterConstruction() override; // OnCreate
    void BeforeDestruction() override; // OnDestroy

    std::string Caption() const override;
    void SetCaption(const std::string& s) override;
    void SetClientWidth(int w);
    void SetClientHeight(int h);
    void SetClientSize(int w, int h);

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle b);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons b);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition p) { FPosition = p; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState s);
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool v) { FKeyPreview = v; }

    // The control with the focus inside this form (nullptr: none). Setting nullptr takes the focus away from
    // the current one, whose exit handling runs at once.
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* c);
    // Moves the focus to the next (or previous) focusable control in tab order, as the Tab key does.
    void SelectNext(TWinControl* current, bool forward = true, bool checkTabStop = true);
    // All focusable controls of the form in tab order.
    std::vector<TWinControl*> TabList() const;

    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult r);
    bool Modal() const { return FModal; }

    // Shows the form and runs its modal loop until ModalResult is set (Close sets mrCancel); hides it after.
    virtual TModalResult ShowModal();
    // Shows the form non-modally and returns at once.
    virtual void Show();
    virtual void Hide();
    void SetVisible(bool v) override; // Show or Hide
    // Closes the form: modal: ModalResult := mrCancel; otherwise OnCloseQuery, OnClose (default action:
    // hide; caFree releases the form). Never ends the host's event loop.
    void Close();
    // Frees the form once the pending events are processed.
    void Release();
    // The library closes while the form's code may run below (CloseWindows): stops what the form runs (a read, a
    // generation), without closing it. Nothing by default.
    virtual void StopWork();
    bool Showing() const;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    bool WidgetEvent(QEvent* e) override;

    // Shortcuts of pop-up menus: the focused control's and its parents', the form's last.
    bool IsShortCut(TWinControl* from, TShortCut sc);

    // Focus tracking used by the key and focus pipeline.
    void FocusEntered(TWinControl* c);
    void FocusLeft(TWinControl* c);
    void FocusControl(TWinControl* c);
    void ForgetControl(TWinControl* c);

protected:
    virtual void DoShow();
    virtual void DoClose(TCloseAction& action);
    void ApplyCaption() override;

private:
    void PrepareShow();
    void ApplyWindowFlags();
    TBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    bool FKeyPreview = false;
    TWinControl* FActiveControl = nullptr;
    TWinControl* FPendingFocus = nullptr;
    TModalResult FModalResult = mrNone;
    bool FModal = false;
    bool FCreated = false;
    bool FPositioned = false;
    QEventLoop* FLoop = nullptr;
};

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

// The library's own application object: owns the forms it creates, knows the main form, runs the
// exception handler, processes pending messages and frees released forms.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::string ClassName() const override { return "TApplication"; }

    // Creates a form owned by the application and stores it in ref (before its OnCreate runs, as the
    // platform does); the first form created while there is no main form becomes the main form.
    template <class T> T* CreateForm(T*& ref) {
        T* f = new T(this);
        ref = f;
        Adopt(f);
        f->AfterConstruction();
        return f;
    }
    TForm* MainForm() const { return FMainForm; }
    void SetMainForm(TForm* f) { FMainForm = f; }

    std::string Title() const { return FTitle; }
    void SetTitle(const std::string& t) { FTitle = t; }
    // Folder of the host program's executable, with a trailing slash.
    std::string ExeFolder() const;
    std::string ExeName() const;

    // The application's exception handler, or the default message box when none is installed.
    TExceptionEvent OnException;
    void HandleException(TObject* sender, const std::exception& e);
    void ShowException(const std::exception& e);

    void ProcessMessages();
    // A window handle of its own (the platform's library application object has none until asked).
    void HandleNeeded() { FHandleAllocated = true; }
    bool HandleAllocated() const { return FHandleAllocated; }

    // Platform message box (MB_* flags); returns IDOK, IDYES, ...
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags = 0);

    // engine use
    void QueueRelease(TForm* f);
    void CancelRelease(TComponent* c);
    void FreeReleased();
    void FormDestroyed(TForm* f);

private:
    void Adopt(TForm* f);
    TForm* FMainForm = nullptr;
    std::string FTitle;
    bool FHandleAllocated = false;
    std::vector<TForm*> FReleased;
};

// The screen: the global mouse cursor and the active form.
class TScreen {
public:
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor c);
    TForm* ActiveForm() const;
    int Width() const;
    int Height() const;

private:
    TCursor FCursor = crDefault;
    bool FOverride = false;
};

// Access to the global objects: Application->CreateForm(...), Screen->SetCursor(crHourGlass).
struct ApplicationRef {
    TApplication* operator->() const { return get(); }
    TApplication* get() const;
    operator TApplication*() const { return get(); }
};
struct ScreenRef {
    TScreen* operator->() const;
};
inline constexpr ApplicationRef Application{};
inline constexpr ScreenRef Screen{};

// Makes sure a Qt application exists (the host may have created one; if not, the library creates it).
// Raises rtl::Exception when the process has a non-GUI Qt application.
void EnsureQApplication();
// Frees the application object with every form it still owns (unload). Safe to call twice.
void DestroyApplication();

// The library is closing while its own code still runs below (LibExit from a host's timer inside one of the
// library's modal loops): CloseWindows closes the dialogs the library runs, stops the work of its forms (a
// preview's read and pages) and ends their modal loops; the windows go once that code has returned. From then on
// until SetClosing(false) no modal window or dialog opens, a modal loop ends at once and no exception is shown.
void CloseWindows();
bool Closing();
void SetClosing(bool closing);
// Marks a dialog that the library's code runs (exec) as the library's, for CloseWindows.
void MarkLibraryDialog(QObject* dialog);

// Platform MessageBox flags and answers.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

} // namespace ui
