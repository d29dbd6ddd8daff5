// The date editor: a line edit with the mask "dd/mm/yyyy" (and " hh:nn:ss"), edited part by part.
#include "platform/ui/Buttons.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Services.h"
#include "platform/ui/WidgetBridge.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>

#include <cctype>

namespace ui {

namespace {

constexpr char kVazio = '_'; // a digit not typed yet

struct Parte {
    int inicio, fim; // [inicio, fim) in the text
};
constexpr Parte kPartes[] = {{0, 2}, {3, 5}, {6, 10}, {11, 13}, {14, 16}, {17, 19}};

QDateTime ParaQt(rtl::TDateTime d) {
    int y = 0, m = 0, dd = 0, h = 0, n = 0, s = 0, ms = 0;
    rtl::DecodeDateTime(d, y, m, dd, h, n, s, ms);
    return QDateTime(QDate(y, m, dd), QTime(h, n, s));
}

rtl::TDateTime DeQt(const QDateTime& q) {
    return rtl::EncodeDateTime(q.date().year(), q.date().month(), q.date().day(), q.time().hour(),
                               q.time().minute(), q.time().second());
}

bool Separador(char c) {
    return c == '/' || c == '-' || c == '.' || c == ':' || c == ' ';
}

// A small drop-down arrow for the calendar button.
QIcon IconeCalendario() {
    QPixmap px(12, 12);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    const QPointF seta[] = {{2, 4}, {10, 4}, {6, 9}};
    p.drawPolygon(seta, 3);
    p.end();
    return QIcon(px);
}

} // namespace

struct TDateEdit::Impl {
    QLineEdit* Edit = nullptr;
    std::string Texto; // the text as this control last set it
    bool Ajustando = false;
    QPointer<QCalendarWidget> Calendario;
};

TDateEdit::TDateEdit(TComponent* AOwner, TDateEditKind kind)
    : TWinControl(AOwner), FImpl(std::make_unique<Impl>()), FKind(kind) {
    auto* w = new Bridge<QLineEdit>(this);
    SetWidget(w);
    FImpl->Edit = w;
    w->resize(kind == dkDate ? 90 : 130, 21);
    QAction* abre = w->addAction(IconeCalendario(), QLineEdit::TrailingPosition);
    abre->setToolTip(QString());
    QObject::connect(abre, &QAction::triggered, [this] { Dispatch(this, [this] { DropDown(); }); });
    // Text changed by other ways than keys (the edit's own menu, a middle-click paste): a whole date is
    // taken, anything else is undone.
    QObject::connect(w, &QLineEdit::textEdited, [this](const QString& t) {
        if (FImpl->Ajustando) return;
        Dispatch(this, [&] {
            rtl::TDateTime d = 0;
            if (Interpreta(FromQString(t), d))
                DefineTexto(Formata(d), 0);
            else
                DefineTexto(FImpl->Texto, FImpl->Edit->cursorPosition());
        });
    });
    SetKind(kind);
}

TDateEdit::~TDateEdit() {
    if (FImpl->Calendario) delete FImpl->Calendario.data();
}

void TDateEdit::SetKind(TDateEditKind k) {
    FKind = k;
    if (k == dkDate) FValue = rtl::DateOf(FValue);
    MostraValor();
}

std::string TDateEdit::Formata(rtl::TDateTime d) const {
    return rtl::FormatDateTime(FKind == dkDate ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss", d);
}

// The text as the mask holds it, or a whole date pasted or dropped in ("1/2/2026", "01022026",
// "01-02-2026 8:30"). False when it is no valid date (an empty part, 31/02, 25:00).
bool TDateEdit::Interpreta(const std::string& text, rtl::TDateTime& out) const {
    static const QRegularExpression mascara(
        R"(^\s*(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})(?:[ T]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)");
    static const QRegularExpression corrido(R"(^\s*(\d{2})(\d{2})(\d{4})(?:(\d{2})(\d{2})(\d{2})?)?\s*$)");
    const QString t = ToQString(text);
    QRegularExpressionMatch m = mascara.match(t);
    if (!m.hasMatch()) m = corrido.match(t);
    if (!m.hasMatch()) return false;
    const QDate data(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!data.isValid() || data.year() < 1) return false;
    QTime hora(0, 0, 0);
    if (FKind == dkDateTime && !m.captured(4).isEmpty()) {
        hora = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!hora.isValid()) return false;
    }
    out = DeQt(QDateTime(data, hora));
    return true;
}

void TDateEdit::SetDate(rtl::TDateTime d) {
    d = FKind == dkDate ? rtl::DateOf(d) : DeQt(ParaQt(d)); // whole seconds
    const bool mudou = d != FValue;
    FValue = d;
    MostraValor();
    if (mudou) Fire(this, OnChange, this);
}

void TDateEdit::MostraValor() {
    DefineTexto(Formata(FValue), FImpl->Edit->hasFocus() ? FImpl->Edit->cursorPosition() : 0);
}

std::string TDateEdit::Caption() const {
    return FromQString(FImpl->Edit->text());
}

void TDateEdit::DefineTexto(const std::string& text, int caret) {
    FImpl->Texto = text;
    FImpl->Ajustando = true;
    FImpl->Edit->setText(ToQString(text));
    FImpl->Edit->setCursorPosition(std::clamp(caret, 0, static_cast<int>(text.size())));
    FImpl->Ajustando = false;
    Confirma();
}

void TDateEdit::Confirma() {
    rtl::TDateTime d = 0;
    if (FImpl->Texto.find(kVazio) != std::string::npos || !Interpreta(FImpl->Texto, d) || d == FValue) return;
    FValue = d;
    Fire(this, OnChange, this);
}

// ---------------------------------------------------------------------------------------------------------
// editing

namespace {
bool EhDigito(int pos, int comprimento) {
    for (const Parte& p : kPartes)
        if (p.fim <= comprimento && pos >= p.inicio && pos < p.fim) return true;
    return false;
}

// Blanks the digits of `t` under the edit's selection; returns where the selection starts, where the caret goes.
int ApagaSelecao(const QLineEdit* e, std::string& t) {
    const int n = static_cast<int>(t.size());
    const int s = e->selectionStart(), fim = std::min(n, s + static_cast<int>(e->selectedText().size()));
    for (int i = s; i < fim; ++i)
        if (EhDigito(i, n)) t[static_cast<size_t>(i)] = kVazio;
    return s;
}
} // namespace

void TDateEdit::Digita(char c) {
    QLineEdit* e = FImpl->Edit;
    std::string t = FImpl->Texto;
    const int n = static_cast<int>(t.size());
    int p = e->cursorPosition();
    if (e->hasSelectedText()) p = ApagaSelecao(e, t);
    if (std::isdigit(static_cast<unsigned char>(c))) {
        while (p < n && !EhDigito(p, n))
            ++p;
        if (p >= n) {
            MessageBeep();
            DefineTexto(t, n);
            return;
        }
        t[static_cast<size_t>(p)] = c;
        ++p;
        while (p < n && !EhDigito(p, n))
            ++p;
        DefineTexto(t, p);
        return;
    }
    // a separator: completes the part the caret is in ("1_/" becomes "01/") and goes on to the next one
    for (const Parte& parte : kPartes) {
        if (parte.fim > n || p < parte.inicio || p > parte.fim) continue;
        if (p == parte.inicio) break; // at the start of a part: the separator was skipped already
        std::string digitos;
        for (int i = parte.inicio; i < p; ++i)
            if (t[static_cast<size_t>(i)] != kVazio) digitos += t[static_cast<size_t>(i)];
        const int largura = parte.fim - parte.inicio;
        if (!digitos.empty()) t.replace(static_cast<size_t>(parte.inicio), static_cast<size_t>(largura),
                                        std::string(static_cast<size_t>(largura) - digitos.size(), '0') + digitos);
        p = std::min(parte.fim + 1, n);
        break;
    }
    DefineTexto(t, p);
}

void TDateEdit::Apaga(bool paraTras) {
    QLineEdit* e = FImpl->Edit;
    std::string t = FImpl->Texto;
    const int n = static_cast<int>(t.size());
    int p = e->cursorPosition();
    if (e->hasSelectedText()) {
        p = ApagaSelecao(e, t);
    } else if (paraTras) {
        --p;
        while (p >= 0 && !EhDigito(p, n))
            --p;
        if (p < 0) return;
        t[static_cast<size_t>(p)] = kVazio;
    } else {
        int q = p;
        while (q < n && !EhDigito(q, n))
            ++q;
        if (q >= n) return;
        t[static_cast<size_t>(q)] = kVazio;
    }
    DefineTexto(t, p);
}

void TDateEdit::Cola(const std::string& text) {
    rtl::TDateTime d = 0;
    if (Interpreta(text, d)) {
        // a whole date: it is the new value, whatever was selected
        DefineTexto(Formata(d), 0);
        return;
    }
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) || Separador(c)) Digita(c);
}

void TDateEdit::Passo(int delta) {
    rtl::TDateTime atual = 0;
    if (FImpl->Texto.find(kVazio) != std::string::npos || !Interpreta(FImpl->Texto, atual)) {
        MessageBeep();
        return;
    }
    QLineEdit* e = FImpl->Edit;
    const int p = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    const int n = static_cast<int>(FImpl->Texto.size());
    int parte = 0;
    for (int i = 0; i < 6; ++i)
        if (kPartes[i].fim <= n && p >= kPartes[i].inicio && p <= kPartes[i].fim) {
            parte = i;
            break;
        }
    QDateTime q = ParaQt(atual);
    switch (parte) {
    case 0:
        q = q.addDays(delta);
        break;
    case 1:
        q = q.addMonths(delta);
        break;
    case 2:
        q = q.addYears(delta);
        break;
    case 3:
        q = q.addSecs(3600LL * delta);
        break;
    case 4:
        q = q.addSecs(60LL * delta);
        break;
    default:
        q = q.addSecs(delta);
        break;
    }
    if (!q.isValid() || q.date().year() < 1) return;
    DefineTexto(Formata(DeQt(q)), p);
}

void TDateEdit::Valida() {
    if (FImpl->Texto == Formata(FValue)) return;
    // a year typed with two digits is of this century ("01/01/26" is 01/01/2026)
    std::string& t = FImpl->Texto;
    if (t.size() >= 10 && std::isdigit(static_cast<unsigned char>(t[6])) &&
        std::isdigit(static_cast<unsigned char>(t[7])) && t[8] == kVazio && t[9] == kVazio)
        DefineTexto(t.substr(0, 6) + "20" + t.substr(6, 2) + t.substr(10), FImpl->Edit->cursorPosition());
    rtl::TDateTime d = 0;
    if (FImpl->Texto.find(kVazio) == std::string::npos && Interpreta(FImpl->Texto, d)) {
        Confirma();
        return;
    }
    const std::string recusado = FImpl->Texto;
    MostraValor();
    MessageDlg("\"" + recusado + "\" não é uma data " + (FKind == dkDate ? "" : "e hora ") +
                   "válida. O valor anterior (" + Formata(FValue) + ") foi mantido.",
               mtError, {mbOK});
}

void TDateEdit::DoExit() {
    Valida();
    TWinControl::DoExit();
}

bool TDateEdit::WidgetEvent(QEvent* e) {
    if (e->type() != QEvent::KeyPress) return TWinControl::WidgetEvent(e);
    // the form's preview, the handlers, Tab and the menus' shortcuts first
    if (TWinControl::WidgetEvent(e)) return true;
    auto* ke = static_cast<QKeyEvent*>(e);
    // moving the caret, selecting and copying are the line edit's own
    if (ke->matches(QKeySequence::Copy) || ke->matches(QKeySequence::SelectAll)) return false;
    switch (ke->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return false;
    case Qt::Key_Up:
        Passo(1);
        return true;
    case Qt::Key_Down:
        Passo(-1);
        return true;
    case Qt::Key_Backspace:
        Apaga(true);
        return true;
    case Qt::Key_Delete:
        Apaga(false);
        return true;
    default:
        break;
    }
    if (ke->matches(QKeySequence::Paste)) {
        Cola(FromQString(QGuiApplication::clipboard()->text()));
        return true;
    }
    if (ke->matches(QKeySequence::Cut)) {
        FImpl->Edit->copy();
        Apaga(false);
        return true;
    }
    const QString texto = ke->text();
    if (texto.size() == 1 && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const char16_t c = texto.front().unicode();
        if (c < 128 && (std::isdigit(c) || Separador(static_cast<char>(c))))
            Digita(static_cast<char>(c));
        else
            MessageBeep();
    }
    return true; // nothing else edits the mask
}

void TDateEdit::DropDown() {
    if (!Enabled() || FImpl->Calendario) return;
    auto* c = new QCalendarWidget(nullptr);
    c->setWindowFlags(Qt::Popup);
    c->setAttribute(Qt::WA_DeleteOnClose);
    c->setGridVisible(true);
    c->setSelectedDate(ParaQt(FValue).date());
    auto escolhe = [this, c](const QDate& dia) {
        Dispatch(this, [&] {
            QDateTime q = ParaQt(FValue);
            q.setDate(dia);
            DefineTexto(Formata(DeQt(q)), 0);
        });
        c->close();
    };
    QObject::connect(c, &QCalendarWidget::clicked, escolhe);
    QObject::connect(c, &QCalendarWidget::activated, escolhe);
    FImpl->Calendario = c;
    c->move(FImpl->Edit->mapToGlobal(QPoint(0, FImpl->Edit->height())));
    c->show();
    c->setFocus(Qt::PopupFocusReason);
}

void TDateEdit::ApplyColor() {
    PaintTextBase(Widget(), Color());
}

} // namespace ui
