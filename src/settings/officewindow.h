#pragma once
#include <QDialog>

class QCheckBox;

namespace ombx {

struct AppContext;

// 功能开关: the administrator switches the office's service fees and
// villages on or off. They are written to OMBX256.ini and take effect at the
// next start of the program.
class TFmOfficeSwitches : public QDialog {
    Q_OBJECT
public:
    explicit TFmOfficeSwitches(AppContext& ctx, QWidget* parent = nullptr);

    void onOk(); // "确定": writes the switches and closes

private:
    AppContext& m_ctx;
    QCheckBox *m_fees, *m_villages;
};

} // namespace ombx
