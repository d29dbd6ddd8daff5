/*
 * Builds the common frame of the windows: a white strip at the top that carries a tool bar, and
 * the buttons placed on it. BuildToolStrip works on a form passed to it and returns plain
 * pointers, which the constructor copies into its fields. The form owns the controls, so callers
 * must not delete them. NewToolButton extends the bar from left to right in the order of the
 * calls.
 */
#include "forms/C_Global_Form5.h"

#include <algorithm>

using namespace ui;

TToolStrip BuildToolStrip(TForm* form) {
    TToolStrip s{};
    s.Panel_ToolBar = new TPanel(form);
    s.Panel_ToolBar->SetName("Panel_ToolBar");
    s.Panel_ToolBar->SetParent(form);
    // The strip is 37 high: the top panel fills the first 5, the tool bar starts at 5 with a
    // height of 30, and the bevel's line closes the bottom edge.
    s.Panel_ToolBar->SetBounds(0, 0, form->ClientWidth(), 37);
    s.Panel_ToolBar->SetAlign(alTop);
    s.Panel_ToolBar->SetBevelOuter(bvNone);
    s.Panel_ToolBar->SetColor(clWhite);

    s.Bevel_Panel = new TBevel(form);
    s.Bevel_Panel->SetName("Bevel_Panel");
    s.Bevel_Panel->SetParent(s.Panel_ToolBar);
    s.Bevel_Panel->SetBounds(0, 34, form->ClientWidth(), 3);
    s.Bevel_Panel->SetAlign(alBottom);
    s.Bevel_Panel->SetShape(bsBottomLine);

    s.Panel_TopToolBar = new TPanel(form);
    s.Panel_TopToolBar->SetName("Panel_TopToolBar");
    s.Panel_TopToolBar->SetParent(s.Panel_ToolBar);
    s.Panel_TopToolBar->SetBounds(0, 0, form->ClientWidth(), 5);
    s.Panel_TopToolBar->SetAlign(alTop);
    s.Panel_TopToolBar->SetBevelOuter(bvNone);
    s.Panel_TopToolBar->SetColor(clWhite);

    s.ToolBar1 = new TToolBar(form);
    s.ToolBar1->SetName("ToolBar1");
    s.ToolBar1->SetParent(s.Panel_ToolBar);
    s.ToolBar1->SetBounds(0, 5, form->ClientWidth(), 30);
    s.ToolBar1->SetAlign(alTop); // under the top strip, as wide as the window
    s.ToolBar1->SetButtonWidth(70);
    s.ToolBar1->SetButtonHeight(26);
    s.ToolBar1->SetColor(clWhite);
    s.ToolBar1->SetFlat(false);
    return s;
}

TSpeedButton* NewToolButton(TForm* owner, TToolBar* bar, const std::string& name, const std::string& caption,
                            const std::string& hint) {
    auto* b = new TSpeedButton(owner);
    b->SetName(name);
    b->SetParent(bar);
    // appended after whatever the bar holds
    int right = 0;
    // The new button is already a child of the bar, so it is skipped when the rightmost edge is
    // sought. If the bar holds only a control at 0 with width 1, the button goes to 1, and the
    // next one to 66.
    for (int i = 0; i < bar->ControlCount(); ++i)
        if (bar->Controls(i) != b) right = std::max(right, bar->Controls(i)->Left() + bar->Controls(i)->Width());
    b->SetBounds(right, 0, 65, 26);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    b->SetFlat(true);
    b->SetLayout(blGlyphTop);
    TFont f;
    f.Color = clNavy;
    f.Bold = true;
    b->SetFont(f);
    return b;
}

TF_Global_Form5::TF_Global_Form5(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_Global_Form5");
    SetCaption("<Inserir um Título>");
    SetBorderStyle(bsSingle);
    // The size is set before BuildToolStrip, which takes its widths from ClientWidth().
    SetClientSize(398, 210);
    SetColor(clBtnFace);
    SetFont(TFont{});
    SetPosition(poScreenCenter);
    TToolStrip s = BuildToolStrip(this);
    Panel_ToolBar = s.Panel_ToolBar;
    Bevel_Panel = s.Bevel_Panel;
    Panel_TopToolBar = s.Panel_TopToolBar;
    ToolBar1 = s.ToolBar1;
    // Created after the strip because it needs ToolBar1 as its parent.
    Panel_Separator_1 = new TPanel(this);
    Panel_Separator_1->SetName("Panel_Separator_1");
    Panel_Separator_1->SetParent(ToolBar1);
    Panel_Separator_1->SetBounds(0, 0, 1, 26);
    Panel_Separator_1->SetBevelOuter(bvNone);
    Panel_Separator_1->SetColor(clWhite);
}
