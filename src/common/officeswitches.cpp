/*
 * Reads and writes the two office switches in the [Office] group of OMBX256.ini in the given
 * folder. load turns each stored value into a bool through isOn, so anything but a clear yes
 * leaves a switch off. save passes its writes to updateSettings and turns the returned message
 * into the bool and the optional error text.
 */
#include "officeswitches.h"

#include "durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace ombx {
namespace {

const QString kFile = QStringLiteral("OMBX256.ini");
const QString kGroup = QStringLiteral("Office");
const QString kServiceFees = QStringLiteral("ServiceFees");
const QString kVillageSupport = QStringLiteral("VillageSupport");

// Only an explicit yes switches something on; anything else leaves it off.
bool isOn(const QSettings& ini, const QString& key)
{
    // Trimmed and lowered first, so " Yes " and "TRUE" switch on, while "on", "2" or a missing key
    // give false.
    const QString v = ini.value(key).toString().trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes");
}

} // namespace

OfficeSwitches OfficeSwitches::load(const QString& programDir)
{
    const QString path = QDir(programDir).filePath(kFile);
    OfficeSwitches s;
    // Without the file both switches keep their false defaults.
    if (!QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    s.serviceFees = isOn(ini, kServiceFees);
    s.villageSupport = isOn(ini, kVillageSupport);
    return s;
}

bool OfficeSwitches::save(const QString& programDir, QString* error) const
{
    // The file also holds the office's card code: only its owner reads it.
    const QString failed = updateSettings(QDir(programDir).filePath(kFile), [this](QSettings& ini) {
        ini.beginGroup(kGroup);
        ini.setValue(kServiceFees, serviceFees);
        ini.setValue(kVillageSupport, villageSupport);
        ini.endGroup();
    });
    if (error)
        *error = failed;
    // An empty message from updateSettings means it wrote the values; any other text is the reason
    // it could not.
    return failed.isEmpty();
}

} // namespace ombx
