// ombx-crashsale PROGRAMDIR MODE: one card operation of the counter, made with
// the program's own modules on the database PROGRAMDIR/DB and the virtual
// reader PROGRAMDIR/Reader, for the crash harness that kills it part way.
//   sale     sells 100 kWh to the customer whose card is on the reader
//   open     opens the next customer on the blank card on the reader
//   reissue  reissues customer 1's card (its purchase kept valid) onto the
//            blank card on the reader
//   rewrite  rewrites the purchase on the card on the reader to 80 kWh
//   change   changes the meter of the customer whose card is on the reader: the
//            new meter M2, 50 kWh bought, the untaken purchase carried over
//   refund   sets the purchase on the card on the reader to 60 kWh
//   testcard makes a test card (alarm 150, cut-off 255, 9999 kWh) of the blank
//            card on the reader
//   rewrite100 rewrites the purchase on the card on the reader to the 100 kWh
//            it holds already
//   clear    clears the card on the reader as the command does, settling an
//            opening or reissue that gave it no purchase
//   restore  restores the backup PROGRAMDIR/Backup over the database
//   resolve  settles what a killed run left, as the program does at start-up
// Prints what it did; exits 0 when the operation ran to its end.
#include "cardop.h"
#include "backup.h"
#include "changemeter.h"
#include "customerform.h"
#include "database.h"
#include "databasesettings.h"
#include "dates.h"
#include "openaccount.h"
#include "prompter.h"
#include "refund.h"
#include "reissue.h"
#include "rewrite.h"
#include "sale.h"
#include "specialcards.h"
#include "virtualreader.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace ombx;

namespace {
// The bureau a login would hold: the office's first.
int officeBureau(Database& db) { return int(db.select(QStringLiteral("Select Bur_id From Bur")).integer(0, 0)); }
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: ombx-crashsale PROGRAMDIR sale|open|reissue|rewrite|rewrite100|change|refund|clear|restore|testcard|resolve\n");
        return 2;
    }
    const QDir dir(args[0]);
    if (args[1] == "resolve")
        backup::finishInterruptedRestore(dir.path());
    // The folder DB, or the PostgreSQL database OMBX256.ini names.
    Database db(DatabaseSettings::load(dir.path()), dir.filePath("DB"));
    VirtualCardReader reader(dir.filePath("Reader"));
    reader.OpenUSB();
    RecordingPrompter prompter;
    if (args[1] == "resolve") {
        const bool settled = cardop::resolveAndTell(db, reader, prompter, false);
        std::printf("%s %s\n", settled ? "settled" : "kept", prompter.texts().join(' ').toUtf8().constData());
        return 0;
    }
    cardop::Result result;
    if (args[1] == "sale") {
        const cardop::Shows card = cardop::readCard(reader);
        const Rows u = db.select(QStringLiteral("Select Usr_Name,Addr,Card_T,Buy_T from Usr where Usr_id=%1").arg(card.user));
        sale::Record r;
        r.user = card.user;
        r.name = u.text(0, "Usr_Name");
        r.address = u.text(0, "Addr");
        r.quantity = 100;
        r.cardCount = u.integer(0, "Card_T");
        r.buyCount = u.integer(0, "Buy_T");
        r.unitPrice = 0.535;
        r.feeText = r.paidText = QStringLiteral("53.50");
        r.newBalance = QStringLiteral("0");
        r.account = QStringLiteral("op1");
        r.when = QDateTime::currentDateTime();
        result = cardop::run(db, reader, sale::plan(r, card));
    } else if (args[1] == "open") {
        const openaccount::Form f = customerForm(openaccount::nextCustomerNumber(db), QStringLiteral("新用户"));
        const openaccount::Result o = openaccount::open(db, reader, cardop::readCard(reader), f, QStringLiteral("op1"));
        result.outcome = o.outcome;
        result.message = o.message;
    } else if (args[1] == "reissue") {
        const reissue::Customer c = reissue::lookup(db, 1);
        result = cardop::run(db, reader,
                             reissue::plan(c, false, QString(), cardop::readCard(reader), 1, QStringLiteral("op1"),
                                           QDateTime::currentDateTime()));
    } else if (args[1] == "rewrite" || args[1] == "rewrite100") {
        const rewrite::Loaded l = rewrite::load(db, reader, prompter, officeBureau(db));
        rewrite::Request q;
        q.quantity = args[1] == "rewrite" ? 80 : 100;
        const rewrite::Cost cost = rewrite::cost(q.quantity, l.unitPrice, l.ct, l.oldMoney);
        q.newMoney = cost.newMoney;
        q.payText = rewrite::newPay(l.pay, cost.change);
        result = cardop::run(db, reader, rewrite::plan(l, q, cardop::readCard(reader), QStringLiteral("op1")));
    } else if (args[1] == "change") {
        changemeter::Loaded l = changemeter::load(db, reader, prompter);
        const cardop::Shows card = cardop::readCard(reader);
        changemeter::Request q;
        q.typeIndex = 0;
        q.ratingKey = QStringLiteral("1");
        q.newMeterNumber = QStringLiteral("M2");
        q.purchase = 50;
        q.carried = card.flag == 0 ? card.kwh : 0;
        q.amountText = changemeter::amount(q.purchase, l.unitPrice, l.ct);
        if (const QString refused = changemeter::refusal(l, q); !refused.isEmpty()) {
            std::fprintf(stderr, "refused: %s %s\n", qPrintable(refused), qPrintable(prompter.texts().join(' ')));
            return 2;
        }
        result = cardop::run(db, reader, changemeter::plan(l, q, card, QStringLiteral("op1"), QDateTime::currentDateTime()));
    } else if (args[1] == "refund") {
        const refund::Loaded l = refund::load(db, reader, prompter, officeBureau(db));
        refund::Request q;
        q.quantity = 60;
        q.difference = refund::difference(QStringLiteral("60"), l.cardKwh);
        q.user = QString::number(l.user);
        q.name = l.name;
        q.address = l.address;
        q.phone = l.phone;
        if (const QString refused = refund::refusal(l, QStringLiteral("60"), q.difference); !refused.isEmpty()) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(refused));
            return 2;
        }
        result = cardop::run(db, reader, refund::plan(l, q, cardop::readCard(reader), QStringLiteral("op1")));
    } else if (args[1] == "clear") {
        prompter.answer({true});
        specialcards::clearCardCommand(reader, db, prompter, QStringLiteral("op1"), false);
        std::printf("%s\n", prompter.last().toUtf8().constData());
        return prompter.last() == QStringLiteral("清卡操作成功！") ? 0 : 1;
    } else if (args[1] == "restore") {
        const backup::Result r = backup::restore(db, dir.path(), dir.filePath("Backup"));
        std::printf("%s\n", r.message.toUtf8().constData());
        return r.ok ? 0 : 1;
    } else if (args[1] == "testcard") {
        bool written = false;
        const QString said = specialcards::makeTestCard(reader, db, {QStringLiteral("150"), QStringLiteral("255"),
                                                                     QStringLiteral("9999")},
                                                        cardop::readCard(reader), &written, QStringLiteral("op1"));
        std::printf("%s\n", said.toUtf8().constData());
        return said == QString::fromUtf8(specialcards::kTestCardMade) ? 0 : 1;
    } else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(args[1]));
        return 2;
    }
    std::printf("outcome %d %s\n", int(result.outcome), result.message.toUtf8().constData());
    return 0;
}
