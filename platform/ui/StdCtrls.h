// Standard controls: labels, edits, memos, check boxes, radio buttons, combo boxes.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/ui/Controls.h"

#include <string>
#include <vector>

namespace ui {

// Where a label that cannot show its whole text cuts it with "...".
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    std::string ClassName() const override { return "TLabel"; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    // "&" marks an accelerator and is not shown ("&&" shows one "&").
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool v);
    // The text as painted (accelerator marks removed).
    std::string DisplayText() const;
    // A fixed-size label whose text is wider than the label ends in "..." and shows the whole text as its hint.
    TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
    void SetEllipsisPosition(TEllipsisPosition p);
    bool WidgetEvent(QEvent* e) override;

protected:
    void ApplyCaption() override;
    void ApplyColor() override;
    void ApplyFont() override;

private:
    void AdjustSize();
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
    TEllipsisPosition FEllipsisPosition = epNone;
};

// Single-line edit; the base of TEdit and of the numeric edit.
class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* AOwner);
    std::string ClassName() const override { return "TCustomEdit"; }

    std::string Caption() const override; // the edit's text
    void SetCaption(const std::string& s) override;
    int SelStart() const;
    void SetSelStart(int pos); // also the caret; clears the selection
    int SelLength() const;
    void SetSelLength(int len);
    std::string SelText() const;
    void SelectAll();
    void ClearSelection();
    void Clear() { SetCaption(""); }
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int n);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool v) { FAutoSelect = v; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle b);
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    // Text alignment inside the window.
    void SetEditAlignment(TAlignment a);

    TNotifyEvent OnChange;

    void DoEnter() override;
    void SetColor(TColor c) override;

protected:
    virtual void Change();
    void ApplyColor() override;

private:
    int FMaxLength = 0;
    bool FAutoSelect = true;
    bool FModified = false;
    TBorderStyle FBorderStyle = bsSingle;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
    std::string ClassName() const override { return "TEdit"; }
};

// Multi-line text. Text() joins the lines with CR LF (no line break after the last one).
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    std::string ClassName() const override { return "TMemo"; }
    std::string Caption() const override;
    void SetCaption(const std::string& s) override; // CR LF, CR or LF all break lines
    rtl::TStringList Lines() const;
    void SetLines(const rtl::TStringList& lines);
    void Clear() { SetCaption(""); }
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle b);
    int SelStart() const;
    void SetSelStart(int pos);
    void SelectAll();

    TNotifyEvent OnChange;

    void SetColor(TColor c) override;

protected:
    void ApplyColor() override;

private:
    bool FWordWrap = true;
    TBorderStyle FBorderStyle = bsSingle;
};

// A check box; changing Checked (by the user or by code) runs OnClick, as on the platform.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    std::string ClassName() const override { return "TCheckBox"; }
    bool Checked() const;
    void SetChecked(bool v);

protected:
    void ApplyCaption() override;
};

class TRadioButton : public TWinControl {
public:
    explicit TRadioButton(TComponent* AOwner);
    std::string ClassName() const override { return "TRadioButton"; }
    bool Checked() const;
    void SetChecked(bool v);

protected:
    void ApplyCaption() override;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// Combo box. OnChange runs on the user's choice or typing only; setting ItemIndex by code does not run it.
class TComboBox : public TWinControl {
public:
    // A combo box that starts in the given style: a list-only box never makes the typing field it would drop.
    explicit TComboBox(TComponent* AOwner, TComboBoxStyle style = csDropDown);
    std::string ClassName() const override { return "TComboBox"; }
    std::vector<std::string> Items() const { return FItems; }
    void SetItems(const std::vector<std::string>& items);
    void AddItem(const std::string& item);
    void ClearItems();
    void DeleteItem(int index);
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    int ItemIndex() const;
    void SetItemIndex(int index);         // -1: no selection
    std::string Caption() const override; // the selected item, or the typed text
    void SetCaption(const std::string& s) override;
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle s);
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int n);
    void DropDown();
    void CloseUp();

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnCloseUp;

    bool SetTextProperty(const std::string& property, const std::string& value) override;
    bool GetTextProperty(const std::string& property, std::string& value) const override;
    void SetColor(TColor c) override;

private:
    void Rebuild();
    std::vector<std::string> FItems;
    TComboBoxStyle FStyle;
    int FDropDownCount = 8;
    bool FUpdating = false;
};

} // namespace ui
