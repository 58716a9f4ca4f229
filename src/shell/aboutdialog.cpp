/*
 * Builds the fixed-size about box. A standard computer icon sits beside a column of fixed product
 * lines, a clickable web address and the selectable data folder path. A centred OK button accepts
 * the dialog.
 */
#include "aboutdialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ombx {

AboutDialog::AboutDialog(const QString& officeFolder, QWidget* parent) : QDialog(parent)
{
    // The object names let the box, the web label, the folder label and the OK button be found by
    // name.
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于"));
    // Fixed size, with only a close button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    auto* picture = new QLabel(this);
    // The icon comes from the application style, so it follows the platform's look, drawn at
    // 48×48.
    picture->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    auto* texts = new QVBoxLayout;
    for (const char* line : {"IC卡预付费电能表售电管理系统(单机版）", "Version 6.04", "日期：2017-08-08",
                             "系统适用于Windows 98/2000P/XP/win7", "开发：城乡供电软件工作室",
                             "技术支持电话：010-00000000"})
        texts->addWidget(new QLabel(QString::fromUtf8(line), this));
    auto* web = new QLabel(QStringLiteral("<a href=\"https://www.example.com/\">https://www.example.com/</a>"), this);
    web->setObjectName(QStringLiteral("WebAddress"));
    // Clicking the link opens it in the system's browser instead of emitting linkActivated.
    web->setOpenExternalLinks(true);
    texts->addWidget(web);
    auto* folder = new QLabel(QStringLiteral("数据目录：") + QDir::toNativeSeparators(officeFolder), this);
    folder->setObjectName(QStringLiteral("OfficeFolder"));
    // The path is selectable so that it can be copied.
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(folder);

    // Qt's standard OK button, so that it reads as Qt's translations say
    // (确定), like the OK of every message box.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

} // namespace ombx
