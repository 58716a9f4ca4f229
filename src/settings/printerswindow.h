#pragma once
#include "printsettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace ombx {

struct AppContext;

// 打印设置: the office's receipt printer and report printer, each chosen from
// the queues CUPS lists, with the paper it holds and its least margins, and
// whether a counter without a printer keeps its receipts as PDF files.
// Written to the group [Printing] of OMBX256.ini; in force from the next print.
class TFmPrinters : public QDialog {
    Q_OBJECT
public:
    explicit TFmPrinters(AppContext& ctx, QWidget* parent = nullptr);

    void onOk(); // "确定": writes the settings and closes

private:
    struct ChoiceFields {
        QComboBox* queue;
        QComboBox* paper;
        QDoubleSpinBox* margins[4];
    };
    QWidget* makeGroup(const QString& title, const QString& name, const PrinterChoice& now, ChoiceFields& fields);
    static PrinterChoice read(const ChoiceFields& fields);

    AppContext& m_ctx;
    ChoiceFields m_receipt{}, m_reports{};
    QCheckBox* m_toPdf;
};

} // namespace ombx
