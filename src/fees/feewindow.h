#pragma once
#include "servicefees.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace ombx {

struct AppContext;

// The customer a fee is charged to, as the opening window knows it.
struct FeeCustomer {
    QString number;
    QString name;
    QString priceType; // the name of the customer's price type
    QString priceKey;  // Price_id, to look the fee up in the schedule
};

// The service-fee window: one design, five members (开户费, 补卡费, 换表费,
// 销户费, 过户费), told apart by their description. "确定" stores the fee
// as one row of Fee and closes; "退出" closes without storing.
class TFmFee : public QDialog {
    Q_OBJECT
public:
    // The fields filled from the customer and the amount from the fee schedule.
    TFmFee(AppContext& ctx, fees::Kind kind, const FeeCustomer& customer, QWidget* parent = nullptr);

    void onOk(); // "确定"

private:
    AppContext& m_ctx;
    const fees::Description& m_desc;
    QLineEdit *m_number, *m_name, *m_priceType, *m_feeName, *m_amount;
    QPlainTextEdit* m_memo;
};

// Opens the fee window of `kind` for the customer modally, as the fee
// buttons of the account windows do.
void openFeeWindow(AppContext& ctx, fees::Kind kind, const FeeCustomer& customer, QWidget* parent);

} // namespace ombx
