#pragma once
#include "refund.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 退补电量: puts a new quantity onto the card under the same purchase index
// and records the difference in WasteNum.
class TFmWasteNum : public QDialog {
    Q_OBJECT
public:
    TFmWasteNum(AppContext& ctx, QWidget* parent = nullptr);

    // The handlers, also driven by tests.
    void activated();        // the window became active: load again
    void onQuantityLeft();   // the difference
    void onWrite();          // "写卡"
    bool closing() const { return m_closing; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();

    AppContext& m_ctx;
    refund::Loaded m_loaded;
    cardop::Shows m_card;
    qint64 m_difference = 0;
    bool m_quietOnce = false;
    bool m_closing = false;
    QLineEdit *m_user, *m_name, *m_address, *m_phone, *m_remark, *m_oldQuantity, *m_quantity;
    QLabel* m_status;
};

} // namespace ombx
