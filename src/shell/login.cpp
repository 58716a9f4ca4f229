#include "login.h"

#include "rowjournal.h"

#include "loginaccounts.h"
#include "database.h"
#include "dates.h"
#include "sqltext.h"

#include <algorithm>

namespace ombx::login {

QStringList accounts(Database& db)
{
    const Rows rows = db.select(QStringLiteral("Select ID from adm "));
    QStringList out;
    for (int i = 0; i < rows.count(); ++i)
        out << rows.text(i, 0);
    return out;
}

Attempt check(Database& db, const QString& account, const QString& password, int classPosition)
{
    Attempt a;
    if (classPosition < 0 || classPosition > 1) {
        a.message = QStringLiteral("请选择用户类别！");
        return a;
    }
    const int cls = classOfPosition(classPosition);
    if (!loginaccounts::exists(db, account, loginaccounts::kAnyClass)) {
        a.outcome = Attempt::NoAccount;
        a.message = QStringLiteral("用户帐号不存在，请重新输入！");
        return a;
    }
    // The stored passwords are hashes: the rows whose hash the typed
    // password matches, then the one of the chosen class.
    const QList<loginaccounts::Match> found = loginaccounts::matching(db, account, password);
    if (found.isEmpty()) {
        a.outcome = Attempt::WrongPassword;
        a.message = QStringLiteral("用户密码输入错误，请重新输入！");
        return a;
    }
    a.name = found.first().name;
    const auto ofClass = std::find_if(found.begin(), found.end(), [cls](const auto& m) { return m.accountClass == cls; });
    if (ofClass == found.end()) {
        a.outcome = Attempt::WrongClass;
        a.message = QStringLiteral("用户类别输入错误！");
        return a;
    }
    a.outcome = Attempt::Ok;
    a.match = *ofClass;
    return a;
}

int officeBureau(Database& db)
{
    return int(db.select(QStringLiteral("Select Bur_id From Bur")).integer(0, 0));
}

Record record(Database& db, const QString& account, const Attempt& attempt, const QString& password,
              const QString& classCaption)
{
    const Record r{account, nowText()};
    const journal::Event event(db, QStringLiteral("登录"), account);
    Transaction tx(db, {QStringLiteral("adm"), QStringLiteral("Admrec")});
    // A password an older installation kept as typed is accepted this once
    // and replaced by its hash.
    loginaccounts::storeHash(db, attempt.match, password);
    db.append(QStringLiteral("Admrec.db"), {{"ID", account},
                                           {"Class", classCaption},
                                           {"Name", attempt.name},
                                           {"BeginDat", r.begin},
                                           {"EndDat", QString()},
                                           {"Memo", QStringLiteral("非正常退出！")}});
    tx.commit();
    return r;
}

void recordExit(Database& db, const Record& record)
{
    if (!record.isValid())
        return;
    // Only a record still open: one the exit of its own login has completed
    // is never stamped again.
    db.update(QStringLiteral("Admrec"), {{"EndDat", nowText()}, {"Memo", QStringLiteral("正常退出")}},
              {{"ID", record.account}, {"BeginDat", record.begin}, {"EndDat", QString()}});
}

} // namespace ombx::login
