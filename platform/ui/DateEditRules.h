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
    // Where the run began: the text then, and the part it replaces (-1: the run is read as a whole date).
    std::string RunBase;
    int RunPart = -1;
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
    // Keys typed one after another make a run. A run of digits that fits the part under the caret (two for
    // the day, the month and each part of the time, four for the year) replaces that part only. Any other
    // run (more digits, a separator, the whole text selected, a selection over several parts, the caret
    // right of the text) is a whole date read from its first digit: the mask is filled from its start, a
    // separator completing the part it closes ("1/" gives "01/"). A separator that begins a run only moves
    // the caret to the next part. The text never mixes the digits typed with those it held.
    bool Type(DateEditState& state, char key) const;
    // Completes the run in progress as the field is left: a part typed with one digit is that number ("6_"
    // is 06), a year of two digits is of this century, and a whole date given by its day and month alone
    // is of today's year.
    void Finish(DateEditState& state, rtl::TDateTime today) const;
    // Whether a date is at most 100 years before or after today (a year further off is taken for a typing
    // slip and refused).
    static bool NearToday(rtl::TDateTime value, rtl::TDateTime today);
    // Backspace and Delete blank a digit (or the selected ones); the separators stay. Backspace in a run takes
    // its last key back.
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
    int PartAt(int pos) const;
    bool Replay(DateEditState& state) const;         // the text from the run's start and its keys
    bool WholeRun(const DateEditState& state) const; // the run is read as a whole date                          // the
                                                     // part a key typed at pos goes to, -1 right of the text
};

} // namespace ui
