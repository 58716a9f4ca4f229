// ombx-bench-counters N SALES
//
// Several counters selling into one office database at once. Run beside an
// OMBX256.ini naming a PostgreSQL office database that holds a bureau, a
// price type and a meter type with a rating (the trial office does). Starts N
// counter processes (this program again, in its counter mode), each with a
// virtual reader of its own in a work folder; each opens its own customers on
// cards and then makes SALES sales onto them through the unit of work, all at
// once. Then it checks the database against the cards: customer and receipt
// numbers taken twice, sales on a card without their row or a row without its
// sale on the card, cards whose purchase is not the customer's last one in
// the database, intents left open. The same run with one counter comes first,
// for comparison; the totals are printed last. Exit code 0 when nothing was
// found wrong.
//
// Counter mode (also used by the tests, which kill a counter part way):
//   ombx-bench-counters --counter PROGRAMDIR READER SALES CUSTOMERS [--stop-before-card|--stop-after-card]
//     opens CUSTOMERS customers on blank cards of the reader folder READER,
//     then makes SALES sales in turn onto their cards; prints one line
//     "done ..." (see Counter::report). With --stop-before-card the first
//     sale stops for good once its intent is committed, with
//     --stop-after-card once its card is written: the counter prints
//     "stopped <customer>" and waits to be killed.
//   ombx-bench-counters --settle PROGRAMDIR READER
//     settles this counter's open intents against the card on its reader, as
//     the program does at start; prints "settled <n> kept <n>".
#include "cardop.h"
#include "database.h"
#include "databasesettings.h"
#include "errors.h"
#include "openaccount.h"
#include "sale.h"
#include "virtualreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>

using namespace ombx;

namespace {

void say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// ---------------------------------------------------------------- a counter

// Where the first sale of a counter stops for good, for the tests.
enum class Stop { Never, BeforeCard, AfterCard };

// The counter's reader, stopping the first sale's card write where asked.
class StoppingReader : public VirtualCardReader {
public:
    StoppingReader(const QString& folder, Stop stop) : VirtualCardReader(folder), m_stop(stop) {}
    bool selling = false;

    int WriteUserKWH(int kwh, int index, int user) override
    {
        if (selling && m_stop == Stop::BeforeCard)
            stopHere(user);
        const int r = VirtualCardReader::WriteUserKWH(kwh, index, user);
        if (selling && m_stop == Stop::AfterCard)
            stopHere(user);
        return r;
    }

private:
    [[noreturn]] static void stopHere(int user)
    {
        say(QStringLiteral("stopped %1").arg(user));
        for (;;)
            QThread::sleep(60);
    }
    Stop m_stop;
};

// The account form of a new customer of the office's first meter type, price
// type and rating.
openaccount::Form newCustomerForm(Database& db, qint64 user)
{
    openaccount::Form f;
    const openaccount::KeyedList types = openaccount::meterTypes(db);
    const openaccount::KeyedList prices = openaccount::priceTypes(db);
    if (types.entries.isEmpty() || prices.entries.isEmpty())
        throw DatabaseError(QStringLiteral("the office has no meter type or no price type"));
    f.customerNumber = QString::number(user);
    f.name = QStringLiteral("柜台用户%1").arg(user);
    f.meterTypeText = types.entries[0];
    f.meterTypeKey = types.keyOf(0);
    f.priceTypeText = prices.entries[0];
    f.priceTypeKey = prices.keyOf(0);
    const openaccount::KeyedList ratings = openaccount::ratingsOf(db, f.meterTypeKey);
    f.ratingText = ratings.entries.value(0);
    f.ratingKey = ratings.keyOf(0);
    const QStringList alarms = openaccount::defaultAlarms(db, f.meterTypeKey);
    f.alarm = alarms.value(0, QStringLiteral("20"));
    f.cutOff = alarms.value(1, QStringLiteral("10"));
    return f;
}

// A sale of `kwh` to the customer of the card on the reader, as the sale
// window makes it.
cardop::Plan salePlan(Database& db, CardLibrary& card, qint64 kwh)
{
    const cardop::Shows shown = cardop::readCard(card);
    bool failed = false;
    const sale::Customer c = sale::loadCustomer(db, shown.user, &failed);
    if (failed)
        throw DatabaseError(QStringLiteral("customer %1 cannot be read").arg(shown.user));
    sale::Record r;
    r.user = shown.user;
    r.name = c.name;
    r.quantity = kwh;
    r.cardCount = c.cardCount.toLongLong();
    r.buyCount = c.buyCount.toLongLong();
    r.unitPrice = c.unitPrice;
    r.feeText = QString::number(double(kwh) * c.unitPrice, 'f', 2);
    r.paidText = r.feeText;
    r.newBalance = QStringLiteral("0.0");
    r.account = QStringLiteral("bench");
    r.when = QDateTime::currentDateTime();
    return sale::plan(r, shown);
}

int runCounter(const QStringList& args)
{
    if (args.size() < 4)
        return 2;
    const Stop stop = args.contains(QStringLiteral("--stop-before-card")) ? Stop::BeforeCard
                      : args.contains(QStringLiteral("--stop-after-card")) ? Stop::AfterCard
                                                                            : Stop::Never;
    const int sales = args[2].toInt();
    const int customers = std::max(1, args[3].toInt());
    Database db(DatabaseSettings::load(args[0]), QDir(args[0]).filePath(QStringLiteral("DB")));
    StoppingReader reader(args[1], stop);
    QString error;
    if (!reader.setup(customers, &error) || reader.OpenUSB() < 1) {
        say(QStringLiteral("error reader %1: %2").arg(args[1], error));
        return 1;
    }

    // The customers, each opened on its own blank card under the next free
    // number: another counter opening at the same moment may take the number
    // first, then the next one is tried.
    struct Card {
        QString name;
        qint64 user = 0;
        int written = 0; // sales the card holds
    };
    std::vector<Card> cards;
    for (int i = 1; i <= customers; ++i) {
        const QString name = QStringLiteral("card%1").arg(i);
        reader.insert(name);
        bool opened = false;
        QString why;
        for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
            const qint64 user = openaccount::nextCustomerNumber(db);
            const openaccount::Result r = openaccount::open(db, reader, cardop::readCard(reader), newCustomerForm(db, user),
                                                            QStringLiteral("bench"));
            opened = r.opened;
            why = r.message;
            if (opened)
                cards.push_back({name, user, 0});
            else if (r.cardTouched())
                break;
        }
        if (!opened) {
            say(QStringLiteral("error opening on %1: %2").arg(name, why.simplified()));
            return 1;
        }
    }

    int made = 0, refused = 0, unchanged = 0, uncertain = 0, unrecorded = 0;
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    reader.selling = true;
    for (int s = 0; s < sales; ++s) {
        Card& card = cards[size_t(s) % cards.size()];
        reader.insert(card.name);
        const cardop::Result r = cardop::run(db, reader, salePlan(db, reader, 1 + s % 97));
        switch (r.outcome) {
        case cardop::Outcome::Done: ++made; break;
        case cardop::Outcome::NotStarted: ++refused; break;
        case cardop::Outcome::CardUnchanged: ++unchanged; break;
        case cardop::Outcome::CardUncertain: ++uncertain; break;
        case cardop::Outcome::NotRecorded: ++unrecorded; break;
        }
        if (r.cardWritten())
            ++card.written;
        if (!r.done() && refused + unchanged + uncertain + unrecorded <= 3)
            std::fprintf(stderr, "sale %d: %s\n", s, r.message.simplified().toUtf8().constData());
        reader.WriteValiflag(0); // the meter takes the purchase
    }
    const qint64 end = QDateTime::currentMSecsSinceEpoch();
    // What a sale left unrecorded is recorded now from its card, as the
    // counter does at its next start.
    for (const Card& card : cards) {
        reader.insert(card.name);
        cardop::resolve(db, reader);
    }
    QStringList held;
    for (const Card& card : cards)
        held << QStringLiteral("%1:%2:%3").arg(card.name).arg(card.user).arg(card.written);
    say(QStringLiteral("done made=%1 refused=%2 unchanged=%3 uncertain=%4 unrecorded=%5 start=%6 end=%7 counter=%8 cards=%9")
            .arg(made)
            .arg(refused)
            .arg(unchanged)
            .arg(uncertain)
            .arg(unrecorded)
            .arg(start)
            .arg(end)
            .arg(QString(cardop::counterOf(reader)).replace(QLatin1Char(' '), QStringLiteral("%20")), held.join(QLatin1Char(','))));
    return 0;
}

int settleCounter(const QStringList& args)
{
    if (args.size() < 2)
        return 2;
    Database db(DatabaseSettings::load(args[0]), QDir(args[0]).filePath(QStringLiteral("DB")));
    VirtualCardReader reader(args[1]);
    reader.OpenUSB();
    const cardop::Resolution r = cardop::resolve(db, reader);
    say(QStringLiteral("settled %1 kept %2").arg(r.resolved.size()).arg(r.kept.size()));
    return 0;
}

// ---------------------------------------------------------------- the run

struct Figures {
    int counters = 0;
    int salesEach = 0;
    int made = 0;
    int notMade = 0;
    qint64 duplicateCustomers = 0;
    qint64 duplicateInvoices = 0;
    int cardNoRow = 0;
    int rowNoCard = 0;
    int cardsDisagreeing = 0;
    qint64 intentsLeft = 0;
    double seconds = 0;
    bool failed = false; // a counter did not finish
};

// Runs `counters` counters of `sales` sales each, their readers in `work`,
// and checks what they left.
Figures runCounters(const QString& programDir, const QString& work, int counters, int sales, int customers)
{
    Figures f;
    f.counters = counters;
    f.salesEach = sales;
    std::vector<std::unique_ptr<QProcess>> children;
    QStringList readers;
    for (int i = 1; i <= counters; ++i) {
        const QString reader = QDir(work).filePath(QStringLiteral("%1x-reader%2").arg(counters).arg(i));
        QDir(reader).removeRecursively();
        readers << reader;
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--counter"), programDir, reader, QString::number(sales), QString::number(customers)});
        children.push_back(std::move(p));
    }
    qint64 first = LLONG_MAX, last = 0;
    std::vector<std::pair<QString, QStringList>> held; // reader folder, cards (name:user:written)
    QStringList counterNames;
    for (int i = 0; i < counters; ++i) {
        QProcess& p = *children[size_t(i)];
        p.waitForFinished(-1);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString done = lines.isEmpty() ? QString() : lines.last();
        if (p.exitCode() != 0 || !done.startsWith(QLatin1String("done "))) {
            std::fprintf(stderr, "counter %d: %s\n", i + 1, lines.join(QLatin1Char(' ')).toUtf8().constData());
            f.failed = true;
            continue;
        }
        std::map<QString, QString> v;
        for (const QString& part : done.mid(5).split(QLatin1Char(' ')))
            v[part.section(QLatin1Char('='), 0, 0)] = part.section(QLatin1Char('='), 1);
        f.made += v["made"].toInt();
        f.notMade += v["refused"].toInt() + v["unchanged"].toInt() + v["uncertain"].toInt() + v["unrecorded"].toInt();
        first = std::min(first, v["start"].toLongLong());
        last = std::max(last, v["end"].toLongLong());
        counterNames << QString(v["counter"]).replace(QStringLiteral("%20"), QStringLiteral(" "));
        held.push_back({readers[i], v["cards"].split(QLatin1Char(','))});
    }
    f.seconds = last > first ? double(last - first) / 1000.0 : 0;

    Database db(DatabaseSettings::load(programDir), QDir(programDir).filePath(QStringLiteral("DB")));
    f.duplicateCustomers =
        db.select(QStringLiteral("Select count(*) From (Select Usr_id From Usr Group by Usr_id Having count(*) > 1) d"))
            .integer(0, 0);
    f.duplicateInvoices = db.select(QStringLiteral("Select count(*) From (Select Invoice From UsrBuy Where Invoice Is Not "
                                                   "Null Group by Invoice Having count(*) > 1) d"))
                              .integer(0, 0);
    for (const QString& counter : counterNames)
        f.intentsLeft += db.select(QStringLiteral("Select count(*) From CardOp Where Counter='%1'")
                                       .arg(QString(counter).replace(QLatin1Char('\''), QStringLiteral("''"))))
                             .integer(0, 0);
    for (const auto& [folder, cards] : held) {
        VirtualCardReader reader(folder);
        reader.OpenUSB();
        for (const QString& c : cards) {
            const QString name = c.section(QLatin1Char(':'), 0, 0);
            const qint64 user = c.section(QLatin1Char(':'), 1, 1).toLongLong();
            const int written = c.section(QLatin1Char(':'), 2, 2).toInt();
            const Rows rows = db.select(QStringLiteral("Select count(*) From UsrBuy Where Usr_id=%1").arg(user));
            const int recorded = int(rows.integer(0, 0));
            f.cardNoRow += std::max(0, written - recorded);
            f.rowNoCard += std::max(0, recorded - written);
            // The card holds the customer's last purchase, under the card
            // count it was sold at.
            reader.insert(name);
            const cardop::Shows now = cardop::readCard(reader);
            const Rows last = db.select(
                QStringLiteral("Select Buy_q, Card_T From UsrBuy Where Usr_id=%1 Order by Card_T Desc Limit 1").arg(user));
            cardop::Shows expected;
            expected.type = cardkind::kCustomer;
            expected.user = user;
            if (!last.isEmpty())
                expected = cardop::purchase(expected, last.integer(0, 0), last.integer(0, 1) - 1, user);
            if (last.isEmpty() ? now.type != cardkind::kCustomer || now.kwh > 0
                               : !cardop::shows(expected, now, cardop::Compare::Resolve))
                ++f.cardsDisagreeing;
        }
    }
    return f;
}

bool faultless(const Figures& f)
{
    return !f.failed && f.notMade == 0 && f.made == f.counters * f.salesEach && f.duplicateCustomers == 0 &&
           f.duplicateInvoices == 0 && f.cardNoRow == 0 && f.rowNoCard == 0 && f.cardsDisagreeing == 0 && f.intentsLeft == 0;
}

void printTable(const Figures& one, const Figures& many)
{
    const auto row = [](const char* what, const QString& a, const QString& b) {
        std::printf("%-36s %14s %14s\n", what, a.toUtf8().constData(), b.toUtf8().constData());
    };
    const auto n = [](double v) { return QString::number(qint64(v)); };
    const auto rate = [](const Figures& f) { return f.seconds > 0 ? QString::number(f.made / f.seconds, 'f', 1) : QStringLiteral("-"); };
    row("", QStringLiteral("1 counter"), QStringLiteral("%1 counters").arg(many.counters));
    row("sales per counter", n(one.salesEach), n(many.salesEach));
    row("sales made", n(one.made), n(many.made));
    row("sales not made", n(one.notMade), n(many.notMade));
    row("duplicate customer numbers", n(one.duplicateCustomers), n(many.duplicateCustomers));
    row("duplicate invoice numbers", n(one.duplicateInvoices), n(many.duplicateInvoices));
    row("lost: on the card, no row", n(one.cardNoRow), n(many.cardNoRow));
    row("lost: a row, not on the card", n(one.rowNoCard), n(many.rowNoCard));
    row("cards disagreeing with the database", n(one.cardsDisagreeing), n(many.cardsDisagreeing));
    row("intents left open", n(one.intentsLeft), n(many.intentsLeft));
    row("seconds", QString::number(one.seconds, 'f', 1), QString::number(many.seconds, 'f', 1));
    row("sales per second", rate(one), rate(many));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    try {
        if (args.value(0) == QLatin1String("--counter"))
            return runCounter(args.mid(1));
        if (args.value(0) == QLatin1String("--settle"))
            return settleCounter(args.mid(1));
        bool ok1 = false, ok2 = false;
        const int counters = args.value(0).toInt(&ok1);
        const int sales = args.value(1).toInt(&ok2);
        if (args.size() != 2 || !ok1 || !ok2 || counters < 1 || sales < 1) {
            std::fprintf(stderr, "usage: ombx-bench-counters COUNTERS SALES   (beside an OMBX256.ini with Type=postgres)\n");
            return 2;
        }
        const QString programDir = QDir::currentPath();
        if (!DatabaseSettings::load(programDir).isPostgres()) {
            std::fprintf(stderr, "ombx-bench-counters: OMBX256.ini here does not name a PostgreSQL database\n");
            return 2;
        }
        QTemporaryDir work(QDir(programDir).filePath(QStringLiteral("bench-counters-XXXXXX")));
        constexpr int kCustomers = 5;
        std::printf("%d counter(s), %d sales each, %d customers each, on %s\n", counters, sales, kCustomers,
                    DatabaseSettings::load(programDir).description().toUtf8().constData());
        std::fflush(stdout);
        const Figures one = runCounters(programDir, work.path(), 1, sales, kCustomers);
        const Figures many = runCounters(programDir, work.path(), counters, sales, kCustomers);
        printTable(one, many);
        return faultless(one) && faultless(many) ? 0 : 1;
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "ombx-bench-counters: %s\n", e.text().toUtf8().constData());
        return 1;
    }
}
