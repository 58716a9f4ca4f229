#pragma once
#include <QLineEdit>
#include <QPointer>

class QAbstractButton;
class QLabel;

namespace ombx {

// An entry field for whole numbers (whole kWh, whole yuan, customer numbers).
// Nothing typed is ever dropped: a field that holds anything but the digits 0
// to 9 (a decimal point or comma, a minus sign, a letter) keeps it as typed,
// shows the refusal beside itself and keeps the buttons it guards disabled
// until the entry is corrected. So "12.5" can never turn into 125.
class DigitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DigitEdit(QWidget* parent = nullptr);

    // What the refusal says; by default "只能输入数字，不收小数点".
    void setRefusalHint(const QString& hint);
    // The refusal shown beside the field now; empty while it holds only digits.
    QString shownHint() const;
    // True while the field holds something other than digits.
    bool refuses() const { return m_refuses; }
    // Keeps `button` disabled while this field refuses its entry; the
    // window's own enabling and disabling of the button takes effect again
    // once the entry is corrected.
    void guard(QAbstractButton* button);

signals:
    void refusalChanged(bool refuses);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void check();
    void placeHint();

    QString m_hint;
    bool m_refuses = false;
    QPointer<QLabel> m_label;
};

// guard() for a field that is a DigitEdit; nothing for any other field.
void guardWith(QLineEdit* field, QAbstractButton* button);

} // namespace ombx
