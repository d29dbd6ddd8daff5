// TDateEdit: the date editor with masked input "dd/mm/yyyy" (and " hh:nn:ss" for dkDateTime). A date typed
// is the date taken wherever the caret was: entering the field, by Tab, by a shortcut or by a click anywhere in
// it, selects its whole text, and a whole date typed in one run after a later click replaces the text too. A
// few digits typed after a click overwrite from the caret, part by part (DateEditRules). Up and Down step the
// part under the caret; a drop-down calendar picks the date.
// The value is committed when the user leaves the field (Tab, a click elsewhere, Enter) or picks a day in
// the calendar: OnChange runs then, once, with the final value. A text that is no date is refused with a
// message naming the value kept, the one the field held before. The value is a date-time in days (time
// part zero for dkDate).
#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DateEditRules.h"

#include <memory>
#include <string>

namespace ui {

class TDateEdit : public TWinControl {
public:
    explicit TDateEdit(TComponent* AOwner, TDateEditKind kind = dkDate);
    ~TDateEdit() override;
    std::string ClassName() const override { return "TDateEdit"; }
    // The committed value (what the field held when it was last left).
    rtl::TDateTime Date() const { return FValue; }
    // Sets the value at once (OnChange when it differs).
    void SetDate(rtl::TDateTime d);
    TDateEditKind Kind() const { return FRules.Kind; }
    void SetKind(TDateEditKind k);
    std::string Caption() const override; // the text as shown ("dd/mm/yyyy" or "dd/mm/yyyy hh:nn:ss")
    // Opens the drop-down calendar (as its button does).
    void DropDown();

    TNotifyEvent OnChange;

    bool WidgetEvent(QEvent* e) override;
    void DoEnter() override;
    void DoExit() override;

protected:
    void ApplyColor() override;

private:
    struct Impl;
    DateEditState State() const;
    void SetState(const DateEditState& st);
    void ShowValue(int caret = 0);
    // Takes the text as the new value, or refuses it with a message and shows the value again.
    void Commit();
    void SetValue(rtl::TDateTime d);
    std::unique_ptr<Impl> FImpl;
    DateEditRules FRules;
    rtl::TDateTime FValue = 0;
};

// The date editors of the report form behave the same.
using TcxDateEdit = TDateEdit;

} // namespace ui
