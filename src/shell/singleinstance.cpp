#include "singleinstance.h"

#include "databasesettings.h"
#include "errors.h"
#include "privatefiles.h"
#include "readerchoice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace ombx {
namespace {

// The user's runtime folder ($XDG_RUNTIME_DIR, else one Qt makes for the user
// alone): another user's copy neither finds nor blocks this one.
QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    makePrivateFolder(dir);
    return dir;
}

// What one copy holds: the program folder, or for an office on PostgreSQL
// its database and the reader. Settings that cannot be read leave the folder
// (that copy stops at opening its database anyway).
QString counterPlace(const QString& programDir)
{
    const QFileInfo info(programDir);
    const QString folder = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    try {
        const DatabaseSettings s = DatabaseSettings::load(programDir);
        if (s.isPostgres())
            return QStringList{QStringLiteral("postgres"), s.service, s.host, QString::number(s.port), s.name, s.user,
                               chosenReaderName(programDir)}
                .join(QLatin1Char('\n'));
    } catch (const DatabaseError&) {
    }
    return folder;
}

// Two counters on one machine run side by side: the counter is part of the
// name, as a short digest that keeps the socket path short.
QString instanceKey(const QString& name, const QString& programDir)
{
    if (programDir.isEmpty())
        return name;
    const QString place = counterPlace(programDir);
    return name + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& programDir, QObject* parent)
    : QObject(parent), m_serverName(QDir(runtimeFolder()).filePath(instanceKey(name, programDir)))
{
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::findRunningCopy()
{
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_serverName + QStringLiteral(".lock"));
        // The lock lasts as long as the copy runs; a lock whose copy has died
        // is taken over (QLockFile checks the process).
        m_lock->setStaleLockTime(0);
    }
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return false;
    // The running copy may have just taken the lock and not listen yet.
    delete m_running;
    m_running = new QLocalSocket(this);
    QElapsedTimer waited;
    waited.start();
    do {
        m_running->connectToServer(m_serverName);
        if (m_running->waitForConnected(500))
            return true;
        m_running->abort();
        QThread::msleep(100);
    } while (waited.elapsed() < 2000);
    delete m_running;
    m_running = nullptr;
    return true;
}

void SingleInstance::sendStartupMessage()
{
    if (!m_running)
        return;
    m_running->write(QByteArray::number(kStartupMessage) + '\n');
    m_running->waitForBytesWritten(500);
    m_running->disconnectFromServer();
    delete m_running;
    m_running = nullptr;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    // Only the copy holding the lock takes the socket over, so two copies
    // started at once cannot both run.
    if (!m_lock || !m_lock->isLocked()) {
        if (findRunningCopy())
            return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine())
                    if (socket->readLine().trimmed().toInt() == kStartupMessage)
                        emit startupMessage();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

} // namespace ombx
