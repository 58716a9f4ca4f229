/*
 * Base behaviour for card windows that reload whenever they become active. changeEvent calls
 * activated(), which runs the subclass's load() unless the window is closing or m_quietOnce skips
 * one activation. closeAfterLoad and showEvent both close the window through a zero-delay reject,
 * before or after it is shown.
 */
#include "reloadingwindow.h"

#include "appcontext.h"
#include "forms.h"

#include <QEvent>
#include <QTimer>

namespace ombx {

ReloadingWindow::ReloadingWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
}

void ReloadingWindow::closeAfterLoad()
{
    m_closing = true;
    if (isVisible())
        QTimer::singleShot(0, this, &QDialog::reject);
}

bool ReloadingWindow::cardStillPasses(checks::CardCommand command)
{
    if (checks::forCommand(command, *m_ctx.card, *m_ctx.db, *m_ctx.prompter, m_ctx.bureau).ok)
        return true;
    closeAfterLoad();
    return false;
}

void ReloadingWindow::activated()
{
    if (m_closing)
        return;
    if (m_quietOnce) {
        // Cleared here, so only this one activation is skipped.
        m_quietOnce = false;
        return;
    }
    load();
}

void ReloadingWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_closing)
        QTimer::singleShot(0, this, &QDialog::reject);
}

void ReloadingWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        runGuarded(*m_ctx.prompter, [this] { activated(); });
}

} // namespace ombx
