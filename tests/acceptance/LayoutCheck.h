// A walk over a window's widget tree that finds what a person would see as broken: a text wider than its
// control shows it, visible controls on top of each other, a control that sticks out of its parent.
// Controls are the widgets that carry a component's name; the widgets Qt builds inside them are only
// looked at for their texts.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace acceptance {

inline bool EhControle(const QWidget* w) {
    const QString n = w->objectName();
    return !n.isEmpty() && !n.startsWith("qt_");
}

// "F_RExpedicaoV2/pnlBottom/Label13" (unnamed widgets by their class)
inline std::string Caminho(const QWidget* w) {
    std::string s;
    for (; w; w = w->parentWidget()) {
        const std::string parte = EhControle(w) ? w->objectName().toStdString() : w->metaObject()->className();
        s = s.empty() ? parte : parte + "/" + s;
        if (w->isWindow()) break;
    }
    return s;
}

// The text as drawn: "&Sair" shows "Sair", "&&" shows "&".
inline QString SemAtalho(const QString& t) {
    QString r;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size()) ++i;
        r += t[i];
    }
    return r;
}

inline int LarguraTexto(const QFont& f, const QString& t) {
    int maior = 0;
    const QFontMetrics fm(f);
    for (const QString& linha : SemAtalho(t).split('\n'))
        maior = std::max(maior, fm.horizontalAdvance(linha));
    return maior;
}

inline void ConfereTexto(QWidget* w, std::vector<std::string>& falhas) {
    auto falta = [&](const QString& texto, int precisa, int tem) {
        if (precisa > tem)
            falhas.push_back(Caminho(w) + ": \"" + texto.toStdString() + "\" needs " + std::to_string(precisa) +
                             " px, has " + std::to_string(tem));
    };
    const QStyle* st = w->style();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText) return;
        const int m = 2 * l->margin() + std::max(l->indent(), 0);
        falta(l->text(), LarguraTexto(l->font(), l->text()) + m, l->contentsRect().width());
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        if (b->text().isEmpty()) return;
        const bool check = qobject_cast<QCheckBox*>(w);
        const int indicador = st->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                              nullptr, w) +
                              st->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                                              nullptr, w);
        falta(b->text(), LarguraTexto(b->font(), b->text()) + indicador, b->width());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return;
        int icone = 0;
        if (auto* t = qobject_cast<QToolButton*>(w);
            t && !t->icon().isNull() && t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            icone = t->iconSize().width() + 4;
        falta(b->text(), LarguraTexto(b->font(), b->text()) + icone + 4, b->width());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (!g->title().isEmpty()) falta(g->title(), LarguraTexto(g->font(), g->title()) + 12, g->width());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable() || c->currentText().isEmpty()) return;
        const int seta = st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
        falta(c->currentText(), LarguraTexto(c->font(), c->currentText()) + seta + 8, c->width());
    } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        if (auto* e = s->findChild<QLineEdit*>())
            falta(e->text(), LarguraTexto(e->font(), e->text()) + 4, e->width());
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
        QHeaderView* h = t->horizontalHeader();
        QAbstractItemModel* m = t->model();
        if (!m || !h->isVisible()) return;
        const int margem = 2 * st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i < m->columnCount(); ++i) {
            if (h->isSectionHidden(i)) continue;
            const QString titulo = m->headerData(i, Qt::Horizontal).toString();
            if (titulo.isEmpty()) continue;
            const QVariant fonte = m->headerData(i, Qt::Horizontal, Qt::FontRole);
            QFont f = fonte.isValid() ? fonte.value<QFont>() : h->font();
            if (h->highlightSections()) f.setBold(true); // a selected column's title is drawn in bold
            if (LarguraTexto(f, titulo) + margem > h->sectionSize(i))
                falhas.push_back(Caminho(w) + ": column heading \"" + titulo.toStdString() + "\" needs " +
                                 std::to_string(LarguraTexto(f, titulo) + margem) + " px, has " +
                                 std::to_string(h->sectionSize(i)));
        }
    }
}

// The part of a control that is drawn (a line drawn at a bevel's edge leaves the rest of it to its neighbours).
using AreaDesenhada = std::function<QRect(const QWidget*)>;

// Every fault found in a shown window: texts that do not fit, and visible controls that overlap a sibling or
// stick out of their parent.
inline std::vector<std::string> ConfereLayout(QWidget* janela, const AreaDesenhada& area = {}) {
    auto desenho = [&](const QWidget* w) { return area ? area(w) : w->geometry(); };
    std::vector<std::string> falhas;
    // the caption in the title bar, beside the window's icon and its buttons
    if (janela->isWindow() && !janela->windowTitle().isEmpty()) {
        const int precisa = LarguraTexto(QApplication::font("QMdiSubWindowTitleBar"), janela->windowTitle()) + 100;
        if (precisa > janela->width())
            falhas.push_back(Caminho(janela) + ": caption \"" + janela->windowTitle().toStdString() + "\" needs " +
                             std::to_string(precisa) + " px, has " + std::to_string(janela->width()));
    }
    std::vector<QWidget*> pilha{janela};
    while (!pilha.empty()) {
        QWidget* w = pilha.back();
        pilha.pop_back();
        if (!w->isVisible()) continue;
        ConfereTexto(w, falhas);
        std::vector<QWidget*> irmaos;
        for (QObject* o : w->children())
            if (auto* f = qobject_cast<QWidget*>(o); f && !f->isWindow()) {
                pilha.push_back(f);
                if (f->isVisible() && EhControle(f) && EhControle(w)) irmaos.push_back(f);
            }
        for (QWidget* f : irmaos)
            if (!w->rect().contains(f->geometry()))
                falhas.push_back(Caminho(f) + ": outside its parent (" + std::to_string(f->x()) + "," +
                                 std::to_string(f->y()) + " " + std::to_string(f->width()) + "x" +
                                 std::to_string(f->height()) + " in " + std::to_string(w->width()) + "x" +
                                 std::to_string(w->height()) + ")");
        for (size_t i = 0; i < irmaos.size(); ++i)
            for (size_t j = i + 1; j < irmaos.size(); ++j)
                if (desenho(irmaos[i]).intersects(desenho(irmaos[j])))
                    falhas.push_back(Caminho(irmaos[i]) + " overlaps " + irmaos[j]->objectName().toStdString());
    }
    return falhas;
}

} // namespace acceptance
