/*
 * Shows the Prompter's messages as Qt message boxes over the given parent or, without one, the
 * active window, and puts status texts on the main window's status bar.
 */
#include "qtprompter.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

namespace ombx {
namespace {
QWidget* owner(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }
} // namespace

void QtPrompter::info(const QString& text)
{
    QMessageBox::information(owner(m_parent), QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

bool QtPrompter::question(const QString& text)
{
    // Ok is the default button, and only Ok answers true.
    return QMessageBox::question(owner(m_parent), QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

void QtPrompter::notice(const QString& text)
{
    QMessageBox::information(owner(m_parent), QStringLiteral("提示"), text, QMessageBox::Ok);
}

void QtPrompter::error(const QString& text)
{
    QMessageBox::critical(owner(m_parent), QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

void QtPrompter::status(const QString& text)
{
    // Shown for a while over the main window's own panels, which then return.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w)) {
            // 30000 ms keeps the text for 30 seconds; with no main window among the top-level
            // widgets, nothing is shown.
            main->statusBar()->showMessage(text, 30000);
            return;
        }
}

} // namespace ombx
