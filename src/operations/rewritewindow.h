#pragma once
#include "reloadingwindow.h"
#include "rewrite.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombx {

// 改写电量: corrects the quantity of the purchase still on the card and the
// purchase row with it. One window rewrites once.
class TFmChangeEnum : public ReloadingWindow {
    Q_OBJECT
public:
    TFmChangeEnum(AppContext& ctx, QWidget* parent = nullptr);

    // The handlers, also driven by tests.
    bool onQuantityLeft();  // the cost; false when the entry is no whole number
    void onWrite();         // "写电量"

private:
    void load() override;

    rewrite::Loaded m_loaded;
    cardop::Shows m_card;
    QString m_payText;      // the amount due of the latest cost
    QLineEdit *m_user, *m_name, *m_price, *m_ct, *m_oldQuantity, *m_oldMoney;
    QLineEdit *m_quantity, *m_newMoney, *m_change;
    QPlainTextEdit* m_remark;
    QPushButton* m_write;
};

} // namespace ombx
