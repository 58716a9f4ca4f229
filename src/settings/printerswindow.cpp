/*
 * Builds the printer settings dialog: a group of queue, paper and margin fields for receipts,
 * another for reports, and the PDF switch, all filled from the saved settings. makeGroup creates
 * and fills the widgets of a ChoiceFields record, and read turns such a record back into a
 * PrinterChoice. onOk checks both papers and then saves the settings as a whole.
 */
#include "printerswindow.h"

#include "appcontext.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ombx {

TFmPrinters::TFmPrinters(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmPrinters"));
    setWindowTitle(QStringLiteral("打印设置"));
    const PrintSettings now = PrintSettings::load(ctx.programDir);
    auto* receipt = makeGroup(QStringLiteral("收据打印机"), QStringLiteral("receipt"), now.receipt, m_receipt);
    auto* reports = makeGroup(QStringLiteral("报表打印机"), QStringLiteral("reports"), now.reports, m_reports);
    m_toPdf = new QCheckBox(QStringLiteral("没有打印机时收据直接存为PDF"), this);
    m_toPdf->setObjectName(QStringLiteral("receiptToPdfBox"));
    m_toPdf->setChecked(now.receiptToPdf);

    auto* ok = makeButton(QStringLiteral("确定"), QStringLiteral("okButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("exitButton"), {}, this);
    connect(ok, &QPushButton::clicked, this, &TFmPrinters::onOk);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(receipt);
    layout->addWidget(reports);
    layout->addWidget(m_toPdf);
    layout->addLayout(buttons);
    keyboardFirst(this, m_receipt.queue);
}

QWidget* TFmPrinters::makeGroup(const QString& title, const QString& name, const PrinterChoice& now, ChoiceFields& f)
{
    auto* group = new QGroupBox(title, this);
    group->setObjectName(name + QStringLiteral("Group"));
    f.queue = new QComboBox(group);
    f.queue->setObjectName(name + QStringLiteral("QueueCombo"));
    // The empty data of this first entry stands for the system default. An empty saved queue also
    // matches it below.
    f.queue->addItem(QStringLiteral("（系统默认打印机）"), QString());
    for (const QString& q : QPrinterInfo::availablePrinterNames())
        f.queue->addItem(q, q);
    // A saved queue that is no longer listed keeps its own entry, so pressing 确定 does not quietly
    // switch it to the default.
    if (!now.queue.isEmpty() && f.queue->findData(now.queue) < 0)
        f.queue->addItem(QStringLiteral("%1（现在没有这台打印机）").arg(now.queue), now.queue);
    // findData gives -1 only when nothing matches, and max turns that into the default entry.
    f.queue->setCurrentIndex(std::max(0, f.queue->findData(now.queue)));

    f.paper = new QComboBox(group);
    f.paper->setObjectName(name + QStringLiteral("PaperCombo"));
    // The box is editable so any size can be typed as text, while item data holds the value that
    // is stored.
    f.paper->setEditable(true);
    f.paper->setToolTip(QStringLiteral("A4、A5，或 宽x高（毫米），如 100x58"));
    f.paper->addItem(QStringLiteral("按单据/报表本身"), QString());
    for (const char* p : {"A4", "A5", "100x58", "241x140"})
        f.paper->addItem(QString::fromLatin1(p), QString::fromLatin1(p));
    const int at = f.paper->findData(now.paper);
    if (at >= 0)
        f.paper->setCurrentIndex(at);
    else
        f.paper->setEditText(now.paper);

    auto* margins = new QHBoxLayout;
    const QStringList sides = {QStringLiteral("左"), QStringLiteral("上"), QStringLiteral("右"), QStringLiteral("下")};
    const double values[4] = {now.margins.left(), now.margins.top(), now.margins.right(), now.margins.bottom()};
    const char* names[4] = {"Left", "Top", "Right", "Bottom"};
    for (int i = 0; i < 4; ++i) {
        f.margins[i] = new QDoubleSpinBox(group);
        f.margins[i]->setObjectName(name + QString::fromLatin1(names[i]) + QStringLiteral("Margin"));
        // Margins are limited to 0–50 mm, in steps of 0.1.
        f.margins[i]->setRange(0, 50);
        f.margins[i]->setDecimals(1);
        f.margins[i]->setSuffix(QStringLiteral(" mm"));
        f.margins[i]->setValue(values[i]);
        margins->addWidget(captionFor(f.margins[i], sides[i], group));
        margins->addWidget(f.margins[i]);
    }
    auto* form = new QFormLayout(group);
    addRow(form, QStringLiteral("打印机："), f.queue);
    addRow(form, QStringLiteral("纸张："), f.paper);
    form->addRow(QStringLiteral("最小页边距："), margins);
    return group;
}

PrinterChoice TFmPrinters::read(const ChoiceFields& f)
{
    PrinterChoice c;
    c.queue = f.queue->currentData().toString();
    const QString text = f.paper->currentText().trimmed();
    const int at = f.paper->findText(text);
    // Text equal to an entry yields that entry's data, so 按单据/报表本身 saves as empty; any other text
    // is saved as typed, trimmed.
    c.paper = at >= 0 ? f.paper->itemData(at).toString() : text;
    // The margin boxes were made in the order left, top, right, bottom, which is the order
    // QMarginsF takes.
    c.margins = QMarginsF(f.margins[0]->value(), f.margins[1]->value(), f.margins[2]->value(), f.margins[3]->value());
    return c;
}

void TFmPrinters::onOk()
{
    PrintSettings s;
    s.receipt = read(m_receipt);
    s.reports = read(m_reports);
    s.receiptToPdf = m_toPdf->isChecked();
    for (const PrinterChoice* c : {&s.receipt, &s.reports})
        if (!c->paper.isEmpty() && !c->paperSize().isValid()) {
            m_ctx.prompter->info(QStringLiteral("纸张“%1”不认识：请填 A4、A5，或 宽x高（毫米），如 100x58。").arg(c->paper));
            return;
        }
    // After a failed save the dialog stays open.
    if (!s.save(m_ctx.programDir)) {
        m_ctx.prompter->info(QStringLiteral("设置保存失败！"));
        return;
    }
    accept();
}

} // namespace ombx
