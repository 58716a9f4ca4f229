/*
 * Builds the feature-switch dialog from the switches file as it is now, and writes the two checked
 * values back when 确定 is pressed. The printer button opens the printer settings from here as a
 * separate modal dialog.
 */
#include "officewindow.h"

#include "appcontext.h"
#include "forms.h"
#include "keyboard.h"
#include "officeswitches.h"
#include "printerswindow.h"
#include "prompter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmOfficeSwitches::TFmOfficeSwitches(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmOfficeSwitches"));
    setWindowTitle(QStringLiteral("功能开关"));
    // The file's values, which may differ from those this run started with.
    const OfficeSwitches now = OfficeSwitches::load(ctx.programDir);
    m_fees = new QCheckBox(QStringLiteral("其他收费（开户、补卡、换表、销户、过户收费，其他收费标准和报表）"), this);
    m_fees->setObjectName(QStringLiteral("serviceFeesBox"));
    m_fees->setChecked(now.serviceFees);
    m_villages = new QCheckBox(QStringLiteral("小区管理（设置小区，开户时选择小区）"), this);
    m_villages->setObjectName(QStringLiteral("villageSupportBox"));
    m_villages->setChecked(now.villageSupport);
    auto* note = new QLabel(QStringLiteral("更改在下次启动本软件时生效。"), this);
    note->setObjectName(QStringLiteral("nextStartNote"));

    // The printers take effect at once, in a window of their own.
    auto* printers = makeButton(QStringLiteral("打印设置…"), QStringLiteral("printersButton"), {}, this);
    // The printer dialog lives on the stack and runs modally, so it is gone when exec returns.
    connect(printers, &QPushButton::clicked, this, [this] {
        TFmPrinters w(m_ctx, this);
        w.exec();
    });
    auto* ok = makeButton(QStringLiteral("确定"), QStringLiteral("okButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("exitButton"), {}, this);
    connect(ok, &QPushButton::clicked, this, &TFmOfficeSwitches::onOk);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printers);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fees);
    layout->addWidget(m_villages);
    layout->addWidget(note);
    layout->addLayout(buttons);
    keyboardFirst(this, m_fees);
}

void TFmOfficeSwitches::onOk()
{
    // A fresh OfficeSwitches is filled from the check boxes alone, not from the values loaded
    // above.
    OfficeSwitches s;
    s.serviceFees = m_fees->isChecked();
    s.villageSupport = m_villages->isChecked();
    QString why;
    // On a failed save the reason is shown and the dialog stays open, so the save can be tried
    // again or abandoned with 退出.
    if (!s.save(m_ctx.programDir, &why)) {
        m_ctx.prompter->info(QStringLiteral("设置保存失败！\n%1").arg(why));
        return;
    }
    m_ctx.prompter->info(QStringLiteral("设置已保存，下次启动本软件时生效。"));
    // accept comes after the message, so the dialog closes only once the file has been saved.
    accept();
}

} // namespace ombx
