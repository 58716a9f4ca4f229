#pragma once
#include <QList>
#include <QString>

class QWidget;

namespace ombx::keys {

// Shows a window, makes it the active one and lets its events run.
void showActive(QWidget& window);

// The Tab chain of a shown window: from the focus until it comes round,
// read from the field that follows the buttons.
QList<QWidget*> tabChain(QWidget& window);

// Checks a window against the counter's keyboard rules, reporting each
// breach as a test failure: it fits a 1024x768 screen; the focus starts in
// `first` (an object name); Tab reaches every editable field shown, skips
// read-only ones, reads from top left to bottom right row by row and comes
// to the buttons last; Esc closes the window. Shows the window and leaves it
// closed. With OMBX_SCREENSHOTS set, the window is saved there as
// `screenshot` (a 1024x768 picture) before any key is pressed.
void expectKeyboardFirst(QWidget& window, const QString& first, const QString& screenshot = {});

// With OMBX_SCREENSHOTS set, saves the window as it would stand on a
// 1024x768 screen: centred, under a title bar with its caption. A window
// larger than the screen is cut off where the screen ends.
void saveScreenshot(QWidget& window, const QString& name);

} // namespace ombx::keys
