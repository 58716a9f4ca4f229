/*
 * Helpers that drive a shown window with real key presses and check it against keyboard rules.
 * showActive makes the window active; tabChain presses Tab from the current focus until a widget
 * repeats, then rotates the list so it starts with the first field after the buttons;
 * expectKeyboardFirst checks that list for read-only stops, fields after buttons, reading order
 * and widgets Tab cannot reach, then presses Esc. saveScreenshot draws the window on a simulated
 * desktop of the same size that the fit checks use.
 */
#include "keyboardcheck.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace ombx::keys {
namespace {

// The fit checks in expectKeyboardFirst and the screenshot layout share these screen, task bar and
// title bar sizes.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kTaskBar = 40, kTitleBar = 24;

// Only these four widget types report read-only; any other widget, a combo box included, counts as
// editable.
bool isReadOnly(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<QAbstractSpinBox*>(w))
        return e->isReadOnly();
    return false;
}

bool isField(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

QString nameOf(QWidget* w) { return w ? w->objectName() : QStringLiteral("(none)"); }

// Maps the widget's rectangle into window coordinates, so widgets under different parents can be
// compared.
QRect placeIn(QWidget& window, QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }

} // namespace

void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    // A failed ASSERT leaves only this function, so the caller continues.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QApplication::processEvents();
}

QList<QWidget*> tabChain(QWidget& window)
{
    QList<QWidget*> chain;
    // Stops when the focus is lost or returns to a widget already seen; the cap of 200 presses
    // bounds a chain that never comes round.
    for (int i = 0; i < 200; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w || chain.contains(w))
            break;
        chain << w;
        QTest::keyClick(w, Qt::Key_Tab);
        QApplication::processEvents();
    }
    // Rotates at the first step from a push button to something else, so the chain starts after
    // the buttons: [ok, cancel, name, qty] becomes [name, qty, ok, cancel], while [name, qty, ok,
    // cancel] has no such step and stays as it is.
    for (int k = 1; k < chain.size(); ++k)
        if (qobject_cast<QPushButton*>(chain[k - 1]) && !qobject_cast<QPushButton*>(chain[k]))
            return chain.mid(k) + chain.mid(0, k);
    // Without push buttons (a print preview's tool bar over its page) the
    // chain is read from its stop at the top left.
    const auto topLeft = std::min_element(chain.begin(), chain.end(), [&window](QWidget* a, QWidget* b) {
        const QRect ra = placeIn(window, a), rb = placeIn(window, b);
        return std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left());
    });
    const bool buttons = std::any_of(chain.begin(), chain.end(), [](QWidget* w) { return qobject_cast<QPushButton*>(w); });
    if (!buttons && topLeft != chain.end()) {
        const int k = int(topLeft - chain.begin());
        return chain.mid(k) + chain.mid(0, k);
    }
    // A chain of buttons only, or one whose buttons already come last, is returned unchanged.
    return chain;
}

void saveScreenshot(QWidget& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("OMBX_SCREENSHOTS");
    if (dir.isEmpty() || name.isEmpty())
        return;
    // The window is centred horizontally, and vertically within the space above the task bar,
    // title bar included: an 800x600 window lands at x=112, y=(768-40-600-24)/2=52. A larger
    // window is clamped to 0 and cut off at the edge.
    QImage screen(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    screen.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter p(&screen);
    const QPixmap shot = window.grab();
    const int x = qMax(0, (kScreenWidth - shot.width()) / 2);
    const int y = qMax(0, (kScreenHeight - kTaskBar - shot.height() - kTitleBar) / 2);
    const QRect title(x, y, shot.width(), kTitleBar);
    // The title bar's fill reaches one pixel past the window on the left, right and top, which
    // frames it.
    p.fillRect(title.adjusted(-1, -1, 1, 0), QColor(0x20, 0x40, 0x70));
    p.setPen(Qt::white);
    p.drawText(title.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    p.drawPixmap(x, y + kTitleBar, shot);
    p.fillRect(0, kScreenHeight - kTaskBar, kScreenWidth, kTaskBar, QColor(0x20, 0x20, 0x20));
    p.end();
    QDir().mkpath(dir);
    screen.save(QDir(dir).filePath(name));
}

void expectKeyboardFirst(QWidget& w, const QString& first, const QString& screenshot)
{
    SCOPED_TRACE(w.objectName().toStdString());
    showActive(w);
    // The whole window with its title bar fits a 1024x768 screen above a task bar.
    EXPECT_LE(w.frameGeometry().width(), kScreenWidth);
    // The frame height plus the drawn title bar must fit the 728 pixels above the task bar.
    EXPECT_LE(w.frameGeometry().height() + kTitleBar, kScreenHeight - kTaskBar);
    // Saved before any key is pressed, so the picture shows the window's initial focus.
    saveScreenshot(w, screenshot);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), first);

    const QList<QWidget*> chain = tabChain(w);
    EXPECT_GE(chain.size(), 1);
    bool buttons = false;
    for (int i = 0; i < chain.size(); ++i) {
        QWidget* c = chain[i];
        EXPECT_FALSE(isReadOnly(c)) << "a read-only field is a Tab stop: " << nameOf(c).toStdString();
        const bool button = qobject_cast<QPushButton*>(c) != nullptr;
        // Once a button has been seen, `buttons` stays true, so any later non-button stop fails
        // this check.
        EXPECT_TRUE(button || !buttons) << "a field after the buttons: " << nameOf(c).toStdString();
        buttons = buttons || button;
        if (i == 0 || button)
            continue;
        // Reading order: the next field lies below the previous one, or
        // beside it on the same row to its right.
        const QRect a = placeIn(w, chain[i - 1]), b = placeIn(w, c);
        // Same row means b's vertical centre lies within a's top-to-bottom span: with a spanning
        // 10 to 30, a b centred at 25 must start further right, and a b centred at 40 must have
        // its top below 20.
        const bool sameRow = b.center().y() >= a.top() && b.center().y() <= a.bottom();
        EXPECT_TRUE(sameRow ? b.left() > a.left() : b.top() > a.center().y())
            << nameOf(chain[i - 1]).toStdString() << " then " << nameOf(c).toStdString();
    }
    for (QWidget* f : w.findChildren<QWidget*>()) {
        // Skips hidden, disabled and read-only widgets, and the inner editors of combo boxes and
        // spin boxes, which take focus through their parent.
        if (!isField(f) || !f->isVisibleTo(&w) || !f->isEnabled() || isReadOnly(f) ||
            qobject_cast<QComboBox*>(f->parentWidget()) || qobject_cast<QAbstractSpinBox*>(f->parentWidget()))
            continue;
        EXPECT_TRUE(chain.contains(f)) << "not reached by Tab: " << nameOf(f).toStdString();
    }
    // Nor does a grid or list keep the Tab key: every button is reached too.
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        // Only enabled, visible buttons that accept Tab focus and belong to this window, not to a
        // child dialog, are required in the chain.
        if (b->isVisibleTo(&w) && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus) && b->window() == &w) {
            EXPECT_TRUE(chain.contains(b)) << "button not reached by Tab: " << nameOf(b).toStdString();
        }
    }
    // Esc goes to the focused widget, or to the window when nothing has focus, so the widget that
    // would receive the key in use gets it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible()) << "Esc does not close the window";
}

} // namespace ombx::keys
