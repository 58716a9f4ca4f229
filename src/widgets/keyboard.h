#pragma once
#include <QList>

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

// The fields and buttons Tab visits in `window`, in the order of the screen
// as keyboardFirst lays it: visible, taking focus by Tab (a disabled one
// keeps its place and is skipped while disabled).
QList<QWidget*> screenOrder(QWidget* window);

} // namespace ombx
