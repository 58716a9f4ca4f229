/*
 * Builds one customer's entry widgets as children of a window and keeps their lists in step. The
 * constructor creates the fields with prefixed object names, and the window lays them out. ctRow
 * then groups the two CT boxes, and nameCtBoxes names them from their row's caption. offer fills
 * the lists with nothing picked and the alarm levels off, and pickAlarms turns them on once a
 * meter type is chosen. anythingTyped and typedInto read the fields back.
 */
#include "customerfields.h"

#include "digitedit.h"
#include "forms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace ombx {

namespace {

// Each CT box accepts digits and starts at "1". Its object name is never prefixed.
DigitEdit* ctBox(const QString& objectName, QWidget* window)
{
    auto* e = new DigitEdit(window);
    e->setObjectName(objectName);
    e->setText(QStringLiteral("1"));
    return e;
}

} // namespace

CustomerFields::CustomerFields(QWidget* window, const QString& prefix, int memoHeight, bool meterTypeTyped)
    : m_window(window)
{
    // "new" + "NameEdit", or "" + "nameEdit".
    const auto named = [&prefix](const char* rest) {
        // Example: with prefix "new", "nameEdit" becomes "NameEdit" and then "newNameEdit"; an
        // empty prefix leaves "nameEdit" as it is.
        QString n = QString::fromLatin1(rest);
        if (!prefix.isEmpty())
            n[0] = n[0].toUpper();
        return prefix + n;
    };
    name = makeLineEdit(named("nameEdit"), false, window);
    phone = makeLineEdit(named("phoneEdit"), false, window);
    identity = makeLineEdit(named("identityEdit"), false, window);
    meterNumber = makeLineEdit(named("meterNumberEdit"), false, window);
    address = makeLineEdit(named("addressEdit"), false, window);
    meterType = makeCombo(named("meterTypeCombo"), meterTypeTyped, window);
    priceType = makeCombo(named("priceTypeCombo"), false, window);
    alarm = makeCombo(named("alarmCombo"), false, window);
    cutOff = makeCombo(named("cutOffCombo"), false, window);
    ctPrimary = ctBox(QStringLiteral("ctPrimaryEdit"), window);
    ctSecondary = ctBox(QStringLiteral("ctSecondaryEdit"), window);
    memo = makeMemo(named("memoEdit"), memoHeight, false, window);
}

QWidget* CustomerFields::ctRow(const QString& separator, const QString& note)
{
    // A plain container, so the caller can place both boxes, the separator and the note as one
    // widget.
    auto* boxes = new QWidget(m_window);
    auto* row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ctPrimary);
    row->addWidget(new QLabel(separator, boxes));
    row->addWidget(ctSecondary);
    if (!note.isEmpty())
        row->addWidget(new QLabel(note, boxes));
    return boxes;
}

void CustomerFields::nameCtBoxes(const QString& caption)
{
    // Strips both full-width and ASCII colons, so "CT：" gives accessible names "CT初级" and "CT次级".
    const QString plain = QString(caption).remove(QStringLiteral("：")).remove(QLatin1Char(':')).trimmed();
    ctPrimary->setAccessibleName(plain + QStringLiteral("初级"));
    ctSecondary->setAccessibleName(plain + QStringLiteral("次级"));
}

void CustomerFields::offer(const QStringList& meterTypes, const QStringList& priceTypes, const QStringList& alarms,
                         const QStringList& cutOffs)
{
    alarm->addItems(alarms);
    cutOff->addItems(cutOffs);
    priceType->addItems(priceTypes);
    priceType->setCurrentIndex(-1);
    {
        // Filling an empty combo makes its first item current and signals it, and so does clearing
        // it to -1; blocking keeps meter-type listeners silent for both. The price-type list is
        // not blocked.
        const QSignalBlocker block(meterType);
        meterType->addItems(meterTypes);
        meterType->setCurrentIndex(-1);
    }
    for (QComboBox* c : {alarm, cutOff}) {
        c->setCurrentIndex(-1);
        c->setEnabled(false);
    }
}

void CustomerFields::pickAlarms(const QStringList& defaults)
{
    alarm->setEnabled(true);
    cutOff->setEnabled(true);
    // defaults needs at least two entries; text not found in a list gives -1, leaving that list
    // unpicked.
    alarm->setCurrentIndex(defaults[0].isEmpty() ? 0 : alarm->findText(defaults[0]));
    cutOff->setCurrentIndex(defaults[1].isEmpty() ? 0 : cutOff->findText(defaults[1]));
}

bool CustomerFields::anythingTyped() const
{
    // The CT boxes and alarm levels are not counted. The meter type is checked by its text, since
    // it may be typed in; the price type is checked by whether anything is picked.
    for (const QLineEdit* e : {name, phone, identity, meterNumber, address})
        if (!e->text().trimmed().isEmpty())
            return true;
    return !memo->toPlainText().trimmed().isEmpty() || !meterType->currentText().trimmed().isEmpty() ||
           priceType->currentIndex() >= 0;
}

// One overload per field kind, so typedInto can call text() on every field alike.
QString CustomerFields::text(const QLineEdit* e) { return e->text(); }
QString CustomerFields::text(const QPlainTextEdit* e) { return e->toPlainText(); }
QString CustomerFields::text(const QComboBox* c) { return c->currentText(); }

} // namespace ombx
