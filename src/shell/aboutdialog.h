#pragma once
#include <QDialog>

namespace ombx {

// "关于": the product, its version and date, who supports it, and the folder
// the office's data is kept in.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const QString& officeFolder, QWidget* parent = nullptr);
};

} // namespace ombx
