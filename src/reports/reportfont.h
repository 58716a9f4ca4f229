#pragma once
#include <QByteArray>
#include <QString>

namespace ombx {

// The family every report is drawn in: Noto Sans CJK SC, registered with the
// program under a name of its own with a character map from which the
// radicals that share an ideograph's glyph are left out. A PDF names each
// glyph by the first character that maps to it, so with the system's face
// text copied out of a PDF read ⽤⼾ for 用户; with this one it reads 用户.
// Falls back to the system's family when the face cannot be found or read.
QString reportFontFamily();

// The face at `index` of an OpenType file or collection as a font of its
// own, named `family`/`style`, without the characters in U+2E80..U+33FF whose
// glyph an ideograph also has, and without the 'locl' feature that draws
// digits after Latin letters with glyphs no character maps to. Empty when the
// file cannot be read.
QByteArray ideographFirstFont(const QByteArray& file, int index, const QString& family, const QString& style);

} // namespace ombx
