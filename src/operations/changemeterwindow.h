#pragma once
#include "changemeter.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 用户换表: rewrites the customer's card for a new meter, moves the customer
// to it and records the change; then the change sheet can be printed.
class TFmChangeMtr : public QDialog {
    Q_OBJECT
public:
    // `carriedKwh`: the purchase on the card the old meter has not taken.
    TFmChangeMtr(AppContext& ctx, qint64 carriedKwh, QWidget* parent = nullptr);

    // The handlers, also driven by tests.
    void onTypeChosen(int index);  // the rating fill
    bool onPurchaseLeft();         // the amount; false when the entry is no whole number
    void onChange();               // "换表"
    void onSheet();                // "开票"
    bool closing() const { return m_closing; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* makePurchaseBox();

    AppContext& m_ctx;
    qint64 m_carried;
    changemeter::Loaded m_loaded;
    cardop::Shows m_card;
    bool m_closing = false;
    QString m_raisedBuyCount;   // the change's purchase row, for the sheet's print mark
    QLineEdit *m_oldUser, *m_oldNumber, *m_oldType, *m_oldRating;
    QLineEdit *m_newUser, *m_newNumber;
    QComboBox *m_newType, *m_newRating;
    QLineEdit *m_purchase, *m_amount, *m_invoice, *m_price, *m_previous;
    QPlainTextEdit* m_remark;
    QPushButton *m_change, *m_sheet, *m_fee;
};

} // namespace ombx
