/*
 * Turns requests for message boxes, file choices and print settings into Qt dialogs, or passes
 * them to a replacement. MessageDlg and ShowMessage build a request with its texts resolved and
 * give it to the installed message service, or to the Qt one when none is installed. The file and
 * print dialogs do not use that service: they ask the dialog hook first, and its answer is final.
 * The Qt dialogs are marked before exec, so that CloseWindows can find and reject them.
 */
#include "platform/ui/Dialogs.h"
#include "platform/rtl/Unload.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WidgetBridge.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace ui {

// Callers share one writable object, so a change of language reaches the requests built after it;
// earlier ones hold copies.
TMsgDlgTexts& MsgDlgTexts() {
    static TMsgDlgTexts& texts = rtl::KeptToUnload<TMsgDlgTexts>();
    return texts;
}

// Any language but 1 and 2 keeps the English defaults of the struct. The tables are positional, so
// a new TMsgDlgType or TMsgDlgBtn value needs its text at the same place in each.
TMsgDlgTexts StandardMsgDlgTexts(int language) {
    TMsgDlgTexts t;
    if (language == 1) {
        t = TMsgDlgTexts{{"Aviso", "Erro", "Informação", "Confirmação"},
                         {"&Sim", "&Não", "OK", "Cancelar", "&Abortar", "&Repetir", "&Ignorar", "&Todos",
                          "N&ão para todos", "Sim para &todos", "A&juda", "&Fechar"}};
    } else if (language == 2) {
        t = TMsgDlgTexts{{"Advertencia", "Error", "Información", "Confirmar"},
                         {"&Sí", "&No", "OK", "Cancelar", "&Abortar", "&Reintente", "&Pasar por alto", "&Todo",
                          "N&o a todo", "Sí &a todo", "&Ayudar", "&Cerrar"}};
    }
    return t;
}

// mbHelp has no case and gives mrNone.
TModalResult ModalResultOf(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbClose:
        return mrClose;
    default:
        return mrNone;
    }
}

namespace {
class QtMessageService : public IMessageService {
public:
    // Qt reports the clicked button object and not a modal result, so each button is paired with
    // its result as it is added.
    TModalResult Show(const TMessageRequest& r) override {
        if (Closing()) return mrCancel;
        EnsureQApplication();
        QMessageBox box;
        MarkLibraryDialog(&box);
        switch (r.Kind) {
        case mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        box.setWindowTitle(ToQString(r.Caption));
        box.setText(ToQString(rtl::StringReplace(r.Text, "\r\n", "\n")));
        std::vector<std::pair<QAbstractButton*, TModalResult>> map;
        QAbstractButton* escape = nullptr;
        for (size_t i = 0; i < r.Buttons.size(); ++i) {
            TMsgDlgBtn b = r.Buttons[i];
            // A request built by hand may carry fewer texts than buttons; the rest come from the
            // active language.
            std::string text = i < r.ButtonTexts.size() ? r.ButtonTexts[i] : MsgDlgTexts().Buttons[b];
            QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
            if (b == mbNo || b == mbCancel || b == mbAbort || b == mbNoToAll) role = QMessageBox::RejectRole;
            QPushButton* pb = box.addButton(ToQString(text), role);
            map.emplace_back(pb, ModalResultOf(b));
            // Cancel wins wherever it stands, No counts only while nothing else is chosen, and OK
            // only when alone: Yes/No/Cancel takes No and then Cancel.
            if (b == mbCancel || (b == mbNo && !escape) || (b == mbOK && r.Buttons.size() == 1)) escape = pb;
            if (i == 0) box.setDefaultButton(pb);
        }
        // Abort/Retry/Ignore sets no escape button here, which leaves the choice to Qt's own
        // rules.
        if (escape) box.setEscapeButton(escape);
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        for (auto& [btn, res] : map)
            if (btn == clicked) return res;
        return mrCancel;
    }
};

QtMessageService g_qtService;
// Not owned; null means that g_qtService answers.
IMessageService* g_service = nullptr;
TDialogHook g_dialogHook;

// Resolves all texts up front, so that a replacement service sees what the user would see. An
// empty button list becomes a single OK, and mtCustom takes the application's title because
// Captions ends at mtConfirmation.
TMessageRequest MakeRequest(const std::string& text, TMsgDlgType kind, const TMsgDlgButtons& buttons) {
    TMessageRequest r;
    r.Kind = kind;
    r.Text = text;
    r.Buttons = buttons.empty() ? TMsgDlgButtons{mbOK} : buttons;
    if (kind >= mtWarning && kind <= mtConfirmation)
        r.Caption = MsgDlgTexts().Captions[kind];
    else
        r.Caption = Application->Title();
    for (TMsgDlgBtn b : r.Buttons)
        r.ButtonTexts.push_back(MsgDlgTexts().Buttons[b]);
    return r;
}
} // namespace

IMessageService& MessageService() {
    return g_service ? *g_service : g_qtService;
}
void SetMessageService(IMessageService* service) {
    g_service = service;
}

ScriptedMessageService::ScriptedMessageService() : FPrevious(g_service) {
    g_service = this;
}
// Restores only while it is still the installed service, so that one installed later stays in
// place.
ScriptedMessageService::~ScriptedMessageService() {
    if (g_service == this) g_service = FPrevious;
}

// The box is recorded before OnShow runs, and the answers are read after it, so the callback can
// still queue the answer to this very box.
TModalResult ScriptedMessageService::Show(const TMessageRequest& request) {
    Shown.push_back(request);
    if (OnShow) OnShow(request);
    // Each answer serves one box, front first, and is not checked against the buttons on offer.
    if (!Answers.empty()) {
        TModalResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    return request.Buttons.empty() ? mrOk : ModalResultOf(request.Buttons.front());
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, const TMsgDlgButtons& buttons, int) {
    return MessageService().Show(MakeRequest(text, kind, buttons));
}

void ShowMessage(const std::string& text) {
    MessageService().Show(MakeRequest(text, mtInformation, {mbOK}));
}

// ---------------------------------------------------------------------------------------------------------
void SetDialogHook(TDialogHook hook) {
    g_dialogHook = std::move(hook);
}

// The hook is asked before any Qt object exists, so it needs no QApplication. Without a hook,
// FileName changes only when the user accepts. TSaveDialog shares this code and differs through
// SaveMode().
bool TOpenDialog::Execute() {
    if (g_dialogHook) return g_dialogHook(*this);
    EnsureQApplication();
    QString filter;
    {
        // "Name|*.x|Name2|*.y" -> "Name (*.x);;Name2 (*.y)"
        std::vector<std::string> parts;
        std::string cur;
        for (char c : Filter) {
            if (c == '|') {
                parts.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        // The last part has no | after it and is added here, even when it is empty.
        if (!cur.empty() || !Filter.empty()) parts.push_back(cur);
        // Takes name and pattern in pairs, so a last name without a pattern is dropped.
        // "Excel|*.xlsx;*.xls" becomes "Excel (*.xlsx *.xls)", since Qt separates patterns with
        // spaces.
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            if (!filter.isEmpty()) filter += ";;";
            filter += ToQString(parts[i] + " (" + rtl::StringReplace(parts[i + 1], ";", " ") + ")");
        }
    }
    if (Closing()) return false;
    QFileDialog dlg(nullptr, ToQString(Title), ToQString(InitialDir), filter);
    MarkLibraryDialog(&dlg);
    dlg.setAcceptMode(SaveMode() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet, which saving needs.
    dlg.setFileMode(SaveMode() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!DefaultExt.empty()) dlg.setDefaultSuffix(ToQString(DefaultExt));
    if (!FileName.empty()) dlg.selectFile(ToQString(FileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    FileName = FromQString(dlg.selectedFiles().front());
    return true;
}

TPrintDialog::TPrintDialog(TComponent* AOwner) : TComponent(AOwner) {}
TPrintDialog::~TPrintDialog() {
    delete FPrinter;
}

// Made on first use and then kept, so the settings of one Execute remain for the next one and for
// the code that prints. The dialog owns it, and callers must not delete it.
QPrinter* TPrintDialog::Printer() {
    if (!FPrinter) {
        EnsureQApplication();
        FPrinter = new QPrinter(QPrinter::HighResolution);
    }
    return FPrinter;
}

bool TPrintDialog::Execute() {
    if (g_dialogHook) return g_dialogHook(*this);
    if (Closing()) return false;
    // Printer() also makes sure of the QApplication, which must exist before this dialog is
    // constructed.
    QPrintDialog dlg(Printer());
    MarkLibraryDialog(&dlg);
    QAbstractPrintDialog::PrintDialogOptions o = dlg.options();
    o.setFlag(QAbstractPrintDialog::PrintPageRange, AllowPageNums);
    dlg.setOptions(o);
    // Limits are set only when the last page is known: MinPage 0 and MaxPage 12 give 1 to 12.
    if (MaxPage > 0) dlg.setMinMax(MinPage > 0 ? MinPage : 1, MaxPage);
    if (dlg.exec() != QDialog::Accepted) return false;
    Copies = Printer()->copyCount();
    if (dlg.printRange() == QAbstractPrintDialog::PageRange) {
        PrintRange = prPageNums;
        FromPage = dlg.fromPage();
        ToPage = dlg.toPage();
    } else {
        // FromPage and ToPage keep their earlier values here, so they count only together with
        // prPageNums.
        PrintRange = prAllPages;
    }
    return true;
}

} // namespace ui
