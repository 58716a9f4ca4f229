#pragma once
#include "customerfields.h"
#include "typelists.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace ombx {

struct AppContext;

// 修改用户信息: shows a customer's stored details and replaces them by the
// new ones typed beside them. Works on the database alone; the card learns a
// changed alarm quantity at its next card operation.
class TFmModiUsr : public QDialog {
    Q_OBJECT
public:
    explicit TFmModiUsr(AppContext& ctx, QWidget* parent = nullptr);

    void onFind();             // the find button
    void onMeterTypePicked();  // a new meter type: its default alarm quantities
    void onStore();            // "确定"

private:
    void clearCurrent();

    AppContext& m_ctx;
    KeyedList m_priceTypes, m_meterTypes;

    QLineEdit* m_number;
    // The stored details, read-only.
    QLineEdit *m_name, *m_phone, *m_meterNumber, *m_address, *m_ct, *m_identity, *m_priceType, *m_meterType,
        *m_alarm, *m_cutOff;
    QPlainTextEdit* m_memo;
    // The new details.
    CustomerFields m_new;
};

} // namespace ombx
