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

} // namespace ui
