#include "cardop.h"

#include "rowjournal.h"

#include "cardlibrary.h"
#include "cardpassword.h"
#include "dates.h"
#include "invoice.h"
#include "prompter.h"
#include "sqltext.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

namespace ombx::cardop {
namespace {

const QString kIntents = QStringLiteral("CardOp");

// ---------------------------------------------------------------- card functions

struct Function {
    const char* name;
    QList<QPair<qint64, qint64>> ranges; // each argument's smallest and largest value
    std::function<int(CardLibrary&, const QList<qint64>&)> call;
};

constexpr qint64 kIntMax = INT_MAX;

const QList<Function>& functions()
{
    using A = const QList<qint64>&;
    static const QList<Function> all = {
        {"WriteUserKWH", {{0, kIntMax}, {INT_MIN, kIntMax}, {1, kIntMax}},
         [](CardLibrary& c, A a) { return c.WriteUserKWH(int(a[0]), int(a[1]), int(a[2])); }},
        {"WriteNewUser", {{0, 255}, {0, 255}, {0, 255}, {1, kIntMax}, {0, 65535}},
         [](CardLibrary& c, A a) { return c.WriteNewUser(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4])); }},
        {"M_SetType", {{0, 255}}, [](CardLibrary& c, A a) { return c.M_SetType(int(a[0])); }},
        {"WriteValiflag", {{0, 1}}, [](CardLibrary& c, A a) { return c.WriteValiflag(int(a[0])); }},
        {"WriteBurNo", {{0, 65535}}, [](CardLibrary& c, A a) { return c.WriteBurNo(int(a[0])); }},
        {"WriteWarn1", {{0, 255}}, [](CardLibrary& c, A a) { return c.WriteWarn1(int(a[0])); }},
        {"WriteWarn2", {{0, 255}}, [](CardLibrary& c, A a) { return c.WriteWarn2(int(a[0])); }},
        {"WriteCapacity", {{0, 255}}, [](CardLibrary& c, A a) { return c.WriteCapacity(int(a[0])); }},
        {"WriteTestCard", {{0, kIntMax}}, [](CardLibrary& c, A a) { return c.WriteTestCard(int(a[0])); }},
        {"WriteReset", {}, [](CardLibrary& c, A) { return c.WriteReset(); }},
        {"ClearCard", {}, [](CardLibrary& c, A) { return c.ClearCard(); }},
    };
    return all;
}

const Function* findFunction(const QString& name)
{
    for (const auto& f : functions())
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// ---------------------------------------------------------------- plan as JSON

QJsonObject toJson(const Shows& s)
{
    return {{"type", s.type},          {"system", s.system},       {"user", s.user},           {"bureau", s.bureau},        {"kwh", s.kwh},
            {"flag", s.flag},          {"password1", s.password1}, {"password2", s.password2}};
}

Shows showsFrom(const QJsonObject& o)
{
    Shows s;
    s.type = o.value("type").toInt(-1);
    s.system = o.value("system").toInt(-1);
    s.user = o.value("user").toInteger(-1);
    s.bureau = o.value("bureau").toInt(-1);
    s.kwh = o.value("kwh").toInteger(-1);
    s.flag = o.value("flag").toInt(-1);
    s.password1 = o.value("password1").toInt(-1);
    s.password2 = o.value("password2").toInt(-1);
    return s;
}

QJsonArray toJson(const Values& values)
{
    QJsonArray a;
    for (const auto& [name, text] : values)
        a.append(QJsonArray{name, text});
    return a;
}

Values valuesFrom(const QJsonArray& a)
{
    Values v;
    for (const auto& pair : a)
        v.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
    return v;
}

QString planText(const Plan& p)
{
    QJsonArray writes, rows;
    for (const auto& w : p.writes) {
        QJsonArray args;
        for (qint64 a : w.args)
            args.append(a);
        writes.append(QJsonObject{{"function", w.function}, {"args", args}, {"before", toJson(w.before)}});
    }
    for (const auto& r : p.rows)
        rows.append(QJsonObject{{"table", r.table},
                                {"values", toJson(r.values)},
                                {"where", toJson(r.where)},
                                {"numberInvoice", r.numberInvoice}});
    const QJsonObject o{{"kind", p.kind},       {"user", p.user},    {"account", p.account},
                        {"when", dateTimeText(p.when)},              {"summary", p.summary},
                        {"writes", writes},     {"before", toJson(p.before)},
                        {"after", toJson(p.after)},                  {"rows", rows}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool planFrom(const QString& text, Plan* p)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    p->kind = o.value("kind").toString();
    p->user = o.value("user").toInteger();
    p->account = o.value("account").toString();
    p->when = parseDateTime(o.value("when").toString());
    p->summary = o.value("summary").toString();
    p->before = showsFrom(o.value("before").toObject());
    p->after = showsFrom(o.value("after").toObject());
    for (const auto& w : o.value("writes").toArray()) {
        CardWrite cw;
        cw.function = w.toObject().value("function").toString();
        for (const auto& a : w.toObject().value("args").toArray())
            cw.args.append(a.toInteger());
        cw.before = showsFrom(w.toObject().value("before").toObject());
        p->writes.append(cw);
    }
    for (const auto& r : o.value("rows").toArray()) {
        const QJsonObject ro = r.toObject();
        p->rows.append({ro.value("table").toString(), valuesFrom(ro.value("values").toArray()),
                        valuesFrom(ro.value("where").toArray()), ro.value("numberInvoice").toBool()});
    }
    return true;
}

// ---------------------------------------------------------------- database side

// Whether an intent written by `counter` is another counter's, for the counter
// `mine`. Counters share a database only on PostgreSQL: an office on SQLite is
// one program's (one per office folder), all its intents its own, whichever
// reader wrote them and wherever the folder has moved since. An intent of no
// counter (from before they were told apart) is every counter's.
bool othersIntent(const Database& db, const QString& counter, const QString& mine)
{
    return db.isPostgres() && !counter.isEmpty() && counter != mine;
}

QStringList tablesOf(const Plan& p)
{
    QStringList t{kIntents};
    for (const auto& r : p.rows)
        if (const Table* table = findTable(r.table); table && !t.contains(table->name))
            t << table->name;
    return t;
}

// Keys of the transaction locks that make the counters sharing one
// PostgreSQL database take turns: for the day's receipt numbers, and for
// committing an intent (the customer it writes checked against every other
// counter's open intents).
constexpr qint64 kInvoiceLock = 0x4f4d4258'01;
constexpr qint64 kIntentLock = 0x4f4d4258'02;

// Waits for `key` until the transaction ends. On SQLite the write lock of the
// transaction already keeps every other counter out.
void takeTurn(Database& db, qint64 key)
{
    if (db.isPostgres())
        db.select(QStringLiteral("SELECT 1 FROM (SELECT pg_advisory_xact_lock(%1)) AS l").arg(key));
}

// Writes the plan's rows; returns the receipt number a numbered row got. A
// receipt number is counted from the day's rows, so it is taken under the
// invoice lock, held to the end of the recording transaction: another
// counter's number follows this one's rows.
QString writeRows(Database& db, const Plan& p)
{
    QString number;
    if (std::any_of(p.rows.cbegin(), p.rows.cend(), [](const RowWrite& r) { return r.numberInvoice; }))
        takeTurn(db, kInvoiceLock);
    for (RowWrite r : p.rows) {
        if (r.numberInvoice) {
            number = invoice::next(db, p.when.date());
            r.values.append({QStringLiteral("Invoice"), number});
        }
        if (r.where.isEmpty())
            db.append(r.table, r.values);
        else
            db.update(r.table, r.values, r.where);
    }
    return number;
}

// Proves, before the card is touched, that every table the plan writes can
// take its rows now: they and their folder may be written (the journal is
// made beside them), each takes its write lock (a file another program holds
// fails after the busy timeout), and the plan's own statements run through
// (a missing, emptied or damaged file, a full disk or anything else the
// record would meet fails here): the rows are written and rolled back. So the
// intent's own commit stays a commit of one file, and a failure that still
// comes later leaves the intent, never a lost sale. SQLite's: on PostgreSQL
// the rows are proved inside the intent's transaction (commitIntentAlone).
void proveWritable(Database& db, const Plan& p)
{
    const QStringList tables = tablesOf(p);
    Transaction probe(db, tables, Transaction::Begin::Immediate);
    for (const auto& name : tables) {
        const Table& t = *findTable(name);
        db.select(QStringLiteral("SELECT max(rowid) FROM %1").arg(t.name));
        const QFileInfo file(QDir(db.dir()).filePath(t.fileName()));
        if (!file.isWritable() || !QFileInfo(db.dir()).isWritable())
            throw DatabaseError(QStringLiteral("readonly: %1").arg(file.fileName()));
    }
    writeRows(db, p);
    // Never committed: the probe rolls back.
}

QString databaseReason(const DatabaseError& e)
{
    const QString t = e.text();
    if (t.contains(QLatin1String("locked"), Qt::CaseInsensitive) || t.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return QStringLiteral("数据库文件正被其他程序使用，请关闭该程序后重试。");
    if (t.contains(QLatin1String("readonly"), Qt::CaseInsensitive) || t.contains(QLatin1String("read-only"), Qt::CaseInsensitive))
        return QStringLiteral("数据库文件不能写入（只读）") +
               (t.startsWith(QLatin1String("readonly: ")) ? QStringLiteral("：") + t.mid(10) : QString()) +
               QStringLiteral("。");
    return QStringLiteral("数据库错误：") + t;
}

// Whether the card, once written, would show just what it shows before: a
// rewrite to the quantity already on it. Such a plan writes no card.
bool leavesCardAsItIs(const Plan& p)
{
    return p.before.type >= 0 && shows(p.after, p.before, Compare::Verify);
}

QString stateLine(const Plan& p) { return p.kind + QStringLiteral("（") + p.summary + QStringLiteral("）"); }

// The state of a card with nothing to record that a plan left part way:
// `written` of its writes were carried out before it stopped.
QString unfinishedState(const Plan& p, const Shows& now, int written, bool swapped)
{
    QStringList done;
    for (int i = 0; i < written && i < p.writes.size(); ++i)
        if (!p.writes[i].what.isEmpty())
            done << p.writes[i].what;
    const QString progress =
        done.isEmpty() ? QString() : QStringLiteral("（已写入：%1）").arg(done.join(QStringLiteral("、")));
    if (now.type < 0)
        return QStringLiteral("读写器上没有卡或卡不能读，无法确认卡的内容%1。请放好卡，清卡后重新操作。").arg(progress);
    if (written >= p.writes.size())
        return QStringLiteral("卡读回的内容与应写入的不一致，这张卡不能使用，请清卡后重新操作。");
    return (swapped ? QStringLiteral("原来的卡") : QStringLiteral("卡")) +
           QStringLiteral("只写了一部分%1，不能使用，请清卡后重新操作。").arg(progress);
}

void dropIntent(Database& db, qint64 id)
{
    Transaction tx(db, {kIntents});
    db.exec(QStringLiteral("DELETE FROM CardOp WHERE Op_id=%1").arg(id));
    tx.commit();
}

} // namespace

namespace {

// Commits the intent unless another intent for its customer is open (then 0):
// checked under the intent lock, so that two counters never both commit one
// for the same customer (an account opened at two counters with the same new
// number).
//
// On PostgreSQL the rows are proved inside the intent's own transaction, after
// that check: another counter may record rows until the moment this intent is
// committed (an opening that took the same new customer number, its intent
// gone with its record), and the rows proved before the check would then meet
// its row only when this card is written.
qint64 commitIntentAlone(Database& db, const Plan& p)
{
    if (!db.isPostgres())
        proveWritable(db, p);
    Transaction tx(db, {kIntents});
    takeTurn(db, kIntentLock);
    if (p.user > 0 && hasOpenIntent(db, p.user))
        return 0;
    if (db.isPostgres()) {
        db.exec(QStringLiteral("SAVEPOINT ombx_probe"));
        try {
            writeRows(db, p);
        } catch (const DatabaseError&) {
            db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ombx_probe"));
            throw;
        }
        db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ombx_probe"));
    }
    const qint64 id = db.append(kIntents, {{"Kind", p.kind},
                                           {"Usr_id", QString::number(p.user)},
                                           {"State", QStringLiteral("写卡中")},
                                           {"Plan", planText(p)},
                                           {"Optr", p.account},
                                           {"Dat", dateTimeText(p.when)},
                                           {"Memo", p.summary},
                                           {"Counter", p.counter}});
    tx.commit();
    return id;
}

} // namespace

qint64 commitIntent(Database& db, const Plan& p)
{
    const qint64 id = commitIntentAlone(db, p);
    if (id == 0)
        throw DatabaseError(QStringLiteral("用户 %1 有未完成的写卡操作").arg(p.user));
    return id;
}


// Writes the plan's rows and removes its intent in one transaction. Returns
// the receipt number a numbered row got.
QString recordIntent(Database& db, const Plan& p, qint64 id)
{
    const journal::Event event(db, p.kind, p.account);
    Transaction tx(db, tablesOf(p));
    const QString invoice = writeRows(db, p);
    db.exec(QStringLiteral("DELETE FROM CardOp WHERE Op_id=%1").arg(id));
    tx.commit();
    return invoice;
}


// ---------------------------------------------------------------- the card

Shows readCard(CardLibrary& card)
{
    Shows s;
    s.type = card.GetCardType();
    if (s.type < cardkind::kBlank || s.type > cardkind::kReset) {
        s.type = -1;
        return s;
    }
    s.system = card.M_ReadType();
    s.user = card.GetUserNo();
    s.bureau = card.GetBurNo();
    s.kwh = card.GetKWH();
    s.flag = card.GetValiFlag();
    unsigned char first = 0, second = 0;
    if (card.ReadPassword(&first, &second) >= 0) {
        s.password1 = first;
        s.password2 = second;
    }
    return s;
}

Shows purchase(Shows s, qint64 kwh, qint64 index, qint64 user)
{
    const CardPassword p = deriveCardPassword(kwh, index, user);
    s.kwh = kwh;
    s.password1 = p.customerByte;
    s.password2 = p.quantityByte;
    return s;
}

Plan replacingPurchase(const QString& kind, qint64 user, const QString& account, const Shows& card, qint64 quantity,
                       qint64 index)
{
    Plan p;
    p.kind = kind;
    p.user = user;
    p.account = account;
    p.when = QDateTime::currentDateTime();
    p.writeFailedText = kind + QStringLiteral("失败！");
    p.notVerifiedText = p.writeFailedText;
    Shows identity;
    identity.type = card.type;
    identity.user = card.user;
    identity.bureau = card.bureau;
    p.before = card;
    p.after = purchase(identity, quantity, index, user);
    p.after.flag = 0;
    return p;
}

bool shows(const Shows& e, const Shows& now, Compare how)
{
    if (e.type == Shows::kUnreadable)
        return now.type < 0;
    if (now.type < 0)
        return false;
    const auto same = [](qint64 expected, qint64 actual) { return expected < 0 || expected == actual; };
    if (!same(e.type, now.type) || !same(e.system, now.system) || !same(e.user, now.user) ||
        !same(e.bureau, now.bureau) || !same(e.kwh, now.kwh))
        return false;
    // The meter only ever marks a purchase taken (0 to 255): a card that
    // should show it used but offers it as valid does not hold the plan.
    if (e.flag == 255 && now.flag == 0)
        return false;
    if (how == Compare::Verify) {
        if (!same(e.flag, now.flag))
            return false;
        if (now.password1 < 0) // the card did not give its password: the comparison is skipped
            return true;
    }
    return same(e.password1, now.password1) && same(e.password2, now.password2);
}

QString describe(const Shows& c)
{
    switch (c.type) {
    case cardkind::kBlank: return QStringLiteral("空白卡");
    case cardkind::kCustomer: return QStringLiteral("用户卡（用户号 %1）").arg(c.user);
    case cardkind::kTest: return QStringLiteral("检测卡");
    case cardkind::kReset: return QStringLiteral("复位卡");
    case Shows::kUnreadable: return QStringLiteral("不能读的卡");
    default: return QStringLiteral("没有卡或卡不能读");
    }
}

QString sameCard(CardLibrary& card, const Shows& expected)
{
    const Shows now = readCard(card);
    if (shows(expected, now, Compare::Resolve))
        return {};
    if (now.type < 0)
        return QStringLiteral("读写器上没有卡或卡不能读，卡未写入。请放好卡后重试。");
    if (now.type != expected.type || now.user != expected.user || now.bureau != expected.bureau)
        return QStringLiteral("读写器上的卡已更换（现在是%1，应为%2），卡未写入。请放回原来的卡后重新操作。")
            .arg(describe(now), describe(expected));
    return QStringLiteral("读写器上的卡与检查时不一致，卡未写入。请重新操作。");
}

// ---------------------------------------------------------------- the plan

QString check(const Plan& p)
{
    for (const auto& w : p.writes) {
        const Function* f = findFunction(w.function);
        if (!f || f->ranges.size() != w.args.size())
            return QStringLiteral("写卡函数 %1 不可用").arg(w.function);
        for (int i = 0; i < w.args.size(); ++i)
            if (w.args[i] < f->ranges[i].first || w.args[i] > f->ranges[i].second)
                return QStringLiteral("数值 %1 超出卡的范围（%2 到 %3），卡未写入。")
                    .arg(w.args[i])
                    .arg(f->ranges[i].first)
                    .arg(f->ranges[i].second);
    }
    for (const auto& r : p.rows) {
        const Table* t = findTable(r.table);
        if (!t)
            return QStringLiteral("没有数据表 %1").arg(r.table);
        try {
            convertRow(*t, r.values);
            convertRow(*t, r.where);
        } catch (const DatabaseError& e) {
            return e.text() + QStringLiteral("，卡未写入。");
        }
    }
    return {};
}

// ---------------------------------------------------------------- the steps of run

QString told(const Result& r, const QString& success, const QString& heading)
{
    if (r.done())
        return success;
    if (heading.isEmpty() || r.message.startsWith(heading))
        return r.message;
    return heading + QLatin1Char('\n') + r.message;
}

Judgement judge(const Plan& p, const Shows& now, const Stop& stop)
{
    Judgement j;
    const bool after = shows(p.after, now, Compare::Resolve);
    const bool before = shows(p.before, now, Compare::Resolve);
    // A card swapped in proves nothing about a special card, whose
    // remaining writes were never made: it is not taken as finished.
    if (after && !before && !(stop.swapped && p.rows.isEmpty())) {
        j.holdsPlan = true;
        return j;
    }
    if (p.rows.isEmpty()) {
        // Nothing to record, so nothing to keep: the operator is told what
        // the card holds now, from the card and from the writes done.
        j.dropIntent = true;
        if (stop.written == 0 && before) {
            j.outcome = Outcome::CardUnchanged;
            j.message = stop.why;
        } else {
            j.message = stop.why + QLatin1Char('\n') + unfinishedState(p, now, stop.written, stop.swapped);
        }
        return j;
    }
    if (before && !after) {
        j.dropIntent = true;
        j.outcome = Outcome::CardUnchanged;
        j.message = stop.why;
        return j;
    }
    if (now.type < 0)
        j.message = stop.why + QStringLiteral("\n读写器上没有卡或卡不能读，无法确认卡的内容。本次操作已登记为未完成（%1），"
                                              "请把这张卡放回读写器，再做任何卡操作时自动核对。")
                                   .arg(stateLine(p));
    else
        j.message = stop.why + QStringLiteral("\n卡的内容已不同于写卡前，本次操作已登记为未完成（%1），"
                                              "请把这张卡交管理员处理，不要再对它做其他操作。")
                                   .arg(stateLine(p));
    return j;
}

namespace {

Result notStarted(const QString& why)
{
    Result r;
    r.message = why;
    return r;
}

// The plan's own failure text first, the reason under it.
QString headed(const Plan& p, const QString& reason)
{
    return p.writeFailedText.isEmpty() ? reason : p.writeFailedText + QLatin1Char('\n') + reason;
}

// A plan that leaves the card as it is: nothing to write onto the card, the
// rows are the whole operation, written in one transaction without an intent
// once the card on the reader is still the one checked.
Result recordWithoutCard(Database& db, CardLibrary& card, const Plan& p)
{
    if (const QString other = sameCard(card, p.before); !other.isEmpty())
        return notStarted(headed(p, other));
    Result r;
    Transaction tx(db, tablesOf(p));
    r.invoice = writeRows(db, p);
    tx.commit();
    r.outcome = Outcome::Done;
    return r;
}

// Why the plan's customer waits: an intent of theirs still open, at this
// counter (an administrator settles it) or at another (that counter does).
QString openElsewhere(Database& db, const Plan& p)
{
    const QString counter = openIntentCounter(db, p.user);
    if (!othersIntent(db, counter, p.counter))
        return QStringLiteral("用户 %1 有未完成的写卡操作，请管理员先处理，卡未写入。").arg(p.user);
    return QStringLiteral("用户 %1 在收费台 %2 有未完成的写卡操作，请等该收费台处理完毕后再操作，卡未写入。")
        .arg(p.user)
        .arg(counter);
}

// Prove and commit the intent. Ends the run (a result) when the plan does not
// fit, its customer has an intent still open or the database cannot take its
// rows now, all before the card is touched, and when the plan leaves the card
// as it is (carried out whole here). Otherwise the intent is committed as *id.
std::optional<Result> begin(Database& db, CardLibrary& card, const Plan& p, qint64* id)
{
    if (const QString bad = check(p); !bad.isEmpty())
        return notStarted(bad);
    try {
        if (p.user > 0 && hasOpenIntent(db, p.user))
            return notStarted(openElsewhere(db, p));
        if (!p.rows.isEmpty() && leavesCardAsItIs(p))
            return recordWithoutCard(db, card, p);
        *id = commitIntentAlone(db, p);
        if (*id == 0)
            return notStarted(openElsewhere(db, p));
        return std::nullopt;
    } catch (const DatabaseError& e) {
        return notStarted(QStringLiteral("数据库不能写入，卡未写入，数据库未改动。\n") + databaseReason(e));
    }
}

// How writing the card ended.
struct Written {
    bool verified = false;   // every write made and the card read back as planned
    bool refused = false;    // another card before the first write: nothing written, stop.why tells it
    Stop stop;               // neither: where it stopped
};

// Write and verify the card: each write only while the card on the reader
// still shows what that write expects, then the card read back.
Written writeCard(CardLibrary& card, const Plan& p)
{
    Written w;
    for (int i = 0; i < p.writes.size(); ++i) {
        const CardWrite& cw = p.writes[i];
        if (const QString other = sameCard(card, cw.before); !other.isEmpty()) {
            w.refused = i == 0;
            w.stop = {i == 0 || p.rows.isEmpty() ? headed(p, other) : other, i, true};
            return w;
        }
        if (findFunction(cw.function)->call(card, cw.args) <= -1) {
            w.stop = {cw.failedText.isEmpty() ? p.writeFailedText : cw.failedText, i, false};
            return w;
        }
    }
    w.verified = shows(p.after, readCard(card), Compare::Verify);
    if (!w.verified)
        w.stop = {p.notVerifiedText, int(p.writes.size()), false};
    return w;
}

void dropQuietly(Database& db, qint64 id)
{
    try {
        dropIntent(db, id);
    } catch (const DatabaseError&) {
        // Left for the next resolve, which finds the card as it was.
    }
}

// Record the card's operation. A database that cannot take the rows now
// leaves them in the intent, recorded at the next resolve; a plan without
// rows is done with its card, its note settled by the next resolve.
Result record(Database& db, const Plan& p, qint64 id)
{
    Result r;
    try {
        r.invoice = recordIntent(db, p, id);
    } catch (const DatabaseError& e) {
        if (!p.rows.isEmpty()) {
            r.outcome = Outcome::NotRecorded;
            r.message = QStringLiteral("卡已写入，但数据库暂时不能记录：%1\n本次操作已保存为未完成，"
                                       "程序下次启动或再放此卡时自动补记。请不要重复写卡。")
                            .arg(databaseReason(e));
            return r;
        }
    }
    r.outcome = Outcome::Done;
    return r;
}

} // namespace

Result run(Database& db, CardLibrary& card, const Plan& plan)
{
    Plan p = plan;
    if (p.counter.isEmpty())
        p.counter = counterOf(card);
    qint64 id = 0;
    if (const std::optional<Result> ended = begin(db, card, p, &id))
        return *ended;
    const Written w = writeCard(card, p);
    if (w.refused) {
        dropQuietly(db, id);
        return notStarted(w.stop.why);
    }
    if (!w.verified) {
        const Judgement j = judge(p, readCard(card), w.stop);
        if (!j.holdsPlan) {
            if (j.dropIntent)
                dropQuietly(db, id);
            Result r;
            r.outcome = j.outcome;
            r.message = j.message;
            return r;
        }
    }
    return record(db, p, id);
}

Resolution resolve(Database& db, CardLibrary& card)
{
    Resolution out;
    const QString mine = counterOf(card);
    const Rows open = db.select(QStringLiteral("Select Op_id, Plan, Counter, Usr_id From CardOp Order by Op_id"));
    if (open.isEmpty())
        return out;
    const Shows now = readCard(card);
    for (int i = 0; i < open.count(); ++i) {
        const qint64 id = open.integer(i, 0);
        const QString counter = open.text(i, 2);
        if (othersIntent(db, counter, mine)) {
            // Another counter's: its card is there, and that counter settles it.
            if (now.type == cardkind::kCustomer && open.integer(i, 3) > 0 && now.user == open.integer(i, 3)) {
                out.elsewhere << QStringLiteral("用户 %1 在收费台 %2 有未完成的写卡操作").arg(now.user).arg(counter);
            }
            continue;
        }
        Plan p;
        if (!planFrom(open.text(i, 1), &p)) {
            out.kept << QStringLiteral("第 %1 号未完成操作的记录已损坏").arg(id);
            continue;
        }
        const bool forCard = p.user > 0 && now.type == cardkind::kCustomer && now.user == p.user;
        const bool done = shows(p.after, now, Compare::Resolve);
        // A blank card before the write proves nothing: any blank card shows
        // it, and the written one may have left with the customer. With
        // nothing to record, dropping loses nothing, so a blank card will do;
        // only a card that cannot be read never proves anything.
        const bool nothingToRecord = p.rows.isEmpty();
        const bool before = (nothingToRecord ? now.type >= 0 : p.before.user > 0) && shows(p.before, now, Compare::Resolve);
        // A plan that leaves the card as it was is decided by the card either
        // way: it holds the plan, so the rows are recorded.
        const bool unchanged = !nothingToRecord && done && before && leavesCardAsItIs(p);
        try {
            if (nothingToRecord && (done || before)) {
                dropIntent(db, id);
                out.resolved << (done ? QStringLiteral("上次未完成的%1：卡上已完成，无需记录。")
                                      : QStringLiteral("上次未完成的%1：读写器上的卡未写入，已取消。"))
                                    .arg(stateLine(p));
            } else if ((done && !before) || unchanged) {
                recordIntent(db, p, id);
                out.resolved << QStringLiteral("上次未完成的%1：卡上已有，已补记入数据库。").arg(stateLine(p));
            } else if (before && !done) {
                dropIntent(db, id);
                out.resolved << QStringLiteral("上次未完成的%1：卡未写入，已取消。").arg(stateLine(p));
            } else {
                out.kept << QStringLiteral("%1 %2 %3").arg(dateTimeText(p.when), p.account, stateLine(p));
                out.keptForCard |= forCard;
            }
        } catch (const DatabaseError& e) {
            // The card decided, the database cannot take it now: the intent
            // stays for the next try, and its customer's card waits.
            out.kept << QStringLiteral("%1 %2 %3：数据库暂时不能处理（%4）")
                            .arg(dateTimeText(p.when), p.account, stateLine(p), databaseReason(e));
            out.keptForCard |= forCard;
        }
    }
    return out;
}

void settle(Database& db, qint64 id, bool recordIt)
{
    const Rows row = db.select(QStringLiteral("Select Plan From CardOp Where Op_id=%1").arg(id));
    Plan p;
    if (row.isEmpty())
        return;
    if (recordIt && planFrom(row.text(0, 0), &p))
        recordIntent(db, p, id);
    else
        dropIntent(db, id);
}

namespace {

// The open intents with their plans, oldest first.
template <typename Each> void forEachIntent(Database& db, Each each)
{
    const Rows rows = db.select(QStringLiteral("Select Op_id, Plan, Counter From CardOp Order by Op_id"));
    for (int i = 0; i < rows.count(); ++i) {
        Plan p;
        const bool ok = planFrom(rows.text(i, 1), &p);
        const QString counter = rows.text(i, 2);
        const QString shown = counter.isEmpty() ? QStringLiteral("（未记录）") : counter;
        each(Open{rows.integer(i, 0),
                  ok ? QStringLiteral("%1  %2  %3  %4").arg(dateTimeText(p.when), p.account, shown, stateLine(p))
                     : QStringLiteral("第 %1 号  %2  记录已损坏").arg(rows.integer(i, 0)).arg(shown),
                  ok, !ok || !p.rows.isEmpty(), counter},
             p);
    }
}

// The heading of a list of open intents, its columns as Open::line has them.
const QString kIntentColumns = QStringLiteral("时间  操作员  收费台  操作");

} // namespace

QList<Open> openIntents(Database& db)
{
    QList<Open> out;
    forEachIntent(db, [&](const Open& o, const Plan&) { out << o; });
    return out;
}

namespace {

// resolveAndTell's work; throws DatabaseError when the database cannot be read or written.
bool resolveAndAsk(Database& db, CardLibrary& card, Prompter& prompter, bool administrator)
{
    const Resolution r = resolve(db, card);
    if (!r.resolved.isEmpty())
        prompter.info(r.resolved.join(QLatin1Char('\n')));
    if (!r.elsewhere.isEmpty())
        prompter.info(r.elsewhere.join(QLatin1Char('\n')) +
                      QStringLiteral("。\n这张卡的操作要等该收费台处理完毕（它再启动或再放这张卡时自动核对）。"));
    if (r.kept.isEmpty())
        return !r.cardWaits();
    if (administrator) {
        // Every counter's, for the view, when other counters have some; this
        // counter's to decide. Another counter's may be a sale under way there
        // this moment, and that counter settles it from its card.
        const QString mine = counterOf(card);
        const QList<Open> open = openIntents(db);
        const auto other = [&](const Open& o) { return othersIntent(db, o.counter, mine); };
        if (std::any_of(open.cbegin(), open.cend(), other)) {
            QStringList all;
            for (const Open& o : open)
                all << o.line;
            prompter.info(QStringLiteral("未完成的写卡操作（各收费台）：\n%1\n%2\n\n本收费台是 %3；"
                                         "其他收费台的由该收费台处理。")
                              .arg(kIntentColumns, all.join(QLatin1Char('\n')), mine));
        }
        for (const Open& o : open) {
            if (other(o))
                continue;
            const QString head = QStringLiteral("未完成的写卡操作：\n%1\n%2\n\n").arg(kIntentColumns, o.line);
            if (!o.records) {
                // A special card: nothing to record, only the card to mend.
                if (prompter.question(head + QStringLiteral("这次操作没有要记入数据库的内容。卡可能只写了一部分，"
                                                            "如是请清卡后重新制作。\n把这条记录作废吗？"
                                                            "按“取消”保留待查。")))
                    settle(db, o.id, false);
            } else if (o.readable && prompter.question(head + QStringLiteral("这次操作已经写在客户的卡上吗？\n"
                                                                     "按“确定”把它记入数据库；按“取消”不记入。"))) {
                settle(db, o.id, true);
            } else if (prompter.question(head + QStringLiteral("确认卡上没有这次操作（例如卡已清除），把它作废吗？\n"
                                                               "按“取消”保留待查。"))) {
                settle(db, o.id, false);
            }
        }
        return !resolve(db, card).cardWaits();
    }
    if (r.keptForCard)
        prompter.info(QStringLiteral("这张卡有未完成的写卡操作，不能自动判断卡上的内容，请管理员处理：\n") +
                      r.kept.join(QLatin1Char('\n')));
    return !r.cardWaits();
}

} // namespace

bool resolveAndTell(Database& db, CardLibrary& card, Prompter& prompter, bool administrator)
{
    try {
        return resolveAndAsk(db, card, prompter, administrator);
    } catch (const DatabaseError& e) {
        // Nothing is decided while the database cannot say what is open: no
        // card command goes ahead, and the program stays usable for a restore.
        prompter.info(QStringLiteral("未完成的写卡操作现在不能处理：%1\n在这之前不能做卡操作。%2")
                          .arg(databaseReason(e),
                               administrator ? QStringLiteral("数据库文件损坏时请恢复数据（文件 → 恢复数据）。")
                                             : QStringLiteral("请管理员处理。")));
        return false;
    }
}

QList<Open> settledByClearing(Database& db, const Shows& now, const QString& counter)
{
    QList<Open> out;
    if (now.type != cardkind::kCustomer)
        return out;
    try {
        forEachIntent(db, [&](const Open& o, const Plan& p) {
            if (othersIntent(db, o.counter, counter) || !o.readable || p.before.type != cardkind::kBlank || p.user <= 0 || now.user != p.user || p.rows.isEmpty() ||
                shows(p.after, now, Compare::Resolve))
                return;
            const bool purchaseOnCard = std::any_of(p.writes.cbegin(), p.writes.cend(), [&](const CardWrite& w) {
                return w.function == QLatin1String("WriteUserKWH") && w.args.size() == 3 &&
                       shows(purchase({}, w.args[0], w.args[1], w.args[2]), now, Compare::Resolve);
            });
            if (!purchaseOnCard)
                out << o;
        });
    } catch (const DatabaseError&) {
        return {};
    }
    return out;
}

bool hasOpenIntent(Database& db, qint64 user)
{
    return db.select(QStringLiteral("Select count(*) From CardOp Where Usr_id=%1").arg(user)).integer(0, 0) > 0;
}

QString openIntentCounter(Database& db, qint64 user)
{
    return db.select(QStringLiteral("Select Counter From CardOp Where Usr_id=%1 Order by Op_id").arg(user)).text(0, 0);
}

QString counterOf(const CardLibrary& card)
{
    return QSysInfo::machineHostName() + QLatin1Char('/') + card.readerName();
}

qint64 largestIntentCustomer(Database& db)
{
    return db.select(QStringLiteral("Select max(Usr_id) From CardOp")).integer(0, 0);
}

} // namespace ombx::cardop
