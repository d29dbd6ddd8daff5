// Replaceable services of the form layer: beep, clipboard, local clock, the modal-loop hook.
#pragma once

#include "platform/rtl/DateUtils.h"

#include <functional>
#include <string>

namespace ui {

class TForm;

// The system beep (type 0 is the default sound).
void MessageBeep(unsigned type = 0);
// Replaces the beep (nullptr restores the real one).
void SetBeepHandler(std::function<void(unsigned type)> handler);

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void SetAsText(const std::string& text) = 0;
    virtual std::string AsText() = 0;
};
IClipboard* Clipboard();
// Installs a clipboard (not owned); nullptr restores the system clipboard.
void SetClipboard(IClipboard* clipboard);

// Clipboard double for tests: keeps the text in memory. Installs itself for its lifetime.
class MemoryClipboard : public IClipboard {
public:
    MemoryClipboard();
    ~MemoryClipboard() override;
    void SetAsText(const std::string& text) override { Text = text; }
    std::string AsText() override { return Text; }
    std::string Text;

private:
    IClipboard* FPrevious;
};

// The local clock (date-time in days); replaceable for tests.
rtl::TDateTime LocalNow();
void SetLocalClock(std::function<rtl::TDateTime()> clock);

// Called each time a form has been shown modally and is about to run its modal loop. When the hook sets
// the form's ModalResult (or closes it), the loop does not run.
using TModalHook = std::function<void(TForm& form)>;
void SetModalHook(TModalHook hook);
const TModalHook& ModalHook();

} // namespace ui
