/*
 * Turns an exception into a modal message window and, for one kind of failure, runs an accounting
 * step instead. Translate is the entry: it looks for a marker in the exception's text and either
 * hands over to ProcessaInconsistencias or asks the database for wording, then ends in Exibe,
 * which blocks until the user closes the window. The technical text is kept in sMensagemTecnica
 * before Exibe is called, because the popup menu's copy command reads it while the window is open.
 */
#include "forms/U_Erro.h"

#include "forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Services.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <memory>

TF_Erro* F_Erro = nullptr;

namespace {

// Encodes the image in memory: the buffer writes straight into `bytes`, which is then copied into
// the vector type passed to LoadFromData.
std::vector<unsigned char> PngBytes(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Background: white with a navy band on the left and a thin frame.
std::vector<unsigned char> Fundo(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, 140, h, QColor(0x1f, 0x3a, 0x7a));
    p.setPen(QColor(0x1f, 0x3a, 0x7a));
    // A one-pixel outline reaches one pixel past the given width and height, hence the -1: with
    // the full size the right and bottom edges would fall outside the image.
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();
    return PngBytes(img);
}

// Icon: a red disc with an exclamation mark.
std::vector<unsigned char> Icone(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xc0, 0x20, 0x20));
    p.setPen(Qt::NoPen);
    // For 53 x 57, d is 49 and the disc starts at (2, 4). The bar then covers y 12 to 36 and the
    // dot starts at y 40, which leaves a gap of 4 pixels between them.
    const int d = std::min(w, h) - 4;
    p.drawEllipse((w - d) / 2, (h - d) / 2, d, d);
    p.setBrush(Qt::white);
    p.drawRect(w / 2 - 3, h / 2 - d / 3, 6, d / 2);
    p.drawEllipse(w / 2 - 3, h / 2 + d / 4, 6, 6);
    p.end();
    return PngBytes(img);
}

} // namespace

TF_Erro::TF_Erro(ui::TComponent* AOwner) : ui::TForm(AOwner) {
    SetName("F_Erro");
    SetCaption("Mensagem");
    SetBorderStyle(ui::bsNone);
    SetClientSize(479, 208);
    SetColor(ui::clWhite);
    SetPosition(ui::poScreenCenter);

    Image1 = new ui::TImage(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    Image1->SetAlign(ui::alClient);
    Image1->SetStretch(true);

    SpeedButton1 = new ui::TSpeedButton(this);
    SpeedButton1->SetName("SpeedButton1");
    SpeedButton1->SetParent(this);
    SpeedButton1->SetBounds(270, 169, 100, 25);
    SpeedButton1->SetCaption("&OK");
    SpeedButton1->SetFlat(true);
    ui::TFont f = SpeedButton1->Font();
    f.Color = ui::clNavy;
    f.Bold = true;
    SpeedButton1->SetFont(f);
    SpeedButton1->SetCursor(ui::crHandPoint);
    SpeedButton1->OnClick = [this](ui::TObject* s) { SpeedButton1Click(s); };

    Image2 = new ui::TImage(this);
    Image2->SetName("Image2");
    Image2->SetParent(this);
    Image2->SetBounds(164, 14, 53, 57);

    PopupMenu1 = new ui::TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    Copiarinformaestcnicas1 = PopupMenu1->AddItem("Copiarinformaestcnicas1", "Copiar informações técnicas", 0,
                                                  [this](ui::TObject* s) { Copiarinformaestcnicas1Click(s); });
    // Shares the button's handler, so Enter closes the dialog although the focus is in the memo.
    Fechar1 = PopupMenu1->AddItem("Fechar1", "Fechar", ui::ShortCut(ui::VK_RETURN, 0),
                                  [this](ui::TObject* s) { SpeedButton1Click(s); });

    Memo1 = new ui::TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(this);
    Memo1->SetBounds(159, 71, 305, 90);
    Memo1->SetBorderStyle(ui::bsNone);
    Memo1->SetReadOnly(true);
    Memo1->SetColor(ui::clWhite);
    ui::TFont mf = Memo1->Font();
    mf.Color = ui::clNavy;
    Memo1->SetFont(mf);
    Memo1->SetPopupMenu(PopupMenu1);
    // Image1 fills the whole client area, so the button has to be above it to be seen and clicked.
    SpeedButton1->BringToFront();
    SetActiveControl(Memo1);
}

void TF_Erro::SpeedButton1Click(ui::TObject*) {
    SetModalResult(ui::mrOk);
}

// Joins the text now in the memo and the stored technical text, each under its own heading, so
// that a single paste carries both.
void TF_Erro::Copiarinformaestcnicas1Click(ui::TObject*) {
    auto lista = std::make_unique<rtl::TStringList>();
    lista->Add("****** Mensagem Exibida ******");
    lista->Add(Memo1->Caption());
    lista->Add("");
    lista->Add("****** Mensagem Técnica ******");
    lista->Add(sMensagemTecnica);
    ui::Clipboard()->SetAsText(lista->Text());
}

void TF_Erro::Exibe(const std::string& textoUsuario) {
    if (Modal()) {
        // An error raised while the dialog is up (from its own menu, say): the open dialog takes the new texts.
        Memo1->SetCaption(textoUsuario);
        return;
    }
    // The pictures are drawn the first time the dialog is needed, not at start-up.
    if (Image1->Empty()) Image1->LoadFromData(Fundo(479, 208));
    if (Image2->Empty()) Image2->LoadFromData(Icone(53, 57));
    Memo1->SetCaption(textoUsuario);
    SetActiveControl(Memo1);
    ShowModal();
}

// When the inconsistencies were handled, the method returns with sMensagemTecnica untouched; every
// other route sets it before showing the dialog.
void TF_Erro::Translate(ui::TObject*, const std::exception& E) {
    const std::string mensagem = E.what();

    if (mensagem.find("CTB_ONLINE") != std::string::npos) {
        std::string falha;
        if (ProcessaInconsistencias(falha)) return;
        // The inconsistencies could not be listed: at least tell what went wrong.
        sMensagemTecnica = mensagem + "\r\n" + falha;
        Exibe(mensagem);
        return;
    }

    sMensagemTecnica = mensagem;
    // The pointer form of dynamic_cast gives null for another exception type instead of throwing,
    // so other errors simply go on to the query.
    if (dynamic_cast<const db::EConnectionLost*>(&E)) {
        // the database that would give the user's text is the one just lost: the system's message says it all
        Exibe(mensagem);
        return;
    }
    std::string textoUsuario;
    try {
        auto q = std::make_unique<db::TQuery>();
        q->SetDatabaseName("Data_Base");
        q->SQL().Add("select torva.pkg_erro.mensagem_erro(:1) mensagem from dual");
        // The message is bound as a parameter, so quotes inside it cannot break the statement.
        q->ParamByName("1").SetAsString(mensagem);
        q->Open();
        textoUsuario = q->FieldByName("mensagem")->AsString();
    } catch (const std::exception&) {
        // No database to ask (or it failed): the technical text is all we have.
        textoUsuario = mensagem;
    }
    Exibe(textoUsuario);
}

// Three steps in order: record the inconsistencies, show them, clear them. A failure in the first
// returns at once, with nothing shown or cleared; a failure in the second still lets the clearing
// run. If showing fails with "A" and clearing with "B", falha ends as "A\r\nB".
bool TF_Erro::ProcessaInconsistencias(std::string& falha) {
    auto executa = [](const std::string& bloco) {
        auto q = std::make_unique<db::TQuery>();
        q->SetDatabaseName("Data_Base");
        q->SQL().Add(bloco);
        q->ExecSQL();
    };

    try {
        // The pieces are joined without separators, so the leading spaces are what keep BEGIN
        // apart from the package name.
        executa(std::string("BEGIN") + "  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;" + "END;");
    } catch (const std::exception& e) {
        falha = e.what();
        return false;
    }

    bool ok = true;
    try {
        ui::Application->CreateForm(F_ProcessarContabilizacaoInconsistencia);
        F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->Close();
        // Opened after the recording step, and closed first so that the query runs again. With no
        // rows the form is not shown and the result can still be true.
        F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->Open();
        if (!F_ProcessarContabilizacaoInconsistencia->Q_Inconsistencia->IsEmpty())
            F_ProcessarContabilizacaoInconsistencia->ShowModal();
    } catch (const std::exception& e) {
        falha = e.what();
        ok = false;
    }

    // CreateForm may have thrown before giving the pointer a value, hence the test. Setting it to
    // null keeps a later call from using the released form.
    if (F_ProcessarContabilizacaoInconsistencia) {
        F_ProcessarContabilizacaoInconsistencia->Release();
        F_ProcessarContabilizacaoInconsistencia = nullptr;
    }

    try {
        executa(std::string("BEGIN") + "  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;" +
                "  DELETE TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;" + "END;");
    } catch (const std::exception& e) {
        if (ok)
            falha = e.what();
        else
            falha += "\r\n" + std::string(e.what());
        ok = false;
    }
    return ok;
}
