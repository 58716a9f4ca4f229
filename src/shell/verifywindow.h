#pragma once
#include <QDialog>

class QLabel;
class QTableWidget;

namespace ombx {

struct AppContext;

// 数据核查: walks the journal and compares it with every money and account
// table, under a progress window, and lists each disagreement: its kind, the
// table, the row's key, what the journal holds and what the table holds now.
// Administrators only.
class TFmVerify : public QDialog {
    Q_OBJECT
public:
    explicit TFmVerify(AppContext& ctx, QWidget* parent = nullptr);

    // Runs the check (the window's "开始核查"); false when it was cancelled
    // or the database could not be read (told to the operator).
    bool check();
    QTableWidget* findings() const { return m_table; }
    QString summary() const;

private:
    AppContext& m_ctx;
    QLabel* m_summary;
    QTableWidget* m_table;
};

// The check at start: the journal's tail and the day's entries against the
// tables, and the head this counter saw last still in the chain. Returns the
// warning for an administrator (empty when all agrees). The head is
// remembered when all agrees or an administrator is the one told.
QString checkJournalAtStart(AppContext& ctx);

} // namespace ombx
