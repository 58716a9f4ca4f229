#pragma once
#include <QString>
#include <QStringList>

namespace ombx {

// One column of a grid: its title and the field it shows. A query grid shows
// the first result field of that name, without regard to case; a settings
// grid edits the table's column and says how.
struct GridColumn {
    QString title;
    QString field;            // empty for a settings grid's calculated column
    QStringList choices = {}; // settings grid: non-empty, picked from this list only, typing refused
    bool readOnly = false;    // settings grid: shown, never edited
};

} // namespace ombx
