#include "keyboard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace ombx {
namespace {

bool isReadOnly(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w))
        return e->isReadOnly();
    return false;
}

// The line edit of an editable combo box or spin box is reached through its
// owner: only the owner counts as a field.
bool isPartOfAnother(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    return p && (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) &&
           p->focusProxy() == w;
}

// Read-only fields: no Tab stop, and a background that says they only show.
void markReadOnly(QWidget* window)
{
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            e->setTabChangesFocus(true);
        if (auto* e = qobject_cast<QTextEdit*>(w))
            e->setTabChangesFocus(true);
        if (!isReadOnly(w))
            continue;
        w->setFocusPolicy(Qt::ClickFocus); // can still be selected and copied with the mouse
        QPalette p = w->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        w->setPalette(p);
    }
}

void layTabOrder(QWidget* window)
{
    const QList<QWidget*> order = screenOrder(window);
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

class KeyboardFirst : public QObject {
public:
    KeyboardFirst(QWidget* window, QWidget* first) : QObject(window), m_window(window), m_first(first)
    {
        m_relay.setSingleShot(true);
        m_relay.setInterval(0);
        connect(&m_relay, &QTimer::timeout, this, [this] { layTabOrder(m_window); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show) {
            markReadOnly(m_window);
            layTabOrder(m_window);
            if (!m_shown)
                focusFirst();
            m_shown = true;
        } else if (event->type() == QEvent::LayoutRequest && m_shown) {
            m_relay.start();
        }
        return false;
    }

private:
    // The field the clerk types first: the one named, else the first field
    // of the screen's order (top left), else the first button.
    void focusFirst()
    {
        QWidget* first = m_first && m_first->isEnabled() ? m_first.data() : nullptr;
        const QList<QWidget*> order = screenOrder(m_window);
        for (QWidget* w : order)
            if (!first && w->isEnabled() && !qobject_cast<QPushButton*>(w))
                first = w;
        if (!first && !order.isEmpty())
            first = order.first();
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    }

    QWidget* m_window;
    QPointer<QWidget> m_first;
    QTimer m_relay;
    bool m_shown = false;
};

class EnterFinds : public QObject {
public:
    EnterFinds(QWidget* window, QLineEdit* number, QAbstractButton* find)
        : QObject(window), m_window(window), m_number(number), m_find(find)
    {
    }

protected:
    // Enter pressed in a line edit or on a button that does not take it
    // itself travels up to the window, where it arrives here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        QWidget* focus = m_window->focusWidget();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        if (focus && focus == m_number.data())
            m_find->click();
        else if (auto* button = qobject_cast<QAbstractButton*>(focus))
            button->click();
        else if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QComboBox*>(focus))
            QCoreApplication::sendEvent(focus, &tab); // on, as Tab goes
        return true;
    }

private:
    QWidget* m_window;
    QPointer<QLineEdit> m_number;
    QPointer<QAbstractButton> m_find;
};

} // namespace

void enterFinds(QWidget* window, QLineEdit* number, QAbstractButton* find)
{
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    window->installEventFilter(new EnterFinds(window, number, find));
}

QList<QWidget*> screenOrder(QWidget* window)
{
    struct Place {
        QWidget* w;
        QRect r;
        bool button;
    };
    QList<Place> places;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !(w->focusPolicy() & Qt::TabFocus) || isPartOfAnother(w))
            continue;
        if (w->window() != window)
            continue;
        places.append({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size()),
                       qobject_cast<QPushButton*>(w) != nullptr});
    }
    // Rows: sorted by top edge, a widget whose middle lies within the first
    // widget of the row belongs to that row; a row reads left to right.
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (a.button != b.button)
            return !a.button;
        return a.r.top() < b.r.top();
    });
    QList<QWidget*> out;
    for (int i = 0; i < places.size();) {
        int j = i + 1;
        while (j < places.size() && places[j].button == places[i].button &&
               places[j].r.center().y() <= places[i].r.bottom())
            ++j;
        std::stable_sort(places.begin() + i, places.begin() + j,
                         [](const Place& a, const Place& b) { return a.r.left() < b.r.left(); });
        for (int k = i; k < j; ++k)
            out.append(places[k].w);
        i = j;
    }
    return out;
}

void keyboardFirst(QWidget* window, QWidget* first)
{
    window->installEventFilter(new KeyboardFirst(window, first));
}

} // namespace ombx
