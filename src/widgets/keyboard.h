#pragma once
#include <QList>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace ombx {

// Makes a window usable from the keyboard alone:
// - the focus starts in `first`, the field the clerk types first (without
//   one, in the first field at the top left);
// - Tab follows the screen from top left to bottom right, row by row, with
//   the push buttons last; read-only fields look read-only and are skipped;
// - a multi-line field passes Tab on (Enter still makes a new line).
// The order is laid when the window is shown and again whenever its layout
// changes (a group shown or hidden), since it follows the widgets' places.
void keyboardFirst(QWidget* window, QWidget* first = nullptr);

// For a window that looks a customer up and then takes typed changes: Enter
// in `number` presses `find`, Enter in another single-line field moves on to
// the next field, and Enter on a button presses that button. No button is
// the window's default, so an Enter meant to end a field never finds again
// (which would throw away what was typed) nor saves half a form.
void enterFinds(QWidget* window, QLineEdit* number, QAbstractButton* find);

// The fields and buttons Tab visits in `window`, in the order of the screen
// as keyboardFirst lays it: visible, taking focus by Tab (a disabled one
// keeps its place and is skipped while disabled).
QList<QWidget*> screenOrder(QWidget* window);

} // namespace ombx
