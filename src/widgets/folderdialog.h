#pragma once
#include <QFileDialog>

namespace ombx {

class Prompter;

// The folder dialog of backup and restore: Qt's own, in Chinese, showing
// folders only, opening at `start`. A folder typed into it that does not
// exist yet is made after the clerk agrees ("提示", OK and Cancel), so that a
// backup can go into a new folder without leaving the program.
class FolderDialog : public QFileDialog {
    Q_OBJECT
public:
    FolderDialog(Prompter& prompter, QWidget* parent, const QString& title, const QString& start);

    // The folder chosen; empty until one was.
    QString chosen() const;

    void accept() override;

private:
    Prompter& m_prompter;
};

// Shows the dialog modally: the folder chosen, or empty when cancelled.
QString chooseFolder(Prompter& prompter, QWidget* parent, const QString& title, const QString& start);

} // namespace ombx
