#pragma once
#include "refund.h"
#include "reloadingwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ombx {

// 退补电量: puts a new quantity onto the card under the same purchase index
// and records the difference in WasteNum.
class TFmWasteNum : public ReloadingWindow {
    Q_OBJECT
public:
    TFmWasteNum(AppContext& ctx, QWidget* parent = nullptr);

    // The handlers, also driven by tests.
    void onQuantityLeft();   // the difference
    void onWrite();          // "写卡"

private:
    void load() override;

    refund::Loaded m_loaded;
    cardop::Shows m_card;
    qint64 m_difference = 0;
    QLineEdit *m_user, *m_name, *m_address, *m_phone, *m_remark, *m_oldQuantity, *m_quantity;
    QLabel* m_status;
};

} // namespace ombx
