#pragma once
#include "feewindow.h"
#include "reissue.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ombx {

struct AppContext;

// 用户补卡: writes a looked-up customer's account and last purchase onto a
// blank card. The reissue is for the customer of the last lookup, whatever
// the number entry shows since.
class TFmAddCard : public QDialog {
    Q_OBJECT
public:
    TFmAddCard(AppContext& ctx, QWidget* parent = nullptr);

    // The handlers, also driven by tests.
    void activated();   // the window became active: "    是" again
    void onLookup();    // the search button
    void onReissue();   // "补卡"

protected:
    void changeEvent(QEvent* event) override;

private:
    AppContext& m_ctx;
    reissue::Customer m_customer;
    cardop::Shows m_blank;
    QRadioButton *m_used, *m_unused;
    QLabel* m_note;
    QLineEdit *m_entry, *m_name, *m_meterType, *m_rating, *m_ct, *m_price, *m_phone, *m_address, *m_previous;
    QLabel* m_validity;
    QPlainTextEdit* m_remark;
    QPushButton *m_reissue, *m_fee;
    FeeCustomer m_feeCustomer; // the customer of the last reissue
};

} // namespace ombx
