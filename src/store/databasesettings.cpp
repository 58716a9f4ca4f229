/*
 * Reads the [Database] group of OMBX256.ini in an office folder into a DatabaseSettings, and names
 * the chosen database for messages. A missing file, an empty Type or Type=sqlite gives the SQLite
 * defaults. Otherwise load throws DatabaseError for an unknown Type, any Password key or a bad
 * Port. description reads only the fields load fills.
 */
#include "databasesettings.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ombx {

DatabaseSettings DatabaseSettings::load(const QString& officeDir)
{
    DatabaseSettings s;
    const QString path = QDir(officeDir).filePath(QStringLiteral("OMBX256.ini"));
    if (!QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Database"));
    // Trimmed and lower-cased, so " Postgres " counts as postgres; the error below quotes the raw
    // value instead.
    const QString type = ini.value(QStringLiteral("Type")).toString().trimmed().toLower();
    if (type.isEmpty() || type == QLatin1String("sqlite"))
        return s;
    if (type != QLatin1String("postgres"))
        throw DatabaseError(QStringLiteral("OMBX256.ini 中 [Database] 的 Type=%1 无法识别，只能是 sqlite 或 postgres。")
                                .arg(ini.value(QStringLiteral("Type")).toString()));
    // contains() throws even for an empty "Password=" line.
    if (ini.contains(QStringLiteral("Password")))
        throw DatabaseError(QStringLiteral("OMBX256.ini 中不能写数据库密码（[Database] Password），"
                                           "请把密码写在 ~/.pgpass 或 pg_service.conf 中。"));
    s.type = Type::Postgres;
    s.service = ini.value(QStringLiteral("Service")).toString().trimmed();
    s.host = ini.value(QStringLiteral("Host")).toString().trimmed();
    s.name = ini.value(QStringLiteral("Name")).toString().trimmed();
    s.user = ini.value(QStringLiteral("User")).toString().trimmed();
    const QString port = ini.value(QStringLiteral("Port")).toString().trimmed();
    // An empty Port leaves port at 0, which description treats as unset; "5432x" fails toInt, and
    // "0" or "70000" fail the range check.
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            throw DatabaseError(QStringLiteral("OMBX256.ini 中 [Database] 的 Port=%1 不是有效的端口号。").arg(port));
    }
    return s;
}

QString DatabaseSettings::description() const
{
    if (!isPostgres())
        return QStringLiteral("SQLite 数据库");
    QString d = QStringLiteral("PostgreSQL 数据库");
    if (!name.isEmpty())
        d += QLatin1Char(' ') + name;
    // Service is preferred over host, and the port is shown only with a host: host "db", port 5432
    // gives "（db:5432）".
    if (!service.isEmpty())
        d += QStringLiteral("（服务 %1）").arg(service);
    else if (!host.isEmpty())
        d += QStringLiteral("（%1%2）").arg(host, port > 0 ? QStringLiteral(":%1").arg(port) : QString());
    return d;
}

} // namespace ombx
