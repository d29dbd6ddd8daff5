// TF_Single_Form5: adds the close button, Esc through the pop-up menu and Enter as Tab.
#pragma once

#include "forms/C_Global_Form5.h"
#include "platform/ui/Menus.h"

class TF_Single_Form5 : public TF_Global_Form5 {
public:
    explicit TF_Single_Form5(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TF_Single_Form5"; }

    ui::TSpeedButton* B_Sair;
    ui::TPopupMenu* PopupMenu3;
    ui::TMenuItem* Sair1;

    // Handlers, bound by name: a descendant overrides one to replace it (and calls the base to extend it).
    virtual void B_SairClick(ui::TObject* Sender);
    virtual void Sair1Click(ui::TObject* Sender);
    virtual void FormCreate(ui::TObject* Sender);
    virtual void FormKeyPress(ui::TObject* Sender, ui::Char& Key);
    virtual void FormShow(ui::TObject* Sender);
    virtual void FormDestroy(ui::TObject* Sender);
};

// Enter moves to the next control as Tab would; in a grid it selects the next column (wrapping to the
// first) and in a memo it stays a line break. Shared by the forms that navigate with Enter.
void EnterAsTab(ui::TForm& form, ui::Char& key);
