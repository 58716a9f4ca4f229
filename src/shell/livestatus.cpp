/*
 * Keeps three permanent status-bar labels of the main window current: the reader, the card on it
 * and today's sales. A 500 ms timer calls poll, which glances at the reader without reading the
 * card and compares the glance's signature with the last one kept; only a change leads to
 * refresh(true). Window activation and setReaderOpened also refresh. Each refresh stores the new
 * signature, rewrites the reader and card labels and then asks the database for the sales figures.
 */
#include "livestatus.h"

#include "appcontext.h"
#include "errors.h"
#include "money.h"
#include "sale.h"
#include "virtualreader.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace ombx {
namespace {
// The label belongs to the main window, not to LiveStatus, and as a permanent widget it sits after
// the bar's ordinary widgets, so these panels follow the main window's own three.
QLabel* panel(QMainWindow* main, const char* name, int minimumWidth)
{
    auto* l = new QLabel(main);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(minimumWidth);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    main->statusBar()->addPermanentWidget(l);
    return l;
}
} // namespace

LiveStatus::LiveStatus(AppContext& ctx, QMainWindow* main) : QObject(main), m_ctx(ctx)
{
    setObjectName(QStringLiteral("liveStatus"));
    // Short texts: at 1024 pixels the bar also holds the three panels before them.
    m_reader = panel(main, "readerPanel", 0);
    m_card = panel(main, "cardPanel", 0);
    m_sales = panel(main, "salesPanel", 0);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &LiveStatus::poll);
    m_timer.start();
    // Coming back to the main window ends a command: the card and the day's
    // sales may have changed.
    main->installEventFilter(this);
    // Fills all three labels and the first signature before the timer's first tick.
    refresh();
}

bool LiveStatus::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        refresh();
    // Returning false lets the main window handle the activation as usual.
    return false;
}

void LiveStatus::setReaderOpened(bool opened)
{
    m_opened = opened;
    refresh();
}

void LiveStatus::poll()
{
    const CardGlance g = glance(*m_ctx.card, false);
    // Same signature as at the last refresh: nothing is redrawn and the card is not read.
    if (g.signature == m_lastSignature)
        return;
    refresh(true);
}

void LiveStatus::refresh(bool readCard)
{
    if (!m_ctx.card)
        return;
    const CardGlance g = glance(*m_ctx.card, readCard);
    m_lastSignature = g.signature;
    QString reader = readerDescription(*m_ctx.card);
    if (reader.isEmpty())
        reader = QStringLiteral("读写器");
    const bool connected = g.presence != CardLibrary::Presence::NoReader;
    // No reader gives 未连接 whatever m_opened says; m_opened starts true until setReaderOpened
    // reports a failed open.
    m_reader->setText(reader + QLatin1Char(' ') +
                      (!connected ? QStringLiteral("未连接") : m_opened ? QStringLiteral("已打开") : QStringLiteral("未打开")));
    m_reader->setToolTip(m_reader->text());
    if (auto* v = dynamic_cast<VirtualCardReader*>(m_ctx.card))
        m_reader->setToolTip(m_reader->text() + QStringLiteral("\n") + QDir::toNativeSeparators(v->folder()));
    m_card->setText(g.text());
    showSales();
}

void LiveStatus::showSales()
{
    if (!m_ctx.db)
        return;
    try {
        const sale::DayTotals t = sale::dayTotals(*m_ctx.db, m_ctx.account, QDate::currentDate());
        m_sales->setText(QStringLiteral("今日:%1笔 %2元").arg(t.count).arg(money(t.paid)));
    } catch (const DatabaseError&) {
        // The database is being restored or is locked: the figures wait for
        // the next refresh rather than interrupting the counter.
        m_sales->setText(QStringLiteral("今日:-"));
    }
}

QString LiveStatus::readerText() const { return m_reader->text(); }
QString LiveStatus::cardText() const { return m_card->text(); }
QString LiveStatus::salesText() const { return m_sales->text(); }

} // namespace ombx
