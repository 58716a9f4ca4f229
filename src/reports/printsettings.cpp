/*
 * Reads and writes the [Printing] group of OMBX256.ini and turns a printer choice into a report
 * fitted to that printer. Each entry is checked as it is read: a paper text that does not parse or
 * a malformed margins value is dropped, leaving an empty paper or zero margins. load returns
 * default settings when the folder is empty or the file is missing. paperFromText and paperText
 * convert between the text form and a size in millimetres.
 */
#include "printsettings.h"

#include "durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace ombx {
namespace {

const QString kFile = QStringLiteral("OMBX256.ini");
const QString kGroup = QStringLiteral("Printing");

// Needs exactly four comma-separated numbers, each between 0 and 50 mm, in the order left, top,
// right, bottom. "2, 3,2,3" gives left 2, top 3, right 2, bottom 3. Three values, a non-number or
// 60 all give zero margins.
QMarginsF marginsFromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || v[i] < 0 || v[i] > 50)
            return {};
    }
    return QMarginsF(v[0], v[1], v[2], v[3]);
}

QString marginsText(const QMarginsF& m)
{
    return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

PrinterChoice readChoice(const QSettings& ini, const QString& key)
{
    PrinterChoice c;
    c.queue = ini.value(key).toString().trimmed();
    const QString paper = ini.value(key + QStringLiteral("Paper")).toString().trimmed();
    // A paper text that does not parse is stored as empty, so the document keeps its own paper
    // rather than being sent with an unusable size.
    if (paperFromText(paper).isValid())
        c.paper = paper;
    c.margins = marginsFromText(ini.value(key + QStringLiteral("Margins")).toString());
    return c;
}

// The paper text is written exactly as held, and the margins are written in the comma form that
// marginsFromText reads back.
void writeChoice(QSettings& ini, const QString& key, const PrinterChoice& c)
{
    ini.setValue(key, c.queue);
    ini.setValue(key + QStringLiteral("Paper"), c.paper);
    ini.setValue(key + QStringLiteral("Margins"), marginsText(c.margins));
}

} // namespace

// "A4" and "A5" match in any letter case. Any other text must be "WxH" in millimetres, with x, X
// or × and optional spaces and decimals. The width must be 20 to 1000 and the height 20 to 3000.
// "100x58" gives 100 × 58; "10x58" gives an invalid size because the width is below 20.
QSizeF paperFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        return {210, 297};
    if (t.compare(QLatin1String("A5"), Qt::CaseInsensitive) == 0)
        return {148, 210};
    static const QRegularExpression size(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*[xX×]\\s*(\\d+(?:\\.\\d+)?)$"));
    const auto m = size.match(t);
    if (!m.hasMatch())
        return {};
    const QSizeF s(m.captured(1).toDouble(), m.captured(2).toDouble());
    return s.width() >= 20 && s.height() >= 20 && s.width() <= 1000 && s.height() <= 3000 ? s : QSizeF();
}

// The sizes are compared exactly, so only 210 × 297 and 148 × 210 get their names. Any other size
// is written as "%1x%2", for example "100x58", which paperFromText reads back.
QString paperText(const QSizeF& mm)
{
    if (mm == QSizeF(210, 297))
        return QStringLiteral("A4");
    if (mm == QSizeF(148, 210))
        return QStringLiteral("A5");
    return QStringLiteral("%1x%2").arg(mm.width()).arg(mm.height());
}

QSizeF PrinterChoice::paperSize() const { return paperFromText(paper); }

Report PrinterChoice::fitted(const Report& report) const
{
    Report r = report;
    const QSizeF size = paperSize();
    if (size.isValid()) {
        // customSize is also set for A4 and A5, so the report always carries the printer's
        // millimetres.
        r.page.paper = size == QSizeF(210, 297) ? Paper::A4 : size == QSizeF(148, 210) ? Paper::A5 : Paper::Custom;
        r.page.customSize = size;
    }
    // Each side takes the larger of the report's margin and the printer's. Report margins of
    // 10,10,10,10 with a printer minimum of 5,15,0,0 give 10,15,10,10.
    QMarginsF& m = r.page.margins;
    m = QMarginsF(std::max(m.left(), margins.left()), std::max(m.top(), margins.top()),
                  std::max(m.right(), margins.right()), std::max(m.bottom(), margins.bottom()));
    return r;
}

PrintSettings PrintSettings::load(const QString& folder)
{
    PrintSettings s;
    const QString path = QDir(folder).filePath(kFile);
    if (folder.isEmpty() || !QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    s.receipt = readChoice(ini, QStringLiteral("Receipt"));
    s.reports = readChoice(ini, QStringLiteral("Reports"));
    // After trimming and lower-casing, only "true", "1" or "yes" switch this on; any other value,
    // or a missing entry, leaves it off.
    const QString pdf = ini.value(QStringLiteral("ReceiptToPdf")).toString().trimmed().toLower();
    s.receiptToPdf = pdf == QLatin1String("true") || pdf == QLatin1String("1") || pdf == QLatin1String("yes");
    return s;
}

bool PrintSettings::save(const QString& folder) const
{
    // Written aside and put in place whole (the file also holds the office's
    // card code: only its owner reads it).
    const QString failed = updateSettings(QDir(folder).filePath(kFile), [this](QSettings& ini) {
        ini.beginGroup(kGroup);
        writeChoice(ini, QStringLiteral("Receipt"), receipt);
        writeChoice(ini, QStringLiteral("Reports"), reports);
        ini.setValue(QStringLiteral("ReceiptToPdf"), receiptToPdf);
        ini.endGroup();
    });
    if (!failed.isEmpty())
        qWarning("cannot save the printer settings: %s", qPrintable(failed));
    return failed.isEmpty();
}

} // namespace ombx
