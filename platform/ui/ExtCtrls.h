// Panels, bevels, images and radio groups.
#pragma once

#include "platform/ui/Controls.h"

#include <string>
#include <vector>

namespace ui {

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    std::string ClassName() const override { return "TPanel"; }
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut b);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut b);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int w);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    bool WidgetEvent(QEvent* e) override;

protected:
    void ApplyCaption() override;

private:
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    TAlignment FAlignment = taCenter;
};

class TBevel : public TControl {
public:
    explicit TBevel(TComponent* AOwner);
    std::string ClassName() const override { return "TBevel"; }
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle s);
    bool WidgetEvent(QEvent* e) override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

class TImage : public TControl {
public:
    explicit TImage(TComponent* AOwner);
    std::string ClassName() const override { return "TImage"; }
    // Loads a picture (PNG, JPEG, BMP); raises rtl::Exception when the file cannot be read.
    void LoadFromFile(const std::string& fileName);
    void LoadFromData(const std::vector<unsigned char>& data);
    void Clear();
    bool Empty() const;
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v);
    bool Center() const { return FCenter; }
    void SetCenter(bool v);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool v);
    bool WidgetEvent(QEvent* e) override;

private:
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
};

// A group of radio buttons. Changing ItemIndex (by the user or by code) runs OnChange, then OnClick.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    std::string ClassName() const override { return "TRadioGroup"; }
    std::vector<std::string> Items() const { return FItems; }
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    int Columns() const { return FColumns; }
    void SetColumns(int n);
    // The radio button of an item (for tests and layout).
    QWidget* ButtonWidget(int index) const;

    TNotifyEvent OnChange;

    bool SetTextProperty(const std::string& property, const std::string& value) override;
    bool GetTextProperty(const std::string& property, std::string& value) const override;

protected:
    void ApplyCaption() override;

private:
    void Rebuild();
    void UpdateFocusProxy();
    void ButtonToggled(int index, bool on);
    std::vector<std::string> FItems;
    std::vector<QWidget*> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
    bool FUpdating = false;
};

// The grid-suite radio group the report form uses behaves the same.
using TcxRadioGroup = TRadioGroup;

} // namespace ui
