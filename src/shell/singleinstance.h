#pragma once
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace ombx {

// One copy of the program per user and counter. The running copy holds a
// lock file and listens on a local socket, both in the user's own runtime
// folder and named after the main window's class name and the counter; a
// second copy finds the lock taken and sends the start-up message 0x1400
// through the socket. Other users, and another office's program folder on
// the same machine, are not affected.
//
// The counter: for an office on SQLite its program folder (one copy per
// office folder); for an office on PostgreSQL the database OMBX256.ini names
// and the card reader this copy uses, so that several counters of one office
// run on one machine, each with its own reader, but never two on one reader.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartupMessage = 0x1400;
    explicit SingleInstance(const QString& name = QStringLiteral("My OMBX256"), const QString& programDir = QString(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path; the lock file is this path + ".lock".
    QString serverName() const { return m_serverName; }

    // True when another copy holds the lock (it is running); the connection
    // to it, when it answers, is kept for sendStartupMessage(). False when
    // this copy has taken the lock.
    bool findRunningCopy();
    // Sends the start-up message to the copy found and lets go of it.
    void sendStartupMessage();
    // Starts listening (removing a socket a crashed copy left behind).
    bool listen();
    // Stops listening and gives up the lock.
    void release();

signals:
    void startupMessage();

private:
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QLocalSocket* m_running = nullptr;
};

} // namespace ombx
