#pragma once
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QComboBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace ombx {

class Prompter;

// The busy cursor for as long as the object lives.
struct BusyCursor {
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Runs a handler of a window the way the main window runs its commands: a
// database or conversion error that escapes it is shown in the error box and
// the window carries on.
void runGuarded(Prompter& prompter, const std::function<void()>& handler);
// The same, as a slot to connect a button to.
inline std::function<void()> guarded(Prompter& prompter, std::function<void()> handler)
{
    return [&prompter, handler = std::move(handler)] { runGuarded(prompter, handler); };
}

// Adds "caption" and its field as one row; the caption is the field's buddy,
// so screen readers announce it and UI automation finds the field by it.
QLabel* addRow(QFormLayout* form, const QString& caption, QWidget* field, const QString& unit = {});
// A labelled pair placed anywhere: returns the label, buddy set.
QLabel* captionFor(QWidget* field, const QString& caption, QWidget* parent = nullptr);
// An entry field with its object name; read-only for a field that only shows.
QLineEdit* makeLineEdit(const QString& objectName, bool readOnly = false, QWidget* parent = nullptr);
// A multi-line entry field no taller than `maxHeight`.
QPlainTextEdit* makeMemo(const QString& objectName, int maxHeight, bool readOnly = false, QWidget* parent = nullptr);
// A drop-down list with its object name; editable where it also takes typed text.
QComboBox* makeCombo(const QString& objectName, bool editable = false, QWidget* parent = nullptr);
// A push button with its caption, object name and hint.
QPushButton* makeButton(const QString& caption, const QString& objectName = {}, const QString& hint = {},
                        QWidget* parent = nullptr);

// A form written as a table, one row a line: caption, field, unit.
struct FormRow {
    QString caption;
    QWidget* field;
    QString unit = {};
};
// Adds the rows in order, each as addRow does; returns their captions.
QList<QLabel*> addRows(QFormLayout* form, std::initializer_list<FormRow> rows);

// A line of a field table: where the window keeps the field, its object
// name, caption and unit.
struct LineField {
    QLineEdit** target;
    const char* name;
    const char* caption;
    const char* unit = "";
};
// A field laid by addFieldGrid: its caption, itself and its unit (null
// without one), shown or hidden together.
struct PlacedField {
    QLabel* caption;
    QLineEdit* field;
    QLabel* unit;
    void setVisible(bool shown) const;
};
// Makes each field of the table with `make` (given its object name) and lays
// it in `grid`, `perRow` fields to a grid row, each as caption, field and
// unit in three columns. Returns them in the table's order.
QList<PlacedField> addFieldGrid(QGridLayout* grid, std::initializer_list<LineField> fields, int perRow,
                                const std::function<QLineEdit*(const QString& objectName)>& make);

} // namespace ombx
