#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;

namespace ombx {

struct AppContext;

// 读卡: shows what the card on the reader holds. The card is read when the
// window is first shown and on each "重试" only, never merely because the
// window became active again (after its own message box, for instance).
class TFmReadIC : public QDialog {
    Q_OBJECT
public:
    explicit TFmReadIC(AppContext& ctx, QWidget* parent = nullptr);

    void onRetry(); // "重试", also the read when the window opens

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext& m_ctx;
    bool m_readOnce = false;
    QLineEdit *m_user, *m_name, *m_buyCount, *m_rating, *m_alarm, *m_cutOff, *m_kwh;
    QLabel *m_validity, *m_status;
};

} // namespace ombx
