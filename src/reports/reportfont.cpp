/*
 * Builds the font that reports are drawn in. Fontconfig locates the system CJK face's file and
 * index, and ideographFirstFont copies that face out of its file or collection as a standalone
 * OpenType font, with a rewritten character map and name table and a renamed 'locl' feature. The
 * result is cached on disk and registered with Qt's font database. get16 and get32 read big-endian
 * values and return 0 past the end, so bad offsets read as zero rather than out of bounds.
 * reportFontFamily runs the registration once per process, regular before bold.
 */
#include "reportfont.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSaveFile>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <vector>

namespace ombx {
namespace {

// The face that fontconfig is asked for; its family name is also the fallback when the program's
// own face cannot be made.
const QString kSystemFamily = QStringLiteral("Noto Sans CJK SC");
// The family the made font registers under, so that it does not collide with the system face.
const QString kFamily = QStringLiteral("OMBX Report Sans");

quint16 get16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    // Big-endian: the bytes 0x01 0x02 read as 0x0102.
    return quint16(p[0] << 8 | p[1]);
}

quint32 get32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xFFFF));
}

// Packs a four-character table tag into the integer that a table directory stores, with the first
// character in the high byte.
quint32 tag(const char* t) { return quint32(uchar(t[0])) << 24 | quint32(uchar(t[1])) << 16 | quint32(uchar(t[2])) << 8 | uchar(t[3]); }

quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    // The OpenType table checksum sums big-endian 32-bit words over data zero-padded to a multiple
    // of four; unsigned overflow wraps the sum modulo 2^32.
    QByteArray padded = data;
    while (padded.size() % 4)
        padded.append('\0');
    for (qint64 i = 0; i < padded.size(); i += 4)
        sum += get32(padded, i);
    return sum;
}

bool isIdeograph(quint32 c)
{
    // These are the CJK unified ideograph blocks, including Extension A, the compatibility
    // ideographs and supplementary planes 2 and 3.
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// The character map of a format 12 subtable: character → glyph.
bool readFormat12(const QByteArray& cmap, quint32 at, std::map<quint32, quint32>& out)
{
    if (get16(cmap, at) != 12)
        return false;
    // The group count sits at offset 12 of the subtable; the groups follow from offset 16, 12
    // bytes each.
    const quint32 groups = get32(cmap, at + 12);
    // The whole group array must fit inside the table before any group is read.
    if (qint64(at) + 16 + qint64(groups) * 12 > cmap.size())
        return false;
    for (quint32 g = 0; g < groups; ++g) {
        const qint64 p = at + 16 + qint64(g) * 12;
        const quint32 first = get32(cmap, p), last = get32(cmap, p + 4), glyph = get32(cmap, p + 8);
        // A reversed group, or one beyond U+10FFFF, rejects the subtable; the caller then clears
        // what was already filled.
        if (last < first || last > 0x10FFFF)
            return false;
        // Glyphs run on within a group: 0x4E00..0x4E02 from glyph 100 gives 100, 101 and 102.
        for (quint32 c = first; c <= last; ++c)
            out[c] = glyph + (c - first);
    }
    return true;
}

// A cmap table with one format 12 subtable, for Unicode and for Windows.
QByteArray writeCmap(const std::map<quint32, quint32>& map)
{
    struct Group { quint32 first, last, glyph; };
    std::vector<Group> groups;
    // std::map visits characters in ascending order, so groups come out sorted. Consecutive
    // characters with consecutive glyphs merge into one group: 0x41→5 and 0x42→6 share a group,
    // while 0x43→9 starts a new one.
    for (const auto& [c, g] : map) {
        if (!groups.empty() && groups.back().last + 1 == c && groups.back().glyph + (c - groups.back().first) == g)
            groups.back().last = c;
        else
            groups.push_back({c, c, g});
    }
    QByteArray sub;
    // The subtable header holds the format, a reserved word, the byte length (16 plus 12 per
    // group), the language 0 and the group count.
    put16(sub, 12);
    put16(sub, 0);
    put32(sub, quint32(16 + groups.size() * 12));
    put32(sub, 0);
    put32(sub, quint32(groups.size()));
    for (const Group& g : groups) {
        put32(sub, g.first);
        put32(sub, g.last);
        put32(sub, g.glyph);
    }
    QByteArray out;
    // Version 0 with two encoding records, both at offset 20 (a 4-byte header plus two 8-byte
    // records), so both point at the one subtable.
    put16(out, 0);
    put16(out, 2);
    put16(out, 0); // Unicode, full repertoire
    put16(out, 4);
    put32(out, 20);
    put16(out, 3); // Windows, UCS-4
    put16(out, 10);
    put32(out, 20);
    out += sub;
    return out;
}

QByteArray writeName(const QString& family, const QString& style)
{
    // Spaces are removed for the PostScript name, e.g. family "OMBX Report Sans" and style "Bold"
    // give "OMBXReportSans-Bold".
    const QString postscript = QString(family).remove(' ') + '-' + QString(style).remove(' ');
    const std::vector<std::pair<quint16, QString>> names = {
        {1, family}, {2, style}, {3, postscript}, {4, family + ' ' + style}, {6, postscript}};
    QByteArray strings;
    QByteArray out;
    put16(out, 0);
    put16(out, quint16(names.size()));
    // String storage begins after the 6-byte header and the 12-byte records.
    put16(out, quint16(6 + names.size() * 12));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar ch : text)
            put16(utf16, ch.unicode());
        // Each record uses platform 3 (Windows), encoding 1 (Unicode BMP) and language 0x0409 (US
        // English).
        put16(out, 3);
        put16(out, 1);
        put16(out, 0x0409);
        put16(out, id);
        put16(out, quint16(utf16.size()));
        put16(out, quint16(strings.size()));
        strings += utf16;
    }
    return out + strings;
}

// The face's file and index, as fontconfig finds it; empty when the face it
// finds is not the one asked for.
std::pair<QString, int> locate(const QString& family, bool bold)
{
    if (!FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // The same substitutions as a normal lookup are applied, so the match is the face fontconfig
    // would actually choose.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::pair<QString, int> out;
    if (!match)
        return out;
    FcChar8* file = nullptr;
    FcChar8* found = nullptr;
    int index = 0;
    int weight = 0;
    // A match counts only when its family equals the request exactly and its boldness agrees; a
    // fallback face gives the empty result.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
        QString::fromUtf8(reinterpret_cast<const char*>(found)) == family &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        (weight >= FC_WEIGHT_BOLD) == bold) {
        // FC_INDEX picks the face within a collection; it stays 0 when the match has none.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out = {QString::fromUtf8(reinterpret_cast<const char*>(file)), index};
    }
    // The file string belongs to the match, which is why it was copied into a QString before this
    // point.
    FcPatternDestroy(match);
    return out;
}

// Makes the program's face of one weight, kept in the cache folder between
// runs (named after the system face's file, size and time), and registers it.
bool registerFace(bool bold)
{
    const auto [path, index] = locate(kSystemFamily, bold);
    if (path.isEmpty())
        return false;
    const QFileInfo source(path);
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    // The cache name comes from the face file's path, size, modification time and index. When the
    // system face changes, the name changes and a new font is made.
    const QByteArray key = QCryptographicHash::hash(
        QStringLiteral("%1|%2|%3|%4|3").arg(path).arg(source.size()).arg(source.lastModified().toMSecsSinceEpoch()).arg(index).toUtf8(),
        QCryptographicHash::Sha1).toHex().left(16);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The temp folder is used when no cache location exists or it cannot be created.
    if (dir.isEmpty() || !QDir().mkpath(dir + QStringLiteral("/ombx256/fonts")))
        dir = QDir::tempPath();
    else
        dir += QStringLiteral("/ombx256/fonts");
    const QString cached = QDir(dir).filePath(QStringLiteral("report-%1-%2.otf").arg(style, QString::fromLatin1(key)));
    // An existing cached file is reused as it is, without being read again.
    if (!QFileInfo::exists(cached)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray font = ideographFirstFont(in.readAll(), index, kFamily, style);
        // QSaveFile writes to a temporary file and renames it on commit, so a half-written font
        // never appears under the cached name, where the exists check would take it as complete.
        QSaveFile out(cached);
        if (font.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(font) != font.size() || !out.commit())
            return false;
    }
    // addApplicationFont returns -1 when Qt cannot load the file.
    return QFontDatabase::addApplicationFont(cached) >= 0;
}

} // namespace

QByteArray ideographFirstFont(const QByteArray& file, int index, const QString& family, const QString& style)
{
    qint64 base = 0;
    // A collection starts with "ttcf", holds its face count at offset 8 and its face offsets from
    // offset 12; base becomes the offset of the chosen face's table directory.
    if (get32(file, 0) == tag("ttcf")) {
        if (index < 0 || quint32(index) >= get32(file, 8))
            return {};
        base = get32(file, 12 + 4 * qint64(index));
    }
    const quint32 version = get32(file, base);
    // The table count sits at base+4; the 16-byte table records follow from base+12.
    const int count = get16(file, base + 4);
    if (count == 0 || base + 12 + 16 * qint64(count) > file.size())
        return {};

    std::map<quint32, QByteArray> tables;
    for (int i = 0; i < count; ++i) {
        const qint64 r = base + 12 + 16 * qint64(i);
        const quint32 offset = get32(file, r + 8), length = get32(file, r + 12);
        // Table offsets count from the start of the file, even inside a collection.
        if (qint64(offset) + length > file.size())
            return {};
        tables[get32(file, r)] = file.mid(offset, length);
    }
    if (!tables.count(tag("cmap")))
        return {};

    // The Unicode map of the face, from its format 12 subtable.
    const QByteArray& cmap = tables[tag("cmap")];
    std::map<quint32, quint32> map;
    // Only Windows UCS-4 or Unicode full-repertoire records are tried, stopping at the first
    // format 12 subtable that parses; a failed one is cleared and the next is tried.
    for (int i = 0, n = get16(cmap, 2); i < n && map.empty(); ++i) {
        const quint16 platform = get16(cmap, 4 + 8 * i), encoding = get16(cmap, 6 + 8 * i);
        if ((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6)))
            if (!readFormat12(cmap, get32(cmap, 8 + 8 * i), map))
                map.clear();
    }
    if (map.empty())
        return {};

    // Radicals, strokes and other signs that borrow an ideograph's glyph
    // leave the map: the glyph is then named by the ideograph alone.
    std::vector<bool> ideographGlyph;
    // Each glyph that some ideograph maps to is marked, indexed by glyph number.
    for (const auto& [c, g] : map)
        if (isIdeograph(c)) {
            if (g >= ideographGlyph.size())
                ideographGlyph.resize(g + 1);
            ideographGlyph[g] = true;
        }
    // In U+2E80..U+33FF only characters whose glyph an ideograph also uses are erased; the rest
    // keep their mapping. A radical sharing the glyph of 用 leaves 用 as that glyph's only
    // character.
    for (auto it = map.lower_bound(0x2E80); it != map.end() && it->first <= 0x33FF;)
        it = it->second < ideographGlyph.size() && ideographGlyph[it->second] ? map.erase(it) : std::next(it);

    // The face's 'locl' feature draws digits after a Latin letter with glyphs
    // no character maps to ("F001", "A-1"): their text would be lost from a
    // PDF. This face's default glyphs are already the simplified Chinese
    // ones, so the feature is renamed to a tag no shaper asks for.
    if (tables.count(tag("GSUB"))) {
        QByteArray& gsub = tables[tag("GSUB")];
        // The FeatureList offset sits at offset 6 of GSUB; the list starts with a count, then
        // 6-byte records of a 4-byte tag and a 2-byte offset.
        const qint64 list = get16(gsub, 6);
        const int features = get16(gsub, list);
        for (int i = 0; i < features; ++i) {
            const qint64 at = list + 2 + 6 * qint64(i);
            // Renaming in place keeps every length and offset unchanged.
            if (at + 4 <= gsub.size() && get32(gsub, at) == tag("locl"))
                gsub.replace(at, 4, "xlcl", 4);
        }
    }

    // Only cmap and name are rewritten; every other table is copied as read.
    tables[tag("cmap")] = writeCmap(map);
    tables[tag("name")] = writeName(family, style);

    // A single font: the table directory, then the tables on four-byte bounds.
    QByteArray out;
    put32(out, version);
    const int n = int(tables.size());
    // power ends as the largest power of two not above n, and log as its base-2 logarithm: n=13
    // gives 8 and 3, so searchRange is 128 and rangeShift 80.
    int power = 1, log = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log;
    }
    put16(out, quint16(n));
    put16(out, quint16(power * 16));
    put16(out, quint16(log));
    put16(out, quint16(n * 16 - power * 16));
    // Table data starts after the 12-byte header and the 16-byte records.
    quint32 offset = 12 + 16 * n;
    // std::map gives the tags in ascending order, the order a table directory needs.
    for (const auto& [t, data] : tables) {
        put32(out, t);
        put32(out, checksum(data));
        put32(out, offset);
        put32(out, quint32(data.size()));
        // Offsets advance by each length rounded up to four, e.g. 13 bytes take 16.
        offset += (quint32(data.size()) + 3) & ~3u;
    }
    // The data is written in the same order as the records, so it lands at the offsets they give.
    for (const auto& [t, data] : tables) {
        out += data;
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

QString reportFontFamily()
{
    // The function-local static runs the registration once per process, even with concurrent first
    // calls.
    static const QString family = [] {
        const bool regular = registerFace(false);
        if (regular)
            registerFace(true); // without it, bold is drawn from the regular face
        // Only the regular face decides the family; a failed bold registration is ignored.
        return regular ? kFamily : kSystemFamily;
    }();
    return family;
}

} // namespace ombx
