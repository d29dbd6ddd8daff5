// Speed buttons and tool bars.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/rtl/DateUtils.h"

#include <memory>
#include <string>

namespace ui {

// A flat tool button. OnClick is a plain member: it can be read and replaced at any time.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    std::string ClassName() const override { return "TSpeedButton"; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout l) { FLayout = l; }
    // Loads a glyph picture; raises rtl::Exception when unreadable.
    void LoadGlyph(const std::string& fileName);
    void SetEnabled(bool v) override;

protected:
    void ApplyCaption() override;

private:
    bool FFlat = false;
    TButtonLayout FLayout = blGlyphLeft;
};

// A tool bar: places its children left to right in the order they were put on it.
class TToolBar : public TWinControl {
public:
    explicit TToolBar(TComponent* AOwner);
    std::string ClassName() const override { return "TToolBar"; }
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int w);
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int h);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v) { FFlat = v; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    bool Wrapable() const { return FWrapable; }
    void SetWrapable(bool v) { FWrapable = v; }
    void AlignControls() override;

private:
    int FButtonWidth = 23;
    int FButtonHeight = 22;
    bool FFlat = false;
    bool FTransparent = false;
    bool FWrapable = true;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// A tool-bar divider or separator (the system's forms use them only as gaps with a line).
class TToolButton : public TControl {
public:
    explicit TToolButton(TComponent* AOwner);
    std::string ClassName() const override { return "TToolButton"; }
    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle s);
    bool WidgetEvent(QEvent* e) override;

private:
    TToolButtonStyle FStyle = tbsDivider;
};

enum TDateEditKind { dkDate, dkDateTime };

// Date editor with masked input "dd/mm/yyyy" (and " hh:nn:ss" for dkDateTime), as the platform's date
// editors: typed digits overwrite from the caret and skip the separators; a separator typed inside a part
// completes it ("1/" gives "01/"); with the whole text selected, typing or pasting starts a new value;
// Up and Down step the part under the caret; a drop-down calendar picks the date; a year left with two
// digits is of this century. The value changes as
// soon as the text is a complete, valid date; a text that is not one when the field is left is refused
// with a message and the previous value comes back. The value is a date-time in days (time part zero
// for dkDate).
class TDateEdit : public TWinControl {
public:
    explicit TDateEdit(TComponent* AOwner, TDateEditKind kind = dkDate);
    ~TDateEdit() override;
    std::string ClassName() const override { return "TDateEdit"; }
    rtl::TDateTime Date() const { return FValue; }
    void SetDate(rtl::TDateTime d);
    TDateEditKind Kind() const { return FKind; }
    void SetKind(TDateEditKind k);
    std::string Caption() const override; // the text as shown ("dd/mm/yyyy" or "dd/mm/yyyy hh:nn:ss")
    // Opens the drop-down calendar (as its button does).
    void DropDown();

    TNotifyEvent OnChange;

    bool WidgetEvent(QEvent* e) override;
    void DoExit() override;

protected:
    void ApplyColor() override;

private:
    struct Impl;
    std::string Formata(rtl::TDateTime d) const;
    bool Interpreta(const std::string& text, rtl::TDateTime& out) const;
    void MostraValor();
    void Valida(); // refuses an invalid text (message) and shows the value again
    void Digita(char c);
    void Apaga(bool paraTras);
    void Cola(const std::string& text);
    void Passo(int delta);
    void Confirma(); // the text is a complete, valid date: it becomes the value
    void DefineTexto(const std::string& text, int caret);
    std::unique_ptr<Impl> FImpl;
    TDateEditKind FKind;
    rtl::TDateTime FValue = 0;
};

// The date editors of the report form behave the same.
using TcxDateEdit = TDateEdit;

} // namespace ui
