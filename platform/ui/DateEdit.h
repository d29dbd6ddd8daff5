// TDateEdit: the date editor with masked input "dd/mm/yyyy" (and " hh:nn:ss" for dkDateTime). A date typed
// is the date taken wherever the caret was: entering the field, by Tab, by a shortcut or by a click anywhere in
// it, selects its whole text; after a later click, digits that fit the part under the caret replace that part
// and anything longer is a whole date (DateEditRules). Up and Down step the part under the caret; a drop-down
// calendar picks the date, or takes one typed into it by the same rules.
// The value is committed when the user leaves the field (Tab, a click elsewhere, Enter) or picks a day in
// the calendar: OnChange runs then, once, with the final value. A text that is no date, or a year more than
// 100 years from today, is refused with a message naming the text and the value kept, the one the field
// held before. The value is a date-time in days (time part zero for dkDate).
#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DateEditRules.h"

class QKeyEvent;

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
    // An action about to read the date: a text refused keeps the focus, selected, for the user to correct.
    bool TakePendingEdit() override;

protected:
    void ApplyColor() override;

private:
    struct Impl;
    DateEditState State() const;
    void SetState(const DateEditState& st);
    void ShowValue(int caret = 0);
    // Takes the text as the new value, or refuses it with a message and shows the value again (or, with
    // keepText, leaves the text refused selected in the focused field). False when refused.
    bool Commit(bool keepText = false);
    // A key typed into the open calendar; true when the calendar is done with it.
    bool CalendarKey(QKeyEvent* e);
    void SetValue(rtl::TDateTime d);
    std::unique_ptr<Impl> FImpl;
    DateEditRules FRules;
    rtl::TDateTime FValue = 0;
};

// The date editors of the report form behave the same.
using TcxDateEdit = TDateEdit;

} // namespace ui
