// TF_Preview: a report on screen, page by page, with page navigation, zoom, printing and closing, all also
// reachable from the keyboard. Page 1 shows as soon as it is made; the user pages through what is ready while the
// rest generates, and Esc or "Cancelar" stops a long generation keeping the pages made. A report whose data is read
// by the preview itself shows the window at once, saying it is reading; Esc, "Cancelar" or the close box then stop
// the database's statement and the window closes.
#pragma once

#include "controls/NumEdit.h"
#include "platform/report/Viewer.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

#include <exception>
#include <functional>

namespace db {
class TDatabase;
}

// The screen viewer of the report engine as a control of a form.
class TppViewerControl : public ui::TWinControl {
public:
    explicit TppViewerControl(ui::TComponent* AOwner);
    std::string ClassName() const override { return "TppViewer"; }
    report::TViewer& Viewer() const { return *FViewer; }

private:
    report::TViewer* FViewer;
};

class TF_Preview : public ui::TForm {
public:
    explicit TF_Preview(ui::TComponent* AOwner);
    ~TF_Preview() override;
    std::string ClassName() const override { return "TF_Preview"; }

    TppViewerControl* ppViewer1;
    ui::TLabel* Label1;
    ui::TPanel* Panel1;
    ui::TLabel* L_Status;
    ui::TToolBar* ToolBar1;
    ui::TSpeedButton* B_Sair;
    ui::TSpeedButton* B_Imprime;
    ui::TSpeedButton* B_Cancelar; // enabled while the pages generate
    ui::TToolButton* ToolButton7;
    ui::TPanel* Panel4;
    ui::TPanel* Panel2;
    ui::TLabel* Label2;
    ui::TSpeedButton* SpeedButton3;
    ui::TSpeedButton* SpeedButton4;
    controls::TNumEdit* NumEdit1;
    ui::TSpeedButton* SpeedButton5;
    ui::TSpeedButton* SpeedButton6;
    ui::TPanel* Panel3;
    ui::TLabel* Label3;
    ui::TComboBox* AdrockComboBox1;
    ui::TPopupMenu* PopupMenu1;
    ui::TMenuItem* Imprime1;
    ui::TMenuItem* N1;
    ui::TMenuItem* Irparapgina1;
    ui::TMenuItem* Zoom1;
    ui::TMenuItem* N2;
    ui::TMenuItem* Sair1;

    // Shows the report (already set up for the screen device) modally; the form does not own it.
    void Execute(report::TppReport* Report);
    // The same, the report's data read first by `Read` on `Database` once the window shows (false: nothing to show,
    // the window closes). A failure of the read closes the window and is raised here.
    void Execute(report::TppReport* Report, db::TDatabase* Database, std::function<bool()> Read);
    // The read was stopped by the user (Esc, "Cancelar", the close box).
    bool ReadStopped() const { return FReadStopped; }

    virtual void FormShow(ui::TObject* Sender);
    virtual void NumEdit1Enter(ui::TObject* Sender);
    virtual void NumEdit1Exit(ui::TObject* Sender);
    virtual void NumEdit1KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    virtual void ppViewer1PageChange(ui::TObject* Sender);
    virtual void ppViewer1StatusChange(ui::TObject* Sender);
    virtual void SpeedButton3Click(ui::TObject* Sender);
    virtual void SpeedButton4Click(ui::TObject* Sender);
    virtual void SpeedButton5Click(ui::TObject* Sender);
    virtual void SpeedButton6Click(ui::TObject* Sender);
    virtual void AdrockComboBox1Change(ui::TObject* Sender);
    virtual void B_ImprimeClick(ui::TObject* Sender);
    virtual void B_SairClick(ui::TObject* Sender);
    virtual void B_CancelarClick(ui::TObject* Sender);
    virtual void Imprime1Click(ui::TObject* Sender);
    virtual void Irparapgina1Click(ui::TObject* Sender);
    virtual void Zoom1Click(ui::TObject* Sender);
    virtual void Sair1Click(ui::TObject* Sender);

    bool Executed() const { return FExecuted; }
    void StopWork() override; // stops the read and the generation, as Esc does
    bool WidgetEvent(QEvent* e) override;

private:
    // The page field is made wide enough to take and show as many digits as the report has pages (so far); the
    // controls to its right move along.
    void FitPageField();
    void GeneratingChange();
    bool ReadData(); // false: the window is to close
    void StopRead();
    db::TDatabase* FDatabase = nullptr;
    std::function<bool()> FRead;
    bool FReading = false, FReadStopped = false;
    std::exception_ptr FReadFailure;
    int FFieldDigits = 0; // digits the page field was last made wide enough for
    bool FExecuted = false; // the report's pages were generated for this showing
};

extern TF_Preview* F_Preview;
