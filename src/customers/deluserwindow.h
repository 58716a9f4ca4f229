#pragma once
#include "feewindow.h"
#include "accounts.h"

#include <QDialog>

#include <optional>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 销户: archives the account of the customer shown in DelUsr and removes
// it from Usr. The card is not touched.
class TFmDelUser : public QDialog {
    Q_OBJECT
public:
    explicit TFmDelUser(AppContext& ctx, QWidget* parent = nullptr);

    void onFind();   // the find button
    void onClose();  // "删除用户"
    void onFee();    // "销户费": the close-account fee of the customer just closed

private:
    void forgetFound();

    AppContext& m_ctx;
    std::optional<accounts::Account> m_found; // the account shown, from the last successful find

    QLineEdit* m_number;
    QLineEdit *m_name, *m_meterNumber, *m_meterType, *m_priceType, *m_purchases, *m_rating, *m_ct, *m_total,
        *m_phone, *m_address;
    QDateTimeEdit* m_opened;
    QPlainTextEdit* m_reason;
    FeeCustomer m_feeCustomer; // the customer of the last close or transfer, for the fee
    QPushButton *m_delete, *m_fee;
};

} // namespace ombx
