// Message boxes (through a replaceable service) and the open, save and print dialogs.
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Types.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QPrinter;

namespace ui {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = std::vector<TMsgDlgBtn>; // in the order shown

// Texts of message boxes in the active language (translators replace them).
struct TMsgDlgTexts {
    // Captions by TMsgDlgType (mtWarning .. mtConfirmation).
    std::string Captions[4] = {"Warning", "Error", "Information", "Confirm"};
    // Button texts by TMsgDlgBtn (mbYes .. mbClose).
    std::string Buttons[12] = {"&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
                               "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help",  "&Close"};
    bool operator==(const TMsgDlgTexts&) const = default;
};
TMsgDlgTexts& MsgDlgTexts();
// The platform's own texts of message boxes in a language (1 Portuguese, 2 Spanish, 3 English, any other
// English). The translation dispatcher gives them to MsgDlgTexts when its language changes.
TMsgDlgTexts StandardMsgDlgTexts(int language);

// One message box as the service receives it (caption and button texts already resolved).
struct TMessageRequest {
    TMsgDlgType Kind = mtInformation;
    std::string Caption;
    std::string Text;
    TMsgDlgButtons Buttons;
    std::vector<std::string> ButtonTexts;
};

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // Shows the box and returns the modal result of the chosen button (mrCancel/mrNo when closed).
    virtual TModalResult Show(const TMessageRequest& request) = 0;
};
IMessageService& MessageService();
// Installs a service (not owned); nullptr restores the Qt message box.
void SetMessageService(IMessageService* service);

// Test double: records every box and answers from a script (the first button when the script is empty).
// Installs itself for its lifetime.
class ScriptedMessageService : public IMessageService {
public:
    ScriptedMessageService();
    ~ScriptedMessageService() override;
    TModalResult Show(const TMessageRequest& request) override;
    std::vector<TMessageRequest> Shown;
    std::deque<TModalResult> Answers;
    // Called for each box before it answers (may act on the application, e.g. check state).
    std::function<void(const TMessageRequest&)> OnShow;

private:
    IMessageService* FPrevious;
};

TModalResult ModalResultOf(TMsgDlgBtn b);
TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, const TMsgDlgButtons& buttons, int helpContext = 0);
// A plain notice: an information box with OK.
void ShowMessage(const std::string& text);

// ---- file and print dialogs ----
// A hook runs instead of the real dialog when set (tests); it fills the dialog and returns the user's answer.
using TDialogHook = std::function<bool(TComponent& dialog)>;
void SetDialogHook(TDialogHook hook);

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
    std::string ClassName() const override { return "TOpenDialog"; }
    std::string FileName;
    std::string DefaultExt; // without the dot
    std::string Filter;     // "Excel|*.xlsx|PDF|*.pdf"
    std::string Title;
    std::string InitialDir;
    virtual bool Execute();

protected:
    virtual bool SaveMode() const { return false; }
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
    std::string ClassName() const override { return "TSaveDialog"; }

protected:
    bool SaveMode() const override { return true; }
};

enum TPrintRange { prAllPages, prSelection, prPageNums };

class TPrintDialog : public TComponent {
public:
    explicit TPrintDialog(TComponent* AOwner);
    ~TPrintDialog() override;
    std::string ClassName() const override { return "TPrintDialog"; }
    bool AllowPageNums = false;
    int FromPage = 0;
    int ToPage = 0;
    int MinPage = 0;
    int MaxPage = 0;
    int Copies = 1;
    TPrintRange PrintRange = prAllPages;
    // The printer the dialog configures (the system's default printer until changed).
    QPrinter* Printer();
    bool Execute();

private:
    QPrinter* FPrinter = nullptr;
};

} // namespace ui
