#pragma once
#include <QLineEdit>

namespace ombx {

// An entry field for whole numbers: only the digits 0 to 9 (and editing
// keys) get in. A character it refuses (a decimal point, a minus sign, a
// letter) is not dropped silently: a short hint shows beside the field.
class DigitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DigitEdit(QWidget* parent = nullptr);

    // What the hint says; by default "只能输入数字".
    void setRefusalHint(const QString& hint) { m_hint = hint; }
    // The hint shown last (empty until a character was refused).
    QString shownHint() const { return m_shown; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_hint;
    QString m_shown;
};

} // namespace ombx
