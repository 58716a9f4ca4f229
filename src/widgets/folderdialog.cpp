/*
 * A Qt widget-based folder picker that, on OK, offers to create a typed folder that does not exist
 * and stays open if the clerk declines or the folder cannot be made; chooseFolder runs it modally
 * and reads the result through chosen.
 */
#include "folderdialog.h"

#include "prompter.h"
#include "translations.h"

#include <QDir>
#include <QFileInfo>

namespace ombx {

FolderDialog::FolderDialog(Prompter& prompter, QWidget* parent, const QString& title, const QString& start)
    : QFileDialog(parent, title, start), m_prompter(prompter)
{
    setObjectName(QStringLiteral("folderDialog"));
    // The widget dialog is required here, because chineseFileDialog does nothing to a native one.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDirectory(start);
    chineseFileDialog(*this);
}

QString FolderDialog::chosen() const
{
    if (result() != QDialog::Accepted)
        return {};
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : QDir::cleanPath(files.first());
}

void FolderDialog::accept()
{
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QString folder = QDir::cleanPath(files.first());
        const QFileInfo info(folder);
        // Returning before QFileDialog::accept keeps the dialog open, so the clerk can pick or
        // type another folder.
        if (!info.exists()) {
            if (!m_prompter.question(QStringLiteral("目录%1不存在，是否创建它？").arg(QDir::toNativeSeparators(folder))))
                return;
            if (!QDir().mkpath(folder)) {
                m_prompter.info(QStringLiteral("不能创建目录%1\r\n或无该目录权限").arg(QDir::toNativeSeparators(folder)));
                return;
            }
        }
    }
    QFileDialog::accept();
}

QString chooseFolder(Prompter& prompter, QWidget* parent, const QString& title, const QString& start)
{
    FolderDialog dialog(prompter, parent, title, start);
    return dialog.exec() == QDialog::Accepted ? dialog.chosen() : QString();
}

} // namespace ombx
