// The date editor's key rules and texts, free of any widget (TDateEdit applies them to its line edit).
#pragma once

#include "platform/rtl/DateUtils.h"

#include <string>
#include <string_view>
#include <utility>

namespace ui {

enum TDateEditKind { dkDate, dkDateTime };

// The text of a date edit with caret and selection. The text is always the whole mask, "dd/mm/yyyy" (and
// " hh:nn:ss"): a digit not typed yet is Blank, the separators never move.
struct DateEditState {
    DateEditState() = default;
    DateEditState(std::string text, int selStart, int selLength)
        : Text(std::move(text)), SelStart(selStart), SelLength(selLength) {}
    std::string Text;
    int SelStart = 0; // caret position (start of the selection)
    int SelLength = 0;
    // The digits and separators typed one after another, and where the caret stood after the last of them: a
    // caret moved or a selection made elsewhere starts a new run.
    std::string Run;
    int RunCaret = -1;
};

class DateEditRules {
public:
    static constexpr char Blank = '_';

    explicit DateEditRules(TDateEditKind kind = dkDate) : Kind(kind) {}
    TDateEditKind Kind;

    int Length() const { return Kind == dkDate ? 10 : 19; }
    // The mask holding a value, in the library's date and time separators.
    std::string Format(rtl::TDateTime value) const;
    // A whole date written out: the mask filled in, or as pasted ("1/2/2026", "01-02-2026 8:30",
    // "01022026", "010220260830", "01022026083015"). A date edit without time ignores a time. False when it
    // is no valid date (an empty part, 31/02, 25:00).
    bool Parse(std::string_view text, rtl::TDateTime& value) const;
    // The value a mask stands for when the field is left. A year left with two digits is of this century;
    // a date-time field takes the date alone (00:00:00) or with hours and minutes (seconds 00). False
    // when the text is none of these (the field keeps its value).
    bool Commit(const std::string& text, rtl::TDateTime& value) const;

    // The keys; each returns false when it is refused (the edit beeps).
    // A digit overwrites the first digit from the caret on (the selection blanked first); a separator
    // completes the part the caret is in ("1_/" gives "01/", a year "26" gives "2026") and goes on to the
    // next one. A whole date typed in one run (eight digits, with or without separators) is that date
    // wherever the caret stood when the run began: the mask is filled with the run from its start. A run
    // begun where no digit is left to overwrite (right of the text) starts a new value.
    bool Type(DateEditState& state, char key) const;
    // Backspace and Delete blank a digit (or the selected ones); the separators stay.
    void Erase(DateEditState& state, bool backward) const;
    // A whole date pasted is the new text; anything else is typed character by character.
    void Paste(DateEditState& state, std::string_view text) const;
    // Up (+1) and Down (-1) step the part under the caret; refused while the text is no valid date.
    bool Step(DateEditState& state, int delta) const;

    // Whether a position of the mask holds a digit.
    bool IsDigitPosition(int pos) const;
    // The mask without any digit typed ("__/__/____").
    std::string EmptyMask() const;

private:
    bool TypeOne(DateEditState& state, char key) const; // one key by the part rules alone
};

} // namespace ui
