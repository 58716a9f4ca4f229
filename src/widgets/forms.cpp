/*
 * Small builders for the program's forms. Each field gets a caption label that is its buddy and
 * gives it an accessible name. addRow, addRows and addFieldGrid place caption, field and an
 * optional unit into form or grid layouts, while BusyCursor and runGuarded wrap the work a
 * window's handlers do.
 */
#include "forms.h"

#include "errors.h"
#include "prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ombx {

// Override cursors stack in Qt, so nested BusyCursor objects each push and pop one, and the arrow
// returns only when the outermost ends.
BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

void runGuarded(Prompter& prompter, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const DatabaseError& e) {
        prompter.error(e.text());
    }
}

QLabel* captionFor(QWidget* field, const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(field);
    // Both the full-width and the ASCII colon are dropped, so a caption such as "户名：" gives the
    // accessible name "户名".
    field->setAccessibleName(QString(caption).remove(QStringLiteral("：")).remove(QLatin1Char(':')).trimmed());
    return label;
}

QLabel* addRow(QFormLayout* form, const QString& caption, QWidget* field, const QString& unit)
{
    QLabel* label = captionFor(field, caption, form->parentWidget());
    if (unit.isEmpty()) {
        form->addRow(label, field);
    } else {
        // With a unit, the field and the unit label share a margin-less box. The field takes the
        // stretch so the unit stays at the right, and the caption's buddy remains the field, not
        // the box.
        auto* box = new QWidget(form->parentWidget());
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(field, 1);
        row->addWidget(new QLabel(unit, box));
        form->addRow(label, box);
    }
    return label;
}

QLineEdit* makeLineEdit(const QString& objectName, bool readOnly, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(readOnly);
    return e;
}

QPlainTextEdit* makeMemo(const QString& objectName, int maxHeight, bool readOnly, QWidget* parent)
{
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(readOnly);
    e->setMaximumHeight(maxHeight);
    return e;
}

QComboBox* makeCombo(const QString& objectName, bool editable, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(objectName);
    c->setEditable(editable);
    return c;
}

QPushButton* makeButton(const QString& caption, const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    if (!objectName.isEmpty())
        b->setObjectName(objectName);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    b->setAccessibleName(caption);
    return b;
}

QList<QLabel*> addRows(QFormLayout* form, std::initializer_list<FormRow> rows)
{
    QList<QLabel*> captions;
    for (const FormRow& r : rows)
        captions.append(addRow(form, r.caption, r.field, r.unit));
    return captions;
}

void PlacedField::setVisible(bool shown) const
{
    caption->setVisible(shown);
    field->setVisible(shown);
    if (unit)
        unit->setVisible(shown);
}

QList<PlacedField> addFieldGrid(QGridLayout* grid, std::initializer_list<LineField> fields, int perRow,
                                const std::function<QLineEdit*(const QString& objectName)>& make)
{
    QWidget* box = grid->parentWidget();
    QList<PlacedField> placed;
    for (const LineField& f : fields) {
        // Each field takes three grid columns. With perRow 2, the third field (index 2) goes to
        // row 1, column 0, and the fourth to row 1, columns 3 to 5.
        const int row = int(placed.size()) / perRow, column = int(placed.size()) % perRow * 3;
        QLineEdit* field = make(QString::fromLatin1(f.name));
        *f.target = field;
        PlacedField p{captionFor(field, QString::fromUtf8(f.caption), box), field, nullptr};
        grid->addWidget(p.caption, row, column);
        grid->addWidget(field, row, column + 1);
        // An empty unit string, the default, adds no label and leaves unit null.
        if (*f.unit) {
            p.unit = new QLabel(QString::fromUtf8(f.unit), box);
            grid->addWidget(p.unit, row, column + 2);
        }
        placed.append(p);
    }
    return placed;
}

} // namespace ombx
