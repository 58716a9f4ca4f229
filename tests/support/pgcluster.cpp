/*
 * Runs a private PostgreSQL server for the tests and hands out databases on it. start() clears the
 * folder, runs initdb, appends socket-only settings, starts the server with pg_ctl, writes a port
 * file and installs an office template database; attach() instead picks up a running server from
 * that port file. Every tool goes through runTool(), which records a failure's command and output
 * in m_error for error(). settings(), psql() and the database makers need start() or attach() to
 * have set m_dir and m_port first. testCluster() picks the cluster once per program: the folder in
 * OMBX_TEST_PGCLUSTER, or else one of the program's own that is stopped at exit.
 */
#include "pgcluster.h"

#include "errors.h"
#include "schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace ombx {
namespace {

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
const char* const kServerUser = "postgres";

// The effective uid decides two things: whether folders are chowned to the server's user, and
// whether the server's tools run through runuser.
bool asRoot() { return ::geteuid() == 0; }

// Hands a folder to the server's user when we run as root.
bool giveToServer(const QString& path)
{
    // Not root: the server runs as the caller, who already owns the folder, so there is nothing to
    // hand over.
    if (!asRoot())
        return true;
    const passwd* pw = ::getpwnam(kServerUser);
    // Fails when the server's user does not exist or chown refuses.
    return pw && ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

} // namespace

QString PgCluster::socketDir() const { return QDir(m_dir).filePath(QStringLiteral("sock")); }

bool PgCluster::runTool(const QString& tool, const QStringList& args, QString* output)
{
    QProcess p;
    // Merged channels put stderr into the same text as stdout, so the failure message in m_error
    // carries what the tool complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QDir::tempPath());
    const QString program = kBin + tool;
    // psql runs as the caller (trust on the socket); the server's tools as its user.
    if (asRoot() && tool != QLatin1String("psql"))
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QString::fromLatin1(kServerUser),
                                                       QStringLiteral("--"), program} + args);
    else
        p.start(program, args);
    // After two minutes the tool is killed. A killed process does not end with NormalExit, so the
    // check below reports it as a failure.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    // The output is handed back even when the tool failed.
    const QString out = QString::fromUtf8(p.readAll());
    if (output)
        *output = out;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2: %3").arg(tool, args.join(QLatin1Char(' ')), out);
        return false;
    }
    return true;
}

bool PgCluster::start(const QString& dir)
{
    // An absolute path keeps the socket folder written into postgresql.conf, and the hash that
    // gives the port, independent of the current directory.
    m_dir = QDir(dir).absolutePath();
    const QString data = QDir(m_dir).filePath(QStringLiteral("data"));
    // A cluster an interrupted run left behind goes first.
    if (QFileInfo::exists(QDir(data).filePath(QStringLiteral("postmaster.pid"))))
        runTool(QStringLiteral("pg_ctl"), {QStringLiteral("stop"), QStringLiteral("-D"), data, QStringLiteral("-m"),
                                           QStringLiteral("immediate"), QStringLiteral("-w")});
    // Runs whether or not the stop above succeeded, so initdb always gets a folder that did not
    // exist before.
    QDir(m_dir).removeRecursively();
    // mkpath makes both m_dir and sock. Both go to the server's user: initdb, run as that user,
    // must create data inside m_dir, and the server must create its socket in sock.
    if (!QDir().mkpath(socketDir()) || !giveToServer(m_dir) || !giveToServer(socketDir())) {
        m_error = QStringLiteral("cannot make %1 for the server's user").arg(m_dir);
        return false;
    }
    // The socket alone reaches the server, so the port only names the
    // socket's file; one of its own per folder all the same.
    const QByteArray hash = QCryptographicHash::hash(m_dir.toUtf8(), QCryptographicHash::Sha1);
    // The first two hash bytes, read big-endian, reduced mod 20000 and offset, give a port from
    // 20000 to 39999. Bytes 0x12 0x34 give 4660, so the port is 24660.
    m_port = 20000 + int((quint8(hash[0]) << 8 | quint8(hash[1])) % 20000);
    // The superuser is named user(). Trust on the local socket is what lets psql and the tests
    // connect without a password; TCP logins are rejected.
    if (!runTool(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-U"), user(),
                                            QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=reject"),
                                            QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                                            QStringLiteral("--no-sync")}))
        return false;
    // The settings are appended because PostgreSQL takes the last value of a setting in
    // postgresql.conf, so they win over initdb's defaults.
    QFile conf(QDir(data).filePath(QStringLiteral("postgresql.conf")));
    if (!conf.open(QIODevice::Append)) {
        m_error = conf.errorString();
        return false;
    }
    // Thrown away at the end: nothing needs to survive a crash of the machine.
    conf.write(QStringLiteral("\nlisten_addresses = ''\nunix_socket_directories = '%1'\nport = %2\n"
                              "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                              "shared_buffers = 16MB\nmax_connections = 100\n")
                   .arg(socketDir())
                   .arg(m_port)
                   .toUtf8());
    conf.close();
    // -w waits up to 60 seconds for the server to accept connections; its log goes to server.log
    // beside the data.
    if (!runTool(QStringLiteral("pg_ctl"), {QStringLiteral("start"), QStringLiteral("-D"), data, QStringLiteral("-w"),
                                            QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-l"),
                                            QDir(m_dir).filePath(QStringLiteral("server.log"))}))
        return false;
    // Written only after the server is up, so attach() finds a port file only for a cluster that
    // got that far.
    QFile port(QDir(m_dir).filePath(QStringLiteral("port")));
    if (!port.open(QIODevice::WriteOnly) || port.write(QByteArray::number(m_port)) <= 0) {
        m_error = port.errorString();
        return false;
    }
    // start() succeeds only once the office template is installed, since createOfficeDatabase
    // copies it.
    return makeOfficeTemplate();
}

bool PgCluster::makeOfficeTemplate()
{
    // Built from template0 with UTF8, like the plain test databases. The installed template is an
    // office with administrator admin/admin.
    if (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(officeTemplate())))
        return false;
    try {
        installDatabase(settings(officeTemplate()), QStringLiteral("admin"), QStringLiteral("admin"));
    } catch (const DatabaseError& e) {
        m_error = QStringLiteral("installing the office template: %1").arg(e.text());
        return false;
    }
    return true;
}

bool PgCluster::attach(const QString& dir)
{
    // m_dir is set before any check, so stop() after a failed attach still removes the folder.
    m_dir = QDir(dir).absolutePath();
    QFile port(QDir(m_dir).filePath(QStringLiteral("port")));
    if (!port.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no cluster in %1").arg(m_dir);
        return false;
    }
    // Unreadable content gives port 0, and the socket check below then fails.
    m_port = port.readAll().trimmed().toInt();
    // PostgreSQL keeps the socket file .s.PGSQL.<port> only while the server runs, so its presence
    // is the liveness test.
    if (!QFileInfo::exists(QDir(socketDir()).filePath(QStringLiteral(".s.PGSQL.%1").arg(m_port)))) {
        m_error = QStringLiteral("the cluster in %1 is not running").arg(m_dir);
        return false;
    }
    return true;
}

void PgCluster::stop()
{
    // Empty when neither start() nor attach() ran, or after an earlier stop(), so repeated calls
    // do nothing.
    if (m_dir.isEmpty())
        return;
    const QString data = QDir(m_dir).filePath(QStringLiteral("data"));
    // Immediate mode skips a clean shutdown, since the folder is deleted next anyway.
    if (QFileInfo::exists(QDir(data).filePath(QStringLiteral("postmaster.pid"))))
        runTool(QStringLiteral("pg_ctl"), {QStringLiteral("stop"), QStringLiteral("-D"), data, QStringLiteral("-m"),
                                           QStringLiteral("immediate"), QStringLiteral("-w")});
    QDir(m_dir).removeRecursively();
    m_dir.clear();
}

DatabaseSettings PgCluster::settings(const QString& name) const
{
    DatabaseSettings s;
    s.type = DatabaseSettings::Type::Postgres;
    // The host is the socket folder's path, not a network name.
    s.host = socketDir();
    s.port = m_port;
    s.name = name;
    s.user = user();
    return s;
}

bool PgCluster::psql(const QString& name, const QString& sql, QString* output)
{
    // -X skips any psqlrc; -q -A -t leave only bare rows in the output. ON_ERROR_STOP=1 makes an
    // SQL error end psql with a nonzero status, which runTool turns into false.
    return runTool(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                            QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                            QStringLiteral("-h"), socketDir(), QStringLiteral("-p"),
                                            QString::number(m_port), QStringLiteral("-U"), user(), QStringLiteral("-d"),
                                            name, QStringLiteral("-c"), sql},
                   output);
}

QString PgCluster::createDatabase()
{
    // Pid plus counter keeps names apart between programs sharing one cluster and within one
    // program: pid 4321 gives t4321_0, then t4321_1.
    static QAtomicInt counter;
    const QString name = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    if (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name)))
        return QString();
    return name;
}

QString PgCluster::createOfficeDatabase(const QString& copyOf)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("o%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    // An empty copyOf copies the installed office template; PostgreSQL refuses a template that has
    // open connections.
    if (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, copyOf.isEmpty() ? officeTemplate() : copyOf)))
        return QString();
    return name;
}

void PgCluster::dropDatabase(const QString& name)
{
    // IF EXISTS makes dropping twice harmless, and FORCE ends open connections first. A failure is
    // ignored.
    psql(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

namespace {

// This program's own cluster, stopped when the program ends.
struct OwnCluster {
    PgCluster cluster;
    // Runs during static destruction at program exit, stopping the cluster and removing its
    // folder.
    ~OwnCluster() { cluster.stop(); }
};

} // namespace

PgCluster* testCluster()
{
    // shared is a ctest-started cluster that this program only attached to and never stops; own is
    // one this program started and will stop.
    static std::unique_ptr<PgCluster> shared;
    static std::unique_ptr<OwnCluster> own;
    static bool tried = false;
    // Only the first call tries. A failed attempt is not repeated, so every later call returns
    // null too.
    if (!tried) {
        tried = true;
        const QString given = qEnvironmentVariable("OMBX_TEST_PGCLUSTER");
        if (!given.isEmpty()) {
            shared = std::make_unique<PgCluster>();
            // A folder without a running cluster is dropped, and the program falls back to a
            // cluster of its own.
            if (!shared->attach(given))
                shared.reset();
        }
        if (!shared) {
            // Named after the program, so a run that was killed leaves its
            // cluster to the next run of the same program to stop.
            const QByteArray hash = QCryptographicHash::hash(QCoreApplication::applicationFilePath().toUtf8(),
                                                             QCryptographicHash::Sha1)
                                        .toHex()
                                        .left(12);
            own = std::make_unique<OwnCluster>();
            // The folder is ombx-pg- plus 12 hex digits of the program path's hash. A rerun of the
            // same program reaches the same folder, and start() clears what a killed run left
            // there.
            if (!own->cluster.start(QDir(QDir::tempPath()).filePath(QStringLiteral("ombx-pg-") + QString::fromLatin1(hash)))) {
                std::fprintf(stderr, "PostgreSQL test cluster: %s\n", own->cluster.error().toLocal8Bit().constData());
                own.reset();
            }
        }
    }
    return shared ? shared.get() : own ? &own->cluster : nullptr;
}

} // namespace ombx
