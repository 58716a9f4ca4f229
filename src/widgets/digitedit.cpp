#include "digitedit.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace ombx {

DigitEdit::DigitEdit(QWidget* parent) : QLineEdit(parent), m_hint(QStringLiteral("只能输入数字"))
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void DigitEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && !isReadOnly()) {
        bool refused = false;
        for (const QChar c : typed)
            refused = refused || !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (refused) {
            m_shown = m_hint;
            QToolTip::showText(mapToGlobal(QPoint(width(), 0)), m_hint, this, QRect(), 3000);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace ombx
