#pragma once
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace ombx {


// The details of a customer as the counter types them, shared by opening an
// account and changing one: the fields, the meter type's alarm levels and
// what was typed. Each window lays the fields in its own order and captions.
class CustomerFields {
public:
    // The fields, children of `window`. Their object names are `prefix`
    // before the usual ones ("new" makes "newNameEdit"); the two CT boxes are
    // always "ctPrimaryEdit" and "ctSecondaryEdit" and start at 1:1.
    CustomerFields(QWidget* window, const QString& prefix, int memoHeight, bool meterTypeTyped);

    QLineEdit *name, *phone, *identity, *meterNumber, *address;
    QComboBox *meterType, *priceType, *alarm, *cutOff;
    QLineEdit *ctPrimary, *ctSecondary; // digits only
    QPlainTextEdit* memo;

    // The two CT boxes in one row with `separator` between and `note` after;
    // call after the row is added under `caption`, which names the boxes.
    QWidget* ctRow(const QString& separator, const QString& note = {});
    void nameCtBoxes(const QString& caption);

    // Fills the lists, none picked, without a signal for the meter type; the
    // alarm levels stay off until a meter type is picked.
    void offer(const QStringList& meterTypes, const QStringList& priceTypes, const QStringList& alarms,
               const QStringList& cutOffs);
    // A meter type picked: the alarm levels come on at its defaults
    // (`defaults` holds alarm and cut-off; an empty one picks the first level).
    void pickAlarms(const QStringList& defaults);

    // Something typed or picked that a closed window would throw away.
    bool anythingTyped() const;

    // Copies what was typed into the fields of the same names of `to`.
    template <typename Details> void typedInto(Details& to) const
    {
        to.name = text(name);
        to.phone = text(phone);
        to.identity = text(identity);
        to.meterNumber = text(meterNumber);
        to.address = text(address);
        to.memo = text(memo);
        to.ctPrimary = text(ctPrimary);
        to.ctSecondary = text(ctSecondary);
        to.alarm = text(alarm);
        to.cutOff = text(cutOff);
    }

private:
    static QString text(const QLineEdit* e);
    static QString text(const QPlainTextEdit* e);
    static QString text(const QComboBox* c);

    QWidget* m_window;
};

} // namespace ombx
