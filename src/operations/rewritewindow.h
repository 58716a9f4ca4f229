#pragma once
#include "rewrite.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 改写电量: corrects the quantity of the purchase still on the card and the
// purchase row with it. One window rewrites once.
class TFmChangeEnum : public QDialog {
    Q_OBJECT
public:
    TFmChangeEnum(AppContext& ctx, QWidget* parent = nullptr);

    // The handlers, also driven by tests.
    void activated();       // the window became active: load again
    bool onQuantityLeft();  // the cost; false when the entry is no whole number
    void onWrite();         // "写电量"
    bool closing() const { return m_closing; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();

    AppContext& m_ctx;
    rewrite::Loaded m_loaded;
    cardop::Shows m_card;
    QString m_payText;      // the amount due of the latest cost
    bool m_quietOnce = false;
    bool m_closing = false;
    QLineEdit *m_user, *m_name, *m_price, *m_ct, *m_oldQuantity, *m_oldMoney;
    QLineEdit *m_quantity, *m_newMoney, *m_change;
    QPlainTextEdit* m_remark;
    QPushButton* m_write;
};

} // namespace ombx
