#pragma once
#include "feewindow.h"
#include "accounts.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 过户: hands the account shown, with its number, meter, card and history,
// to a new holder and archives the previous holder in MoveUsr. The card is
// not touched.
class TFmMoveUser : public QDialog {
    Q_OBJECT
public:
    explicit TFmMoveUser(AppContext& ctx, QWidget* parent = nullptr);

    void onFind();      // the find button
    void onTransfer();  // "过户"
    void onFee();       // "过户费": the transfer fee of the customer just transferred

private:
    void forgetFound();

    AppContext& m_ctx;
    std::optional<accounts::HolderOf> m_found; // the holder shown, from the last successful find

    QLineEdit* m_number;
    QLineEdit *m_name, *m_phone, *m_identity, *m_address, *m_memo;                // 原用户信息
    QLineEdit *m_newName, *m_newPhone, *m_newIdentity, *m_newAddress, *m_newMemo; // 新用户信息
    FeeCustomer m_feeCustomer; // the customer of the last close or transfer, for the fee
    QPushButton *m_transfer, *m_fee;
};

} // namespace ombx
