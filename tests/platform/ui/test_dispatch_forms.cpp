// The dispatcher, the application object, forms (keys at both levels, shortcuts, focus, modal runs, closing)
// and the message service.
#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>

using namespace ui;
using uitest::Key;

namespace {

// A small form: two edits, a memo and a pop-up menu with Ctrl+P.
class TestForm : public TForm {
public:
    // The owner passed to a control's constructor decides who frees it, while SetParent decides
    // where it appears. Edit1 is made before Edit2, and the tests rely on that as the tab order.
    // OnCreate is set here so that it is in place when CreateForm runs it.
    explicit TestForm(TComponent* owner) : TForm(owner) {
        SetName("TestForm");
        SetClientSize(300, 200);
        Edit1 = new TEdit(this);
        Edit1->SetName("Edit1");
        Edit1->SetParent(this);
        Edit1->SetBounds(8, 8, 100, 21);
        Edit2 = new TEdit(this);
        Edit2->SetName("Edit2");
        Edit2->SetParent(this);
        Edit2->SetBounds(8, 40, 100, 21);
        Menu = new TPopupMenu(this);
        Menu->SetName("Menu");
        // The handler only counts, so a test can tell whether the shortcut ran the item and how
        // often.
        Print1 = Menu->AddItem("Print1", "Imprime", ShortCut('P', ssCtrl), [this](TObject*) { ++printed; });
        SetPopupMenu(Menu);
        OnCreate = [this](TObject*) { ++created; };
    }
    // Plain pointers, because the form is named as owner of these objects and nothing here deletes
    // them.
    TEdit* Edit1;
    TEdit* Edit2;
    TPopupMenu* Menu;
    TMenuItem* Print1;
    int created = 0;
    int printed = 0;
};

// Holds what the tests share: a message service that records boxes and replies from a script, so
// no real box waits for a user, and a TearDown that resets the global state.
struct Fixture : ::testing::Test {
    ScriptedMessageService messages;
    void TearDown() override {
        // The hook and the handler may hold lambdas that refer to locals of a test body that has
        // already returned. They are cleared before the application is destroyed, so nothing that
        // runs during destruction can call them.
        SetModalHook(nullptr);
        Application->OnException = nullptr;
        DestroyApplication();
    }
};

} // namespace

TEST_F(Fixture, DispatcherSwallowsAbortAndRoutesOtherExceptions) {
    std::vector<std::string> handled;
    // before a handler is installed: the default error box, with the platform's closing period
    Dispatch(nullptr, [] { throw rtl::Exception("Falha na leitura"); });
    // ASSERT rather than EXPECT, since the next lines index the list and must not run if it is
    // empty.
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "Falha na leitura.");
    EXPECT_EQ(messages.Shown[0].Kind, mtError);

    Application->OnException = [&](TObject*, const std::exception& e) { handled.push_back(e.what()); };
    // An abort leaves no trace: the handler's list gets no entry and the count of boxes stays at
    // 1.
    Dispatch(nullptr, [] { rtl::Abort(); });
    // A plain std::runtime_error, not derived from the library's exception class, takes the same
    // route. The handler receives the text as thrown, without the period that the box adds.
    Dispatch(nullptr, [] { throw std::runtime_error("ORA-00942: table or view does not exist"); });
    EXPECT_EQ(handled, std::vector<std::string>{"ORA-00942: table or view does not exist"});
    EXPECT_EQ(messages.Shown.size(), 1u);

    // a handler that fails itself ends in the default box, never in Qt
    Application->OnException = [](TObject*, const std::exception&) { throw rtl::Exception("handler broke"); };
    EXPECT_NO_THROW(Dispatch(nullptr, [] { throw rtl::Exception("x"); }));
    ASSERT_EQ(messages.Shown.size(), 2u);
    // The box reports the handler's own failure; the first exception, "x", is not shown.
    EXPECT_EQ(messages.Shown[1].Text, "handler broke.");
}

TEST_F(Fixture, ExceptionInAnEventReachesTheHandlerAndNotQt) {
    std::vector<std::string> handled;
    Application->OnException = [&](TObject* sender, const std::exception& e) {
        handled.push_back(e.what());
        EXPECT_NE(sender, nullptr);
    };
    TestForm* f = nullptr;
    Application->CreateForm(f);
    // The handler throws before touching the character, so it is still 'a' when the edit goes on
    // to take it.
    f->Edit1->OnKeyPress = [](TObject*, Char&) { throw rtl::Exception("boom"); };
    uitest::ShowActive(f);
    f->Edit1->SetFocus();
    Key(Qt::Key_A);
    EXPECT_EQ(handled, std::vector<std::string>{"boom"});
    EXPECT_EQ(f->Edit1->Text(), "a") << "the key goes on when the handler failed";
}

TEST_F(Fixture, CreateFormMakesTheFirstFormMainAndRunsOnCreate) {
    TestForm* a = nullptr;
    TestForm* b = nullptr;
    Application->CreateForm(a);
    Application->CreateForm(b);
    EXPECT_EQ(a->created, 1);
    EXPECT_EQ(Application->MainForm(), a);
    Free(a);
    // Freeing the main form clears the pointer and does not promote b, although b is still alive.
    EXPECT_EQ(Application->MainForm(), nullptr);
    TestForm* c = nullptr;
    Application->CreateForm(c);
    EXPECT_EQ(Application->MainForm(), c) << "the next form after the main form was freed becomes main";
    // The three forms share one name. With a gone, the search finds b, which was created before c.
    EXPECT_EQ(Application->FindComponent("TestForm"), b);
}

TEST_F(Fixture, KeyPreviewAndBothKeyLevels) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    // With key preview on, the form's handlers run before those of the focused edit.
    f->SetKeyPreview(true);
    std::vector<std::string> log;
    // The key comes by reference, and setting it to 0 ends its journey: F5 (116) is logged by the
    // form but never reaches the edit's handler.
    f->OnKeyDown = [&](TObject*, Word& k, TShiftState s) {
        log.push_back("form down " + std::to_string(k) + (s & ssCtrl ? " ctrl" : ""));
        if (k == VK_F5) k = 0; // consumed by the form
    };
    f->OnKeyPress = [&](TObject*, Char& c) {
        log.push_back(std::string("form press ") + static_cast<char>(c));
        if (c == 'x') c = 0;   // dropped
        if (c == 'a') c = 'b'; // replaced
    };
    f->Edit1->OnKeyDown = [&](TObject*, Word& k, TShiftState) { log.push_back("edit down " + std::to_string(k)); };
    uitest::ShowActive(f);
    f->Edit1->SetFocus();
    Key(Qt::Key_X);
    Key(Qt::Key_A);
    Key(Qt::Key_F5);
    EXPECT_EQ(f->Edit1->Text(), "b");
    // Key-down events carry key codes and key-press events carry characters. X passes both levels
    // as 88, then its 'x' is zeroed and nothing is typed. A passes as 65 and its 'a' becomes 'b',
    // the only text left in the edit. F5 stops at the form.
    EXPECT_EQ(log, (std::vector<std::string>{"form down 88", "edit down 88", "form press x", "form down 65",
                                             "edit down 65", "form press a", "form down 116"}));
}

TEST_F(Fixture, PopupShortcutsWorkAnywhereInTheWindow) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    uitest::ShowActive(f);
    // The focus is in an edit while the menu belongs to the form, so the shortcut has to be found
    // at window level.
    f->Edit2->SetFocus();
    Key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(f->printed, 1);
    EXPECT_EQ(f->Edit2->Text(), "") << "the shortcut takes the key";
    f->Print1->SetEnabled(false);
    Key(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(f->printed, 1) << "a disabled item does nothing";
    EXPECT_EQ(f->Edit2->Text(), "") << "but still takes its key";
}

TEST_F(Fixture, FocusEnterExitAndClearingTheActiveControl) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    std::vector<std::string> log;
    f->Edit1->OnEnter = [&](TObject*) { log.push_back("enter1"); };
    f->Edit1->OnExit = [&](TObject*) { log.push_back("exit1"); };
    f->Edit2->OnEnter = [&](TObject*) { log.push_back("enter2"); };
    uitest::ShowActive(f);
    EXPECT_EQ(f->ActiveControl(), f->Edit1) << "the first control in tab order takes the focus on show";
    Key(Qt::Key_Tab);
    EXPECT_EQ(f->ActiveControl(), f->Edit2);
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    // Clearing the active control counts as leaving it, so Edit1 gets its exit event although no
    // other control takes over.
    f->SetActiveControl(nullptr);
    EXPECT_EQ(f->ActiveControl(), nullptr);
    // Showing gives enter1, Tab gives exit1 and enter2, Shift+Tab gives enter1, and clearing gives
    // the last exit1. Edit2 has no exit handler, so leaving it adds no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"enter1", "exit1", "enter2", "enter1", "exit1"}));
}

TEST_F(Fixture, ModalRunEndsThroughModalResultOrClose) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    int closes = 0;
    f->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    // ShowModal does not return until the form is closed, so whatever ends the run must be
    // arranged from this hook. The zero timer puts the action off until the modal event loop is
    // running.
    SetModalHook([](TForm& form) {
        EXPECT_TRUE(form.Showing());
        EXPECT_TRUE(form.Modal());
        QTimer::singleShot(0, [&form] { form.SetModalResult(mrOk); });
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_FALSE(f->Showing());
    EXPECT_EQ(closes, 1) << "a modal form closes through its close event";

    // Closing without setting a result makes ShowModal return mrCancel.
    SetModalHook([](TForm& form) { QTimer::singleShot(0, [&form] { form.Close(); }); });
    EXPECT_EQ(f->ShowModal(), mrCancel);

    // Esc through a menu shortcut while modal
    f->Menu->AddItem("Sair1", "Sair", ShortCut(VK_ESCAPE, 0), [f](TObject*) { f->SetModalResult(mrAbort); });
    // The menu item answers mrAbort rather than mrCancel, so the result shows that Esc went
    // through the shortcut and not through an ordinary close.
    SetModalHook([](TForm&) { QTimer::singleShot(0, [] { uitest::Key(Qt::Key_Escape); }); });
    EXPECT_EQ(f->ShowModal(), mrAbort);
}

TEST_F(Fixture, ClosingANonModalFormNeverEndsTheHostLoop) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The QApplication is shared with the other tests in the process, so its setting is saved here
    // and put back below.
    bool saved = app->quitOnLastWindowClosed();
    app->setQuitOnLastWindowClosed(true);
    int lastClosed = 0;
    // The lambda writes to a local of this test, so the connection must be cut before the test
    // returns.
    auto conn = QObject::connect(app, &QGuiApplication::lastWindowClosed, [&] { ++lastClosed; });
    TestForm* f = nullptr;
    Application->CreateForm(f);
    uitest::ShowActive(f);
    QEventLoop host;
    QTimer::singleShot(0, [&] { f->Widget()->close(); }); // the window's close box
    // The loop runs on for 50 ms, which leaves time for the close and its follow-up events before
    // the count is checked.
    QTimer::singleShot(50, &host, &QEventLoop::quit);
    host.exec();
    // By default closing only hides the form, which is why f can be shown again below.
    EXPECT_FALSE(f->Showing());
    EXPECT_EQ(lastClosed, 0);
    QObject::disconnect(conn);
    app->setQuitOnLastWindowClosed(saved);

    // caFree releases the form once pending messages run
    f->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    bool destroyed = false;
    f->OnDestroy = [&](TObject*) { destroyed = true; };
    uitest::ShowActive(f);
    f->Close();
    // Close only schedules the release, so the form is still alive while its own code is on the
    // stack; ProcessMessages then carries it out.
    EXPECT_FALSE(destroyed);
    Application->ProcessMessages();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

TEST_F(Fixture, OwnedFormsAreFreedWithTheApplication) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    bool destroyed = false;
    f->OnDestroy = [&](TObject*) { destroyed = true; };
    uitest::ShowActive(f);
    // TearDown uses Application and calls DestroyApplication once more after this, so both have to
    // work after an earlier destroy.
    DestroyApplication();
    EXPECT_TRUE(destroyed);
}

TEST_F(Fixture, MessageBoxesGoThroughTheService) {
    // One answer is queued and the first dialog takes it. The MessageBox call below has no
    // scripted answer and still returns IDOK.
    messages.Answers.push_back(mrNo);
    EXPECT_EQ(MessageDlg("Deseja sobrescrever?", mtWarning, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(Application->MessageBox("Texto", ".:: Advertência ::.", MB_OK | MB_ICONWARNING), IDOK);
    ShowMessage("Oi");
    Application->ShowException(rtl::Exception("Falhou"));
    // Boxes are recorded in call order: 0 is MessageDlg, 1 MessageBox, 2 ShowMessage and 3
    // ShowException.
    ASSERT_EQ(messages.Shown.size(), 4u);
    EXPECT_EQ(messages.Shown[0].Caption, "Warning");
    EXPECT_EQ(messages.Shown[0].ButtonTexts, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_EQ(messages.Shown[1].Caption, ".:: Advertência ::.");
    EXPECT_EQ(messages.Shown[1].Kind, mtWarning);
    // a plain notice and the application's error box carry their kind's title, not the program's name
    EXPECT_EQ(messages.Shown[2].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(messages.Shown[2].Kind, mtInformation);
    EXPECT_EQ(messages.Shown[2].Caption, "Information");
    EXPECT_EQ(messages.Shown[3].Kind, mtError);
    EXPECT_EQ(messages.Shown[3].Caption, "Error");
    EXPECT_EQ(messages.Shown[3].Text, "Falhou.");
}

TEST_F(Fixture, ScreenCursorAndAlignment) {
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crDefault);
    // The default cursor removes the override altogether instead of putting an arrow on top, so Qt
    // reports none.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    TestForm* f = nullptr;
    Application->CreateForm(f);
    auto* top = new TPanel(f);
    top->SetParent(f);
    top->SetHeight(37);
    top->SetAlign(alTop);
    auto* bottom = new TPanel(f);
    bottom->SetParent(f);
    bottom->SetHeight(20);
    bottom->SetAlign(alBottom);
    auto* client = new TPanel(f);
    client->SetParent(f);
    client->SetAlign(alClient);
    // The panels were aligned while the form was still 300 by 200; resizing it now shows that the
    // alignment is worked out again.
    f->SetClientSize(400, 300);
    EXPECT_EQ(top->Top(), 0);
    EXPECT_EQ(top->Width(), 400);
    // The bottom panel keeps its height of 20 and starts at 300 - 20 = 280; the client panel gets
    // the 243 pixels between the two.
    EXPECT_EQ(bottom->Top(), 280);
    EXPECT_EQ(client->Top(), 37);
    EXPECT_EQ(client->Height(), 300 - 37 - 20);
}

TEST_F(Fixture, TabVisitsCompositeControlsAsOneControlEach) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    auto* panel = new TPanel(f);
    panel->SetParent(f);
    panel->SetBounds(0, 70, 300, 130);
    auto* combo = new TComboBox(f);
    combo->SetParent(panel);
    combo->SetItems({"um", "dois"});
    auto* group = new TRadioGroup(f);
    group->SetParent(panel);
    group->SetItems({"Analítico", "Sintético"});
    group->SetItemIndex(1);
    auto* date = new TDateEdit(f);
    date->SetParent(panel);
    auto* check = new TCheckBox(f);
    check->SetParent(panel);
    auto* grid = new TDBGrid(f);
    grid->SetParent(panel);
    // The controls come in creation order. The panel is not listed itself, but the controls inside
    // it are.
    std::vector<TWinControl*> expected = {f->Edit1, f->Edit2, combo, group, date, check, grid};
    EXPECT_EQ(f->TabList(), expected);
    int exits = 0;
    for (TWinControl* c : expected)
        c->OnExit = [&](TObject*) { ++exits; };
    uitest::ShowActive(f);
    // A composite control that needed two Tabs would put every later step out of line with the
    // list and also raise the exit count above 7.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f->ActiveControl(), expected[i]) << i;
        EXPECT_TRUE(expected[i]->Focused()) << i;
        Key(Qt::Key_Tab);
    }
    EXPECT_EQ(f->ActiveControl(), f->Edit1) << "wraps around";
    EXPECT_EQ(exits, static_cast<int>(expected.size())) << "one exit per control, none inside one";
    // Item 1 was chosen above, so the focus goes to the second button and not to the first.
    group->SetFocus();
    EXPECT_EQ(QApplication::focusWidget(), group->ButtonWidget(1)) << "the chosen button takes the focus";
}

TEST_F(Fixture, RadioGroupAndCheckBoxEvents) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    auto* group = new TRadioGroup(f);
    group->SetParent(f);
    group->SetItems({"Linha", "Pedido"});
    std::vector<std::string> log;
    group->OnChange = [&](TObject*) { log.push_back("change " + std::to_string(group->ItemIndex())); };
    group->OnClick = [&](TObject*) { log.push_back("click"); };
    group->SetItemIndex(0);
    uitest::ShowActive(f);
    // The point lies near the left edge, on the button's mark, because Qt ignores clicks on the
    // blank area beside a button's text.
    QTest::mouseClick(group->ButtonWidget(1), Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
    EXPECT_EQ(group->ItemIndex(), 1);
    group->SetItemIndex(1); // no change, no event
    // Setting index 0 by code and clicking the second button both log a change followed by a
    // click; setting index 1 again adds nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"change 0", "click", "change 1", "click"}));

    auto* check = new TCheckBox(f);
    check->SetParent(f);
    int clicks = 0;
    check->OnClick = [&](TObject*) { ++clicks; };
    check->SetChecked(true); // by code: the platform runs OnClick too
    QTest::mouseClick(check->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
    EXPECT_FALSE(check->Checked());
    // One click event comes from SetChecked and one from the mouse, which also clears the box
    // again.
    EXPECT_EQ(clicks, 2);

    auto* combo = new TComboBox(f);
    combo->SetParent(f);
    combo->SetStyle(csDropDownList);
    combo->SetItems({"10%", "25%"});
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    // Unlike the radio group above, the combo box takes a new index and text from code without
    // telling its change handler.
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "25%");
    EXPECT_EQ(changes, 0) << "setting the index by code runs no change event";
}

TEST_F(Fixture, AListOnlyComboBoxMadeSoIsTheSameAsOneSwitchedToIt) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    auto* switched = new TComboBox(f);
    switched->SetStyle(csDropDownList);
    auto* made = new TComboBox(f, csDropDownList);
    // The same checks run on both boxes, so a setting applied on only one of the two ways to
    // list-only fails under that box's trace text.
    for (TComboBox* c : {switched, made}) {
        auto* w = static_cast<QComboBox*>(c->Widget());
        SCOPED_TRACE(c == made ? "made list-only" : "switched to list-only");
        EXPECT_EQ(c->Style(), csDropDownList);
        EXPECT_FALSE(w->isEditable());
        // Qt gives a combo box a line edit only while it is editable.
        EXPECT_EQ(w->lineEdit(), nullptr);
        // a long list scrolls, and the keys typed in the open list count as the box's own
        EXPECT_EQ(w->view()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The open list lives in a window of its own, separate from the form, so the mark is
        // looked for on that window.
        EXPECT_TRUE(w->view()->window()->property("uiRouted").toBool());
    }
}

TEST_F(Fixture, DateEditsKeepDaysAndShowTheLibraryFormat) {
    TestForm* f = nullptr;
    Application->CreateForm(f);
    auto* d = new TDateEdit(f);
    d->SetParent(f);
    auto* dt = new TDateEdit(f, dkDateTime);
    dt->SetParent(f);
    rtl::TDateTime when = rtl::EncodeDateTime(2026, 12, 10, 14, 30, 15);
    d->SetDate(when);
    dt->SetDate(when);
    // Both edits got 14:30:15 along with the day; the date edit drops the time, so its value
    // equals the bare date.
    EXPECT_DOUBLE_EQ(d->Date(), rtl::EncodeDate(2026, 12, 10)) << "a date edit has no time part";
    // Dates are counted in days, so 1e-6 is about 0.09 seconds: room for rounding, yet too little
    // to hide a lost second.
    EXPECT_NEAR(dt->Date(), when, 1e-6);
    EXPECT_EQ(d->Text(), "10/12/2026");
    EXPECT_EQ(dt->Text(), "10/12/2026 14:30:15");
    int changes = 0;
    d->OnChange = [&](TObject*) { ++changes; };
    uitest::ShowActive(f);
    d->SetFocus();
    Key(Qt::Key_Up); // steps the day; the value changes when the field is left
    EXPECT_EQ(d->Text(), "11/12/2026");
    EXPECT_EQ(changes, 0);
    // Moving the focus to the other edit is what commits the new day and fires the single change
    // event.
    dt->SetFocus();
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(d->Date(), rtl::EncodeDate(2026, 12, 11));
}
