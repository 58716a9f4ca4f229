#pragma once
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace ombx {

// A CUPS server of the test's own: cupsd on a free local port with its
// configuration, spool, state and log folders in a temporary folder, and
// PreserveJobFiles on, so that a test reads each job's document as the
// server spooled it. Its queues:
//   pdf     a cups-pdf printer
//   paused  a cups-pdf printer that is disabled
//   broken  a printer whose device fails every job
// start() points the program at it (CUPS_SERVER, CUPS_USER); it must run
// before anything asks CUPS. The destructor stops the server.
class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts the server and makes the queues; false, with error(), when it
    // could not.
    bool start();
    QString error() const { return m_error; }
    QString address() const;
    // Runs a CUPS command-line tool (lpadmin, cupsdisable, lpstat...) against
    // this server; its output, or an empty text with error() on failure.
    bool run(const QString& tool, const QStringList& args, QString* output = nullptr);
    // The document of job `job` as the server spooled it.
    QString spooledDocument(int job) const;
    QString logText() const;

private:
    bool makeQueue(const QString& name, const QString& device);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_cupsd;
    int m_port = 0;
    QString m_error;
};

} // namespace ombx
