/*
 * Builds the widgets the account windows share. The field and button makers parent each new widget
 * to the given widget and give it an object name. The row and group makers put such widgets into
 * layouts, and verificationGroup combines them into the administrator-check box.
 */
#include "accountform.h"

#include "forms.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ombx::accountform {

QLineEdit* field(QWidget* parent, const QString& objectName, bool password)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QPlainTextEdit* memo(QWidget* parent, const QString& objectName)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(objectName);
    // Tab moves on to the next field instead of typing a tab into the remark, and the fixed height
    // keeps the remark to a few lines.
    m->setTabChangesFocus(true);
    m->setFixedHeight(64);
    return m;
}

QPushButton* button(QWidget* parent, const QString& caption, const QString& objectName)
{
    QPushButton* b = makeButton(caption, objectName, {}, parent);
    b->setAutoDefault(false);
    return b;
}

void addRowWithButton(QFormLayout* form, const QString& caption, QWidget* field, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    // Stretch factor 1 gives the field all the spare width, so the button keeps its own size.
    row->addWidget(field, 1);
    row->addWidget(button);
    form->addRow(captionFor(field, caption, form->parentWidget()), row);
}

QBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The stretch comes first and pushes every button to the right end of the row.
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

QLineEdit* loginAccountField(QWidget* parent, const QString& account)
{
    QLineEdit* e = field(parent, QStringLiteral("loginAccountEdit"));
    e->setText(account);
    e->setReadOnly(true);
    return e;
}

QGroupBox* verificationGroup(QWidget* parent, const QString& accountCaption, QLineEdit* account, QLineEdit* password,
                             QPushButton* verify)
{
    auto* check = new QGroupBox(QStringLiteral("管理员验证："), parent);
    auto* checkForm = new QFormLayout(check);
    addRow(checkForm, accountCaption, account);
    addRow(checkForm, QStringLiteral("密码："), password);
    checkForm->addRow(buttonRow({verify}));
    return check;
}

} // namespace ombx::accountform
