#pragma once
#include "cardop.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;

namespace ombx {

struct AppContext;

// 测试卡: makes test cards (bureau, alarm and cut-off levels, a quantity) on
// blank cards; stays open for further cards.
class TFmtestcard : public QDialog {
    Q_OBJECT
public:
    explicit TFmtestcard(AppContext& ctx, QWidget* parent = nullptr);

    void onMake(); // "制作"

private:
    AppContext& m_ctx;
    // The blank card the check passed; once a card has been written the next
    // card must pass the blank-card check again.
    std::optional<cardop::Shows> m_checked;
    QComboBox *m_alarm, *m_cutOff;
    QLineEdit* m_quantity;
};

} // namespace ombx
