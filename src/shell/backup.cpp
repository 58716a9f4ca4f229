#include "backup.h"

#include "rowjournal.h"

#include "database.h"
#include "databasesettings.h"
#include "dates.h"
#include "durablefile.h"
#include "privatefiles.h"
#include "tablefiles.h"
#include "upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace ombx::backup {
namespace {

QString settingsPath(const QString& programDir) { return QDir(programDir).filePath(QStringLiteral("Path.ini")); }

QString freeName(const QString& base, const QString& first, int firstNumber, const QString& pattern)
{
    if (!first.isEmpty() && !QFileInfo::exists(first))
        return first;
    for (int n = firstNumber;; ++n) {
        const QString candidate = base + pattern.arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool renameWithRetries(const QString& from, const QString& to)
{
    for (int attempt = 0; attempt < 20; ++attempt)
        if (QDir().rename(from, to))
            return true;
    return false;
}

bool removeWithRetries(const QString& dir)
{
    for (int attempt = 0; attempt < 20 && QFileInfo::exists(dir); ++attempt)
        QDir(dir).removeRecursively();
    return !QFileInfo::exists(dir);
}

// True when `dir` is `folder` itself or lies somewhere inside it. A copy of
// the database into a folder of its own would copy its own copy again and
// again, so such a target is refused like the database folder itself.
bool isInside(const QString& dir, const QString& folder)
{
    const QString d = QFileInfo(dir).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    return !d.isEmpty() && !f.isEmpty() && (d == f || d.startsWith(f + QLatin1Char('/')));
}

// One table file of the database folder.
struct TableFile {
    QString table;
    bool required; // a restore refuses a backup without it
    QString file() const { return table + QStringLiteral(".db"); }
};

// Every table file a backup holds: the sixteen office tables, which a restore
// requires, and the program's own tables, which an older backup lacks (the
// start-up upgrade makes them).
QList<TableFile> tableFiles()
{
    QList<TableFile> files;
    for (const Table& t : tables())
        files << TableFile{t.name, true};
    for (const Table& t : ownTables())
        if (t.file.isEmpty()) // our tables kept inside a file of the sixteen travel with it
            files << TableFile{t.name, false};
    return files;
}

// What became of a copy: the sources that could not be read and the copies
// that are not sound, or that the progress stopped it.
struct Copied {
    FileProblems problems;
    bool stopped = false;
};

// The check of a copy takes about this many times as long as the copy (it
// reads every page of the copy twice and hashes every indexed value): its
// share of the progress.
constexpr qint64 kCheckWeight = 3;

// Copies the table files consistently into `to` and checks every copy,
// telling `progress` how far it has come. Throws DatabaseError when a copy
// cannot be written.
Copied copyAndCheck(const QString& from, const QString& to, const QStringList& files, const ProgressFn& progress)
{
    Copied result;
    qint64 copied = 0, total = 0;
    QList<qint64> sizes;
    {
        TableFileCopy copy(from, files);
        if (!copy.unreadable().isEmpty()) {
            result.problems = copy.unreadable();
            return result;
        }
        copied = copy.totalBytes();
        total = copied * (1 + kCheckWeight);
        for (const QString& file : files)
            sizes << copy.bytes(file);
        const auto copying = [&](const QString& file, qint64 done, qint64) {
            return !progress || progress({file, false, done, total});
        };
        if (!copy.writeTo(to, copying)) {
            result.stopped = true;
            return result;
        }
    }
    // The checks read the copies, after the sources' read locks are gone.
    qint64 checked = 0; // bytes of the files checked
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        const auto checking = [&](double fraction) {
            const qint64 done = copied + kCheckWeight * (checked + qint64(fraction * double(sizes[i])));
            return !progress || progress({file, true, done, total});
        };
        if (!checking(0)) {
            result.stopped = true;
            return result;
        }
        const QString why = checkTableFile(QDir(to).filePath(file), QFileInfo(file).completeBaseName(), checking);
        checked += sizes[i];
        if (!checking(0)) {
            result.stopped = true;
            return result;
        }
        if (!why.isEmpty())
            result.problems << FileProblem{file, why};
    }
    return result;
}

// An office's bureau as its Bur table names it.
struct Bureau {
    bool known = false;
    QString number;
    QString name;
};

Bureau bureauOf(Database& db)
{
    Bureau b;
    try {
        const Rows r = db.select(QStringLiteral("Select Bur_id, Bur_name From Bur"));
        if (!r.isEmpty())
            b = {true, r.text(0, 0), r.text(0, 1)};
    } catch (const DatabaseError&) {
        // A bureau that cannot be read is no reason to refuse the restore.
    }
    return b;
}

// The bureau of a backup folder, read without writing anything there.
Bureau bureauIn(const QString& folder)
{
    Bureau b;
    const QString file = QDir(folder).filePath(QStringLiteral("Bur.db"));
    if (!QFileInfo(file).isFile())
        return b;
    const QString name = QStringLiteral("restore-bureau");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(file);
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (c.open()) {
            QSqlQuery q(c);
            if (q.exec(QStringLiteral("Select Bur_id, Bur_name From Bur")) && q.next())
                b = {true, q.value(0).toString(), q.value(1).toString()};
        }
    }
    QSqlDatabase::removeDatabase(name);
    return b;
}

// Puts the card operations under way into the restored copy, each once (a
// backup made while one was open holds it already).
void carryIntents(Database& restored, const QList<Values>& intents)
{
    if (intents.isEmpty())
        return;
    Transaction tx(restored, {QStringLiteral("CardOp")});
    QStringList there;
    const Rows r = restored.select(QStringLiteral("Select Plan From CardOp"));
    for (int i = 0; i < r.count(); ++i)
        there << r.text(i, 0);
    for (const Values& intent : intents) {
        const auto plan = std::find_if(intent.cbegin(), intent.cend(),
                                       [](const auto& v) { return v.first.compare(QLatin1String("Plan"), Qt::CaseInsensitive) == 0; });
        if (plan != intent.cend() && there.contains(plan->second))
            continue;
        restored.append(QStringLiteral("CardOp"), intent);
    }
    tx.commit();
}


// ---- PostgreSQL: the office's database as one archive of the dump tool ----

// What a backup folder of a PostgreSQL office holds.
const QString kDumpFile = QStringLiteral("ombx.dump");

// The client tools of PostgreSQL 15, else the ones on PATH.
QString pgTool(const QString& name)
{
    const QString fixed = QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
    if (QFileInfo(fixed).isExecutable())
        return fixed;
    return QStandardPaths::findExecutable(name);
}

// The tools reach the database as the program does: the settings go into
// libpq's environment; the password stays in .pgpass or the service file.
QProcessEnvironment pgEnvironment(const DatabaseSettings& s)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!s.service.isEmpty())
        env.insert(QStringLiteral("PGSERVICE"), s.service);
    if (!s.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), s.host);
    if (s.port)
        env.insert(QStringLiteral("PGPORT"), QString::number(s.port));
    if (!s.name.isEmpty())
        env.insert(QStringLiteral("PGDATABASE"), s.name);
    if (!s.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), s.user);
    return env;
}

struct ToolRun {
    bool ok = false;
    bool stopped = false;
    QString output; // what it wrote, for the message of a failure
};

// Runs a tool to its end, handing every line it writes to `line`; false from
// `line` kills it.
ToolRun runPgTool(const QString& tool, const QStringList& args, const DatabaseSettings& settings,
                  const std::function<bool(const QString&)>& line = {})
{
    ToolRun run;
    const QString path = pgTool(tool);
    if (path.isEmpty()) {
        run.output = QStringLiteral("找不到程序 %1").arg(tool);
        return run;
    }
    QProcess p;
    p.setProcessEnvironment(pgEnvironment(settings));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(path, args);
    if (!p.waitForStarted(-1)) {
        run.output = QStringLiteral("不能启动程序 %1").arg(path);
        return run;
    }
    QByteArray pending;
    const auto take = [&] {
        pending += p.readAll();
        for (int nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QString text = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            run.output += text + QLatin1Char('\n');
            if (line && !line(text))
                return false;
        }
        return true;
    };
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        if (!take()) {
            p.kill();
            p.waitForFinished(-1);
            run.stopped = true;
            return run;
        }
    }
    take();
    run.output += QString::fromUtf8(pending);
    run.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    run.output = run.output.trimmed();
    return run;
}

// Why an archive cannot be restored: its table of contents cannot be read,
// it lacks the data of an office table, or (with `script`) its data cannot be
// read to the end into that SQL script. Empty when it is sound.
QString checkDump(const QString& file, const DatabaseSettings& settings, const QString& script, bool* stopped,
                  const std::function<bool(const QString&)>& line)
{
    *stopped = false;
    const ToolRun list = runPgTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, settings);
    if (!list.ok)
        return list.output;
    QStringList missing;
    for (const Table& t : tables())
        if (!list.output.contains(QStringLiteral(" TABLE DATA public %1 ").arg(t.name.toLower())))
            missing << t.name;
    if (!missing.isEmpty())
        return QStringLiteral("缺少表 %1").arg(missing.join(QStringLiteral("、")));
    // Reading every row is the only proof that the data is all there.
    const ToolRun read = runPgTool(QStringLiteral("pg_restore"),
                                   {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
                                    QStringLiteral("--verbose"), QStringLiteral("--file"), script, file},
                                   settings, line);
    *stopped = read.stopped;
    return read.ok || read.stopped ? QString() : read.output;
}

// The table a line of the tools names ("public.bur"), as the office writes
// its name ("Bur"); the name as it stands when it is none of the office's.
QString tableNamed(const QString& name)
{
    const Table* t = findTable(name);
    return t ? t->name : name;
}

// The office's bureau as an archive holds it, read without a database: the
// first row of the Bur table's data.
Bureau bureauInArchive(const QString& file, const DatabaseSettings& settings)
{
    Bureau b;
    if (!QFileInfo(file).isFile())
        return b;
    const ToolRun data = runPgTool(QStringLiteral("pg_restore"),
                                   {QStringLiteral("--data-only"), QStringLiteral("--table=bur"), QStringLiteral("--file=-"), file},
                                   settings);
    if (!data.ok)
        return b;
    static const QRegularExpression copy(QStringLiteral("^COPY (?:public\\.)?bur \\(([^)]*)\\) FROM stdin;$"));
    const QStringList lines = data.output.split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const auto m = copy.match(lines[i]);
        if (!m.hasMatch())
            continue;
        if (lines[i + 1] == QLatin1String("\\."))
            return b; // no bureau set
        QStringList columns = m.captured(1).split(QLatin1Char(','));
        for (QString& c : columns)
            c = c.trimmed().remove(QLatin1Char('"'));
        const QStringList values = lines[i + 1].split(QLatin1Char('\t'));
        // A value of the copy's text form: \N is null, a backslash escapes.
        const auto value = [&](const QString& column) {
            const QString v = values.value(int(columns.indexOf(column)));
            if (v == QLatin1String("\\N"))
                return QString();
            QString out;
            for (int k = 0; k < v.size(); ++k) {
                if (v[k] != u'\\' || k + 1 == v.size()) {
                    out += v[k];
                    continue;
                }
                const QChar e = v[++k];
                out += e == u't' ? QChar(u'\t') : e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e;
            }
            return out;
        };
        b = {true, value(QStringLiteral("bur_id")), value(QStringLiteral("bur_name"))};
        return b;
    }
    return b;
}

// An SQL literal of a value read as text: empty is NULL (a number or time
// left out), else a quoted string the column converts.
QString sqlLiteral(const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("NULL");
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The statements that put the carried card operations into the restored
// database, each once: the one under way replaces the backup's row of the
// same plan (the backup was made while it was open), being the newer.
QString intentStatements(const QList<Values>& intents)
{
    QString sql;
    for (const Values& intent : intents) {
        QStringList columns, values;
        QString plan;
        for (const auto& v : intent) {
            columns << v.first.toLower();
            values << sqlLiteral(v.second);
            if (v.first.compare(QLatin1String("Plan"), Qt::CaseInsensitive) == 0)
                plan = v.second;
        }
        if (!plan.isEmpty())
            sql += QStringLiteral("DELETE FROM public.cardop WHERE plan = %1;\n").arg(sqlLiteral(plan));
        sql += QStringLiteral("INSERT INTO public.cardop (%1) VALUES (%2);\n").arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    }
    return sql;
}

// Dumps the database into `folder` and checks the archive. Empty when done,
// else why not; `stopped` when the progress asked it to stop.
QString dumpInto(const DatabaseSettings& settings, const QString& folder, const ProgressFn& progress, bool* stopped)
{
    const QString file = QDir(folder).filePath(kDumpFile);
    // Every table counts once for its dump and once for the check.
    const qint64 perPass = tables().size() + ownTables().size();
    const qint64 total = 2 * perPass;
    qint64 done = 0;
    const auto step = [&](bool checking) {
        return [&, checking](const QString& text) {
            static const QRegularExpression table(QStringLiteral("(?:dumping contents of|processing data for) table \"?(?:public\\.)?([^\" ]+)\"?"));
            const auto m = table.match(text);
            if (!m.hasMatch())
                return !progress || progress({QString(), checking, done, total});
            done = std::min(done + 1, checking ? total : perPass);
            return !progress || progress({tableNamed(m.captured(1)), checking, done, total});
        };
    };
    const ToolRun dump = runPgTool(QStringLiteral("pg_dump"),
                                   {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                    QStringLiteral("--verbose"), QStringLiteral("--file"), file},
                                   settings, step(false));
    *stopped = dump.stopped;
    if (dump.stopped)
        return QString();
    if (!dump.ok)
        return dump.output;
    // The archive is its owner's only, as every file the program keeps.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    done = perPass;
    QTemporaryDir scratch;
    const QString why = checkDump(file, settings, scratch.filePath(QStringLiteral("check.sql")), stopped, step(true));
    if (why.isEmpty() && !*stopped && progress)
        progress({QString(), true, total, total});
    return why;
}
} // namespace

QString startDirectory(const QString& programDir)
{
    if (QFileInfo::exists(settingsPath(programDir))) {
        QSettings ini(settingsPath(programDir), QSettings::IniFormat);
        const QString dir = ini.value(QStringLiteral("path/selectdir")).toString();
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return dir;
    }
    return QStorageInfo(programDir).rootPath();
}

Result backUp(const QString& programDir, const QString& chosen, const QDate& today, const ProgressFn& progress)
{
    Result r;
    DatabaseSettings settings;
    try {
        settings = DatabaseSettings::load(programDir);
    } catch (const DatabaseError& e) {
        r.message = QStringLiteral("%1，数据备份不成功！").arg(e.text());
        return r;
    }
    const QString dbDir = QDir::cleanPath(QDir(programDir).filePath(QStringLiteral("DB")));
    const QString target = QDir::cleanPath(QDir(chosen).filePath(QStringLiteral("DB")));
    // A PostgreSQL office has no database folder to copy into itself.
    if (!settings.isPostgres() && (target.compare(dbDir, Qt::CaseInsensitive) == 0 ||
                                   QFileInfo(target) == QFileInfo(dbDir) || isInside(chosen, dbDir))) {
        r.message = QStringLiteral("不能把数据备份到系统目录下，数据备份不成功！");
        return r;
    }
    // A folder already named DB there is moved aside for the copy, and given
    // its name back when no backup comes of it.
    QString aside;
    const auto giveBack = [&] {
        if (!aside.isEmpty() && !QFileInfo::exists(target))
            QDir().rename(aside, target);
    };
    if (QFileInfo::exists(target)) {
        aside = freeName(target, target + QStringLiteral("~"), 2, QStringLiteral("(%1)"));
        if (!QDir().rename(target, aside)) {
            r.message = QStringLiteral("不能把已有的目录%1改名，数据备份不成功！").arg(QDir::toNativeSeparators(target));
            return r;
        }
    }
    if (!QDir().mkpath(chosen) || !makePrivateFolder(target)) {
        r.message = QStringLiteral("不能创建目录%1\r\n或无该目录权限").arg(QDir::toNativeSeparators(target));
        return r;
    }
    QStringList files;
    for (const auto& f : tableFiles())
        files << f.file();
    // A cancelled backup leaves no half folder behind.
    const auto cancelled = [&] {
        r.cancelled = true;
        const bool removed = removeWithRetries(target);
        giveBack();
        r.message = removed
                        ? QStringLiteral("数据备份已取消！\n未完成的备份 %1 已删除").arg(QDir::toNativeSeparators(target))
                        : QStringLiteral("数据备份已取消！\n未完成的备份 %1 不能删除，请删除它").arg(QDir::toNativeSeparators(target));
        return r;
    };
    if (settings.isPostgres()) {
        bool stopped = false;
        const QString why = dumpInto(settings, target, progress, &stopped);
        if (stopped) {
            return cancelled();
        }
        if (!why.isEmpty()) {
            QDir(target).removeRecursively();
            giveBack();
            r.message = QStringLiteral("不能写入备份：%1，数据备份不成功！").arg(why);
            return r;
        }
    } else try {
        const Copied copied = copyAndCheck(dbDir, target, files, progress);
        if (copied.stopped) {
            return cancelled();
        }
        if (!copied.problems.isEmpty()) {
            QDir(target).removeRecursively();
            giveBack();
            r.message = QStringLiteral("数据库文件有错误：%1，数据备份不成功！").arg(describeProblems(copied.problems));
            return r;
        }
    } catch (const DatabaseError& e) {
        QDir(target).removeRecursively();
        giveBack();
        r.message = QStringLiteral("不能写入备份：%1，数据备份不成功！").arg(e.text());
        return r;
    }
    const QString dated = QDir(chosen).filePath(dateText(today));
    r.folder = freeName(dated, dated, 1, QStringLiteral("(%1)"));
    if (!QDir().rename(target, r.folder)) {
        r.message = QStringLiteral("数据已复制到%1，但不能改名为%2！")
                        .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(r.folder));
        r.folder = target;
        return r;
    }
    // Path.ini is the owner's only, as every file the program keeps.
    const QString unsaved = updateSettings(settingsPath(programDir), [&](QSettings& ini) {
        ini.setValue(QStringLiteral("path/selectdir"), QDir(chosen).absolutePath());
    });
    r.ok = true;
    r.message = QStringLiteral("数据备份成功！\n备份在 %1").arg(QDir::toNativeSeparators(r.folder));
    if (!unsaved.isEmpty())
        r.message += QStringLiteral("\n备份目录没有记入 Path.ini：%1").arg(unsaved);
    return r;
}

// What a restore that went through tells: the card operations it carried
// over, and where the database it replaced was kept.
static QString restoredMessage(const Carried& carried, const QString& kept)
{
    QString message = QStringLiteral("数据库恢复成功！");
    if (!carried.intents.isEmpty())
        message += QStringLiteral("\n未完成的写卡操作 %1 项已带入恢复的数据库，放卡时自动核对。").arg(carried.intents.size());
    if (carried.keepOld)
        message += QStringLiteral("\n原数据库保留在 %1").arg(QDir::toNativeSeparators(kept));
    return message;
}

Result restore(const QString& programDir, const QString& chosen, const ProgressFn& progress, const Carried& carried)
{
    Result r;
    if (!QFileInfo::exists(QDir(chosen).filePath(QStringLiteral("adm.db")))) {
        r.message = QStringLiteral("数据库文件选择不正确，注意数据库目录必须双击！");
        return r;
    }
    // Every office table must be there; the program's own tables are taken
    // when the backup has them (an older one does not).
    QStringList files, missing;
    for (const auto& f : tableFiles()) {
        if (QFileInfo(QDir(chosen).filePath(f.file())).isFile())
            files << f.file();
        else if (f.required)
            missing << f.file();
    }
    if (!missing.isEmpty()) {
        r.message = QStringLiteral("所选目录缺少数据库文件：%1，数据库没有恢复！").arg(missing.join(QStringLiteral("、")));
        return r;
    }
    const QDir program(programDir);
    const QString dbDir = program.filePath(QStringLiteral("DB"));
    const QString old = program.filePath(QStringLiteral("qz"));
    // The copy is made and checked first under a name of its own, so that the
    // working database is only moved aside once a sound copy stands ready.
    const QString incoming = program.filePath(QStringLiteral("DB.restoring"));
    QDir(incoming).removeRecursively();
    try {
        if (!makePrivateFolder(incoming))
            throw DatabaseError(QStringLiteral("不能建立目录 %1").arg(QDir::toNativeSeparators(incoming)));
        const Copied copied = copyAndCheck(chosen, incoming, files, progress);
        if (copied.stopped) {
            QDir(incoming).removeRecursively();
            r.cancelled = true;
            r.message = QStringLiteral("数据库恢复已取消，数据库没有改变！");
            return r;
        }
        if (!copied.problems.isEmpty()) {
            QDir(incoming).removeRecursively();
            r.message = QStringLiteral("数据库文件已损坏：%1，数据库没有恢复！").arg(describeProblems(copied.problems));
            return r;
        }
    } catch (const DatabaseError&) {
        QDir(incoming).removeRecursively();
        r.message = QStringLiteral("文件恢复失败！");
        return r;
    }
    // The copy is brought up to this program's schema before it replaces
    // anything (an older backup lacks our own tables); a backup of a newer
    // program is refused here.
    try {
        Database restored(incoming);
        upgrade::run(restored);
        carryIntents(restored, carried.intents);
        // The journal comes back with the tables it describes; the restore
        // itself is its next entry.
        if (restored.hasJournal()) {
            Transaction tx(restored, {QStringLiteral("Journal")});
            journal::recordNote(restored, QStringLiteral("恢复数据"), carried.account,
                                QStringLiteral("自 %1").arg(QDir::toNativeSeparators(QDir(chosen).absolutePath())));
            tx.commit();
        }
    } catch (const DatabaseError& e) {
        QDir(incoming).removeRecursively();
        r.message = QStringLiteral("%1\r\n数据库没有恢复！").arg(e.text());
        return r;
    }
    // From here on the work runs to its end whatever the progress says: the
    // database folder is being replaced.
    // A "qz" left behind by an earlier run goes only now, after the copy:
    // the operator may have chosen that very folder to restore from.
    removeWithRetries(old);
    const QString aside = carried.keepOld ? freeName(dbDir + QStringLiteral(".old"), dbDir + QStringLiteral(".old"), 2,
                                                     QStringLiteral("(%1)"))
                                          : old;
    if (QFileInfo::exists(dbDir) && !renameWithRetries(dbDir, aside)) {
        QDir(incoming).removeRecursively();
        r.message = QStringLiteral("文件恢复失败！");
        return r;
    }
    if (!renameWithRetries(incoming, dbDir)) {
        renameWithRetries(aside, dbDir);
        QDir(incoming).removeRecursively();
        r.message = QStringLiteral("文件恢复失败！");
        return r;
    }
    if (!carried.keepOld)
        removeWithRetries(old);
    r.ok = true;
    r.message = restoredMessage(carried, aside);
    return r;
}

// The restore of a PostgreSQL office: the archive is checked and turned into
// one SQL script before anything changes; the script and the carried card
// operations then run in one transaction, so that the database is either the
// backup's with every open intent, or unchanged.
static Result restorePostgres(const DatabaseSettings& settings, const QString& programDir, const QString& chosen,
                       const ProgressFn& progress, const Carried& carried)
{
    Result r;
    const QString file = QDir(chosen).filePath(kDumpFile);
    if (!QFileInfo(file).isFile()) {
        r.message = QStringLiteral("数据库文件选择不正确，注意数据库目录必须双击！");
        return r;
    }
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        r.message = QStringLiteral("文件恢复失败！");
        return r;
    }
    const QString script = scratch.filePath(QStringLiteral("restore.sql"));
    const qint64 total = tables().size() + ownTables().size();
    qint64 done = 0;
    const auto line = [&](const QString& text) {
        static const QRegularExpression table(QStringLiteral("processing data for table \"?(?:public\\.)?([^\" ]+)\"?"));
        const auto m = table.match(text);
        if (m.hasMatch())
            done = std::min(done + 1, total);
        return !progress || progress({tableNamed(m.captured(1)), true, done, total});
    };
    bool stopped = false;
    const QString why = checkDump(file, settings, script, &stopped, line);
    if (stopped) {
        r.cancelled = true;
        r.message = QStringLiteral("数据库恢复已取消，数据库没有改变！");
        return r;
    }
    if (!why.isEmpty()) {
        r.message = QStringLiteral("数据库文件已损坏：%1（%2），数据库没有恢复！").arg(kDumpFile, why);
        return r;
    }
    QString kept;
    if (carried.keepOld) {
        const QString base = QDir(programDir).filePath(QStringLiteral("DB.old"));
        kept = freeName(base, base, 2, QStringLiteral("(%1)"));
        bool keptStopped = false;
        if (!makePrivateFolder(kept) || !dumpInto(settings, kept, {}, &keptStopped).isEmpty()) {
            QDir(kept).removeRecursively();
            r.message = QStringLiteral("不能保留原数据库，数据库没有恢复！");
            return r;
        }
    }
    const QString intents = scratch.filePath(QStringLiteral("intents.sql"));
    {
        QFile f(intents);
        // An archive of a newer program is refused inside the transaction,
        // which then leaves the database as it was.
        const QString newer = QStringLiteral("数据库版本（%1）比本程序（%2）新，请使用新版本的程序。")
                                  .arg(QStringLiteral("%"))
                                  .arg(upgrade::currentVersion());
        const QString guard = QStringLiteral("DO $$ DECLARE v integer := (SELECT max(version) FROM public.ombx_version); "
                                             "BEGIN IF v > %1 THEN RAISE EXCEPTION '%2', v; END IF; END $$;\n")
                                  .arg(upgrade::currentVersion())
                                  .arg(newer);
        if (!f.open(QIODevice::WriteOnly) || f.write((guard + intentStatements(carried.intents)).toUtf8()) < 0) {
            r.message = QStringLiteral("文件恢复失败！");
            return r;
        }
    }
    // From here on the work runs to its end whatever the progress says.
    const ToolRun run = runPgTool(QStringLiteral("psql"),
                                  {QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"), QStringLiteral("--no-password"),
                                   QStringLiteral("--output"), QProcess::nullDevice(), QStringLiteral("--set=ON_ERROR_STOP=1"), QStringLiteral("--single-transaction"),
                                   QStringLiteral("--file"), script, QStringLiteral("--file"), intents},
                                  settings);
    if (!run.ok) {
        // psql names the file and line before the server's message.
        static const QRegularExpression located(QStringLiteral("^psql:[^ ]*: (?:ERROR|FATAL|错误):\\s*"));
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        QString why = lines.value(0);
        for (const QString& l : lines)
            if (l.contains(located)) {
                why = l;
                break;
            }
        why.remove(located);
        r.message = QStringLiteral("%1\r\n数据库没有恢复！").arg(why);
        return r;
    }
    if (progress)
        progress({QString(), true, total, total});
    r.ok = true;
    r.message = restoredMessage(carried, kept);
    return r;
}

void finishInterruptedRestore(const QString& programDir)
{
    const QDir program(programDir);
    const QString dbDir = program.filePath(QStringLiteral("DB"));
    const QString old = program.filePath(QStringLiteral("qz"));
    const QString incoming = program.filePath(QStringLiteral("DB.restoring"));
    // The restored copy is complete once the old folder has been moved aside.
    if (!QFileInfo::exists(dbDir) && QFileInfo::exists(old) && QFileInfo::exists(incoming))
        renameWithRetries(incoming, dbDir);
}

Result restore(Database& db, const QString& programDir, const QString& chosen, const Runner& run, const Ask& ask)
{
    const auto yes = [&](const QString& question) { return !ask || ask(question); };
    Result refused;
    refused.cancelled = true;
    refused.message = QStringLiteral("数据库没有恢复！");
    const Bureau ours = bureauOf(db);
    const Bureau theirs =
        db.isPostgres() ? bureauInArchive(QDir(chosen).filePath(kDumpFile), db.settings()) : bureauIn(chosen);
    if (ours.known && theirs.known && ours.number != theirs.number &&
        !yes(QStringLiteral("所选备份是“%1”（局号 %2）的数据，本局是“%3”（局号 %4）。\n仍然恢复吗？")
                 .arg(theirs.name, theirs.number, ours.name, ours.number)))
        return refused;
    Carried carried;
    carried.account = db.journal().account();
    try {
        const Rows open = db.select(QStringLiteral("Select Kind, Usr_id, State, Plan, Optr, Dat, Memo From CardOp"));
        for (int i = 0; i < open.count(); ++i) {
            Values intent;
            for (int c = 0; c < open.columnCount(); ++c)
                intent.append({open.columnNames().at(c), open.text(i, c)});
            carried.intents << intent;
        }
    } catch (const DatabaseError& e) {
        if (!yes(QStringLiteral("当前数据库中未完成的写卡操作不能读出：%1\n恢复后它们不能自动补记，原数据库将保留备查。"
                                "\n仍然恢复吗？")
                     .arg(e.text())))
            return refused;
        carried.keepOld = true;
    }
    const DatabaseSettings settings = db.settings();
    const Work work = [&](const ProgressFn& progress) {
        return settings.isPostgres() ? restorePostgres(settings, programDir, chosen, progress, carried)
                                     : restore(programDir, chosen, progress, carried);
    };
    db.close();
    Result r;
    try {
        r = run ? run(work) : work({});
    } catch (...) {
        db.reopen();
        throw;
    }
    db.reopen();
    // The journal came back with the tables it describes; the restore itself
    // is its next entry (a SQLite office's copy has it before it is put in place).
    if (r.ok && settings.isPostgres()) {
        try {
            if (db.hasJournal()) {
                Transaction tx(db, {QStringLiteral("Journal")});
                journal::recordNote(db, QStringLiteral("恢复数据"), carried.account,
                                    QStringLiteral("自 %1").arg(QDir::toNativeSeparators(QDir(chosen).absolutePath())));
                tx.commit();
            }
        } catch (const DatabaseError& e) {
            r.message += QStringLiteral("\n恢复没有记入核查日志：%1").arg(e.text());
        }
    }
    return r;
}

} // namespace ombx::backup
