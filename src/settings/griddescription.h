#pragma once
#include "gridcolumn.h"

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace ombx {

struct AppContext;

// What a settings grid shows and checks. The grid edits one table file
// directly: inserts, changes and deletes go straight to the table when the
// row is stored.
struct GridDescription {
    QString objectName;                  // the window's name
    QString caption;
    QString table;
    QString orderBy;                     // rows are shown in the order of this column (the table's key)
    QList<GridColumn> columns;           // shown, in this order; other columns are hidden
    // The calculated column (the column without a field): its value for a row.
    std::function<QVariant(const QSqlRecord&)> calculate = {};
    // A warning shown before a row is stored; the row is stored all the same.
    std::function<QString(const QSqlRecord&)> warnBeforeStore = {};
    QStringList hints = {};              // lines under the grid
    bool insertAndDelete = true;         // the right-click menu "插入" / "删除"
    // Run before the table is read when the window opens (e.g. to bring the
    // table in line with another one).
    std::function<void(AppContext&)> beforeOpen = {};
    // After every store, the last row (in key order) is handed to this; when
    // it changes the row, the row is stored again. The grid's cursor then
    // stands on the last row.
    std::function<bool(QSqlRecord&, const AppContext&)> stampLastRow = {};
};

} // namespace ombx
