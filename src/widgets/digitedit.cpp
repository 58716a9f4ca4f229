#include "digitedit.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QSet>

#include <algorithm>

namespace ombx {
namespace {

bool onlyDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Holds a button disabled while any of the fields guarding it refuses its
// entry, and remembers what the window itself wants the button to be, so
// that a correction gives the window's state back rather than enabling a
// button the window had disabled (a sale already made, say).
class ButtonGuard : public QObject {
public:
    explicit ButtonGuard(QAbstractButton* button) : QObject(button), m_button(button)
    {
        setObjectName(QStringLiteral("digitGuard"));
        m_wanted = !button->testAttribute(Qt::WA_ForceDisabled);
        button->installEventFilter(this);
    }

    static ButtonGuard* of(QAbstractButton* button)
    {
        auto* g = button->findChild<ButtonGuard*>(QStringLiteral("digitGuard"), Qt::FindDirectChildrenOnly);
        return g ? g : new ButtonGuard(button);
    }

    void set(const QObject* field, bool refuses)
    {
        if (refuses)
            m_refusing.insert(field);
        else
            m_refusing.remove(field);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::EnabledChange && !m_applying) {
            m_wanted = !m_button->testAttribute(Qt::WA_ForceDisabled);
            if (m_wanted && !m_refusing.isEmpty())
                apply();
        }
        return false;
    }

private:
    void apply()
    {
        m_applying = true;
        m_button->setEnabled(m_wanted && m_refusing.isEmpty());
        m_applying = false;
    }

    QAbstractButton* m_button;
    QSet<const QObject*> m_refusing;
    bool m_wanted = true;
    bool m_applying = false;
};

} // namespace

DigitEdit::DigitEdit(QWidget* parent) : QLineEdit(parent), m_hint(QStringLiteral("只能输入数字，不收小数点"))
{
    connect(this, &QLineEdit::textChanged, this, &DigitEdit::check);
}

void DigitEdit::setRefusalHint(const QString& hint)
{
    m_hint = hint;
    if (m_label)
        m_label->setText(hint);
    placeHint();
}

QString DigitEdit::shownHint() const { return m_refuses ? m_hint : QString(); }

void DigitEdit::guard(QAbstractButton* button)
{
    ButtonGuard* g = ButtonGuard::of(button);
    connect(this, &DigitEdit::refusalChanged, g, [g, this](bool refuses) { g->set(this, refuses); });
    connect(this, &QObject::destroyed, g, [g, this] { g->set(this, false); });
    g->set(this, m_refuses);
}

void DigitEdit::check()
{
    const bool refuses = !onlyDigits(text());
    if (refuses == m_refuses)
        return;
    m_refuses = refuses;
    if (refuses && !m_label) {
        // The refusal stands beside the field in its window, so that it is
        // seen (and drawn in a picture of the window) until it is corrected.
        m_label = new QLabel(m_hint, window());
        m_label->setObjectName(objectName().isEmpty() ? QStringLiteral("digitRefusal") : objectName() + QStringLiteral("Refusal"));
        m_label->setStyleSheet(QStringLiteral("QLabel { color: #b00000; background: #fff4d0; border: 1px solid #d08000; padding: 1px 4px; }"));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget* w = this; w && w != window(); w = w->parentWidget())
            w->installEventFilter(this);
        window()->installEventFilter(this);
    }
    placeHint();
    emit refusalChanged(refuses);
}

void DigitEdit::placeHint()
{
    if (!m_label)
        return;
    const bool shown = m_refuses && isVisible();
    m_label->setVisible(shown);
    if (!shown)
        return;
    m_label->adjustSize();
    QWidget* win = window();
    const QRect field(mapTo(win, QPoint(0, 0)), size());
    // Right of the field and of whatever else stands on its row beside it
    // (its unit, say); below the field where the window has no room there.
    int right = field.right();
    if (QWidget* parent = parentWidget()) {
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!sibling->isVisible() || sibling == m_label)
                continue;
            const QRect r(sibling->mapTo(win, QPoint(0, 0)), sibling->size());
            if (r.left() > field.left() && r.top() <= field.center().y() && r.bottom() >= field.center().y() &&
                r.left() - right < 40)
                right = std::max(right, r.right());
        }
    }
    QPoint at(right + 6, field.top() + (field.height() - m_label->height()) / 2);
    if (at.x() + m_label->width() > win->width())
        at = QPoint(std::max(0, std::min(field.left(), win->width() - m_label->width())), field.bottom() + 2);
    m_label->move(at);
    m_label->raise();
}

bool DigitEdit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        placeHint();
        break;
    default:
        break;
    }
    return QLineEdit::eventFilter(watched, event);
}

void DigitEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    placeHint();
}

void DigitEdit::hideEvent(QHideEvent* event)
{
    QLineEdit::hideEvent(event);
    placeHint();
}

void guardWith(QLineEdit* field, QAbstractButton* button)
{
    if (auto* digits = qobject_cast<DigitEdit*>(field))
        digits->guard(button);
}

} // namespace ombx
