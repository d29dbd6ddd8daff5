// TF_Global_Form5: the white tool strip at the top of every window.
#pragma once

#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TF_Global_Form5 : public ui::TForm {
public:
    explicit TF_Global_Form5(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TF_Global_Form5"; }

    ui::TPanel* Panel_ToolBar;
    ui::TBevel* Bevel_Panel;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar1;
    ui::TPanel* Panel_Separator_1;
};

// Builds the tool strip (Panel_ToolBar with Bevel_Panel, Panel_TopToolBar and ToolBar1) on a form; the print
// base form repeats the same layout.
struct TToolStrip {
    ui::TPanel* Panel_ToolBar;
    ui::TBevel* Bevel_Panel;
    ui::TPanel* Panel_TopToolBar;
    ui::TToolBar* ToolBar1;
};
TToolStrip BuildToolStrip(ui::TForm* form);

// A tool-bar speed button in the forms' house style: flat, navy bold, glyph above the caption, 65 x 26.
ui::TSpeedButton* NewToolButton(ui::TForm* owner, ui::TToolBar* bar, const std::string& name,
                                const std::string& caption, const std::string& hint);
