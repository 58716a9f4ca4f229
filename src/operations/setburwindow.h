#pragma once
#include <QDialog>

class QLineEdit;

namespace ombx {

struct AppContext;

// 局号局名设置: replaces the office's bureau number and name.
class TFmSetBur : public QDialog {
    Q_OBJECT
public:
    explicit TFmSetBur(AppContext& ctx, QWidget* parent = nullptr);

    void onOk(); // "确定"

protected:
    bool event(QEvent* e) override;

private:
    void showCurrent();

    AppContext& m_ctx;
    QLineEdit *m_oldNumber, *m_oldName, *m_newNumber, *m_newName;
};

} // namespace ombx
