#pragma once
#include <QString>

#include <initializer_list>

class QBoxLayout;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace ombx::accountform {

// The fields and buttons the six account windows are made of.

// A one-line field; a password field shows "*" for every character.
QLineEdit* field(QWidget* parent, const QString& objectName, bool password = false);
// The multi-line remark.
QPlainTextEdit* memo(QWidget* parent, const QString& objectName);
// A button that Enter in a field never presses: adding or deleting an
// account happens only on a click or the button's own key.
QPushButton* button(QWidget* parent, const QString& caption, const QString& objectName);
// A captioned field with a button beside it, as one row of the form.
void addRowWithButton(QFormLayout* form, const QString& caption, QWidget* field, QPushButton* button);
// The buttons right-aligned in one row.
QBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);
// The login account, shown but not typed over: a verification that is always
// the logged-in administrator's.
QLineEdit* loginAccountField(QWidget* parent, const QString& account);
// The "管理员验证：" group: the administrator's account and password under
// their captions, and the button that checks them.
QGroupBox* verificationGroup(QWidget* parent, const QString& accountCaption, QLineEdit* account, QLineEdit* password,
                             QPushButton* verify);

} // namespace ombx::accountform
