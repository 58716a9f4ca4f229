// ombx-test-pgcluster start|stop DIR
// Starts the tests' PostgreSQL cluster in DIR before the tests that need it,
// and stops it (removing DIR) after them.
#include "pgcluster.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2 || (args[0] != QLatin1String("start") && args[0] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: ombx-test-pgcluster start|stop DIR\n");
        return 2;
    }
    ombx::PgCluster cluster;
    if (args[0] == QLatin1String("stop")) {
        cluster.attach(args[1]);
        cluster.stop();
        return 0;
    }
    if (!cluster.start(args[1])) {
        std::fprintf(stderr, "%s\n", cluster.error().toLocal8Bit().constData());
        cluster.stop();
        return 1;
    }
    std::printf("PostgreSQL test cluster in %s, socket %s, port %d\n", args[1].toLocal8Bit().constData(),
                cluster.socketDir().toLocal8Bit().constData(), cluster.port());
    return 0;
}
