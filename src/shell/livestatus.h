#pragma once
#include "cardglance.h"

#include <QDate>
#include <QObject>
#include <QTimer>

class QLabel;
class QMainWindow;

namespace ombx {

struct AppContext;

// The live panels of the main window's status bar, after its own three:
// the reader in use and its state, the card on it, and the login account's
// count and sum of today's sales. The reader is asked for presence every
// half second; the card is read only when presence changes (or, on the
// virtual reader, when its image file does), after a command and when the
// reader is opened again. No card function runs on the timer.
class LiveStatus : public QObject {
    Q_OBJECT
public:
    LiveStatus(AppContext& ctx, QMainWindow* main);

    // Looks at reader, card and sales now (after a command, after the reader
    // was opened again). `opened`: the result of opening the reader, when known.
    void refresh(bool readCard = true);
    void setReaderOpened(bool opened);

    QString readerText() const;
    QString cardText() const;
    QString salesText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();
    void showSales();

    AppContext& m_ctx;
    QLabel* m_reader;
    QLabel* m_card;
    QLabel* m_sales;
    QTimer m_timer;
    QByteArray m_lastSignature;
    bool m_opened = true;
};

} // namespace ombx
