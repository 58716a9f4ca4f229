#pragma once
#include "databasesettings.h"

#include <QString>

namespace ombx {

// A PostgreSQL 15 cluster of the tests' own: initdb and pg_ctl on a private
// folder, listening on a socket in that folder only (no TCP), with trust for
// that socket. The server refuses to run as root, so under root it runs as
// the `postgres` system user (runuser); otherwise as the caller.
//
// One cluster serves a whole test run: ctest starts it before the tests that
// need it and stops it after them (the fixture pair pgcluster.start and
// pgcluster.stop, which run ombx-test-pgcluster, and tell the tests its folder
// in OMBX_TEST_PGCLUSTER). A test program run on its own starts a cluster of
// its own and stops it when it ends (PgClusterEnvironment).
class PgCluster {
public:
    // Makes a fresh cluster in `dir` (stopping and removing one left there
    // by an interrupted run) and starts it. False, with error(), on failure.
    bool start(const QString& dir);
    // Takes a running cluster that start() made in `dir`.
    bool attach(const QString& dir);
    // Stops the server (immediately: the data is thrown away) and removes
    // the folder.
    void stop();

    QString socketDir() const;
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("postgres"); }
    QString error() const { return m_error; }

    // Settings for a postgres office on database `name` of this cluster.
    DatabaseSettings settings(const QString& name) const;
    // Makes an empty database (from template0) with a name of its own and
    // returns it; empty, with error(), on failure.
    QString createDatabase();
    // Makes a database holding an installed, empty office (administrator
    // admin/admin), copied from the template start() installs (or a copy of
    // the database `copyOf`, which nobody may be connected to), and returns
    // its name; empty, with error(), on failure.
    QString createOfficeDatabase(const QString& copyOf = {});
    void dropDatabase(const QString& name);
    // Runs psql with `sql` on database `name`; its output, or an empty text
    // with error() on failure.
    bool psql(const QString& name, const QString& sql, QString* output = nullptr);

private:
    static QString officeTemplate() { return QStringLiteral("ombx_office_template"); }
    bool makeOfficeTemplate();
    bool runTool(const QString& tool, const QStringList& args, QString* output = nullptr);
    QString m_dir;
    int m_port = 0;
    QString m_error;
};

// The tests' cluster: the one ctest started, else one of this program's own.
// Empty (with a test failure) when none could be had.
PgCluster* testCluster();

} // namespace ombx
