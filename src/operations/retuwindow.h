#pragma once
#include "readback.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 用户卡回抄: shows the figures the meter wrote back onto the customer card
// and stores them once as a Retu row.
class TFmRetu : public QDialog {
    Q_OBJECT
public:
    TFmRetu(AppContext& ctx, int bureau, QWidget* parent = nullptr);

    void onRetry(); // "重试", also the load when the window opens
    void onSave();  // "保存"

private:
    void display(const readback::Fields& f);

    AppContext& m_ctx;
    int m_bureau;
    readback::Fields m_fields;
    QLineEdit *m_user, *m_name, *m_rating, *m_cardCount, *m_remaining, *m_used, *m_alarm, *m_cutOff;
    QPushButton* m_save;
};

} // namespace ombx
