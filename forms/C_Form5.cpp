/*
 * Gives a window its ways to close and its Enter-key navigation. Esc fires the menu item Sair1,
 * which clicks B_Sair, whose handler closes the form. The events are bound to lambdas that call
 * virtual methods, so a descendant's override runs without binding anything again.
 */
#include "forms/C_Form5.h"

#include "platform/ui/DBGrids.h"
#include "platform/ui/StdCtrls.h"

using namespace ui;

void EnterAsTab(TForm& form, Char& key) {
    if (key != 13) return;
    TWinControl* active = form.ActiveControl();
    if (auto* grid = dynamic_cast<TDBGrid*>(active)) {
        // next column, wrapping to the first; the grid still gets the Enter
        int n = grid->ColumnCount();
        // With three columns, index 0 moves to 1 and index 2 returns to 0; a grid without columns
        // is left alone.
        if (n > 0) grid->SetSelectedIndex(grid->SelectedIndex() + 1 < n ? grid->SelectedIndex() + 1 : 0);
        return;
    }
    if (dynamic_cast<TMemo*>(active)) return; // a line break in the memo
    // Clearing the key consumes the Enter, so the active control does not process it as well.
    key = 0;
    form.SelectNext(active, true, true);
}

TF_Single_Form5::TF_Single_Form5(TComponent* AOwner) : TF_Global_Form5(AOwner) {
    SetName("F_Single_Form5");
    SetBorderStyle(bsSizeable);
    SetBorderIcons(biSystemMenu | biMinimize);
    TFont f = Font();
    f.Color = clBlack;
    SetFont(f);
    // Key preview lets the form see each key before the focused control does; FormKeyPress depends
    // on it.
    SetKeyPreview(true);

    B_Sair = NewToolButton(this, ToolBar1, "B_Sair", "&Sair", "Fechar a tela");
    // NewToolButton appends at the right end, so the button has to be moved before the bar is
    // aligned.
    B_Sair->SetLeft(-1); // first on the bar
    ToolBar1->AlignControls();
    B_Sair->OnClick = [this](TObject* s) { B_SairClick(s); };

    PopupMenu3 = new TPopupMenu(this);
    PopupMenu3->SetName("PopupMenu3");
    Sair1 = PopupMenu3->AddItem("Sair1", "&Sair", ShortCut(VK_ESCAPE, 0), [this](TObject* s) { Sair1Click(s); });
    SetPopupMenu(PopupMenu3);

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnKeyPress = [this](TObject* s, Char& k) { FormKeyPress(s, k); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
}

void TF_Single_Form5::B_SairClick(TObject*) {
    Close();
}

void TF_Single_Form5::Sair1Click(TObject*) {
    B_Sair->Click();
}

void TF_Single_Form5::FormCreate(TObject*) {
    // Handles waiting messages during creation, so other event handlers may run before this
    // returns.
    Application->ProcessMessages();
}

void TF_Single_Form5::FormKeyPress(TObject*, Char& Key) {
    EnterAsTab(*this, Key);
}

void TF_Single_Form5::FormShow(TObject*) {}

void TF_Single_Form5::FormDestroy(TObject*) {}
