#pragma once
#include "gridcolumn.h"

#include "report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombx::queries {

class Criteria;

// One criterion of a query window, as the window shows it and as the
// statement uses it.
struct Criterion {
    enum class Kind {
        Text,      // a text box
        Digits,    // a text box that takes only the digits 0 to 9
        List,      // an editable drop-down list
        Day,       // a check box and one date picker: the whole of one day
        Range,     // a check box and two date pickers, "from" and "to"
        Dates,     // two date pickers that always apply
        Calendar,  // a month calendar: the chosen day, always applied
        Month,     // a year list (1950 to 2050) and a month list (01 to 12)
    };
    // When the criterion's piece goes into the statement.
    enum class Use {
        Trimmed,   // its text is not empty after trimming spaces
        AsTyped,   // its text is not empty as it stands (a single space counts)
        Checked,   // its check box is ticked, whatever the text
        Always,
    };

    Kind kind = Kind::Text;
    QString key;                 // names it in pieces and reports: "number", "date"
    QString caption;             // "用户号：", "开户日期：从"
    QString toCaption;           // Range and Dates: the caption of the second picker ("至")
    Use use = Use::Trimmed;
    // Lists: the entries come from a statement, each the named fields of a
    // row joined by "|" ("单相|5(20)A"), after an empty first entry if asked,
    // or from a fixed list.
    QString itemsStatement;
    QStringList itemFields;
    bool emptyFirst = false;
    QStringList fixedItems;
    // Date criteria: the message when "to" is earlier than "from" (nothing
    // runs then); empty when the window does not check.
    QString orderMessage;
};

// A text box; used when not empty after trimming.
Criterion textCriterion(const QString& key, const QString& caption, Criterion::Use use = Criterion::Use::Trimmed);
Criterion digitsCriterion(const QString& key, const QString& caption);
Criterion listCriterion(const QString& key, const QString& caption, const QString& itemsStatement,
                        const QStringList& itemFields, bool emptyFirst, Criterion::Use use = Criterion::Use::Trimmed);
Criterion dayCriterion(const QString& key, const QString& caption);
Criterion rangeCriterion(const QString& key, const QString& caption, const QString& toCaption,
                         const QString& orderMessage = {});
Criterion datesCriterion(const QString& key, const QString& caption, const QString& toCaption,
                         const QString& orderMessage);
Criterion calendarCriterion(const QString& key);
Criterion monthCriterion(const QString& key);

// A piece of the statement, appended in the description's order when its
// criterion is used (always, when key is empty). Values enter through
// placeholders, never as raw text:
//   {v}          the criterion's text as typed, quoted: 'it''s'
//   {%v%}        a pattern of every text containing the criterion's text,
//                its % and _ taken literally: '%王\_%' ESCAPE '\'
//   {names%v%}   a select of the purchase names that may contain the
//                criterion's text, through their trigram index (see
//                purchasenames.h): a hint that keeps the like condition
//   {#v}         the text as a bare number, checked to be one (a conversion
//                error otherwise)
//   {from} {to}  a date criterion's first and last second, quoted:
//                '2024-05-01 00:00:00', '2024-05-31 23:59:59'
//   {monthStart} {monthEnd}  a month criterion's bounds, quoted (see monthBounds)
// `unlessUsed` names criteria that leave the piece out: a piece that only
// steers the database to a faster plan, and never changes the rows, is given
// only where the other criteria's indexes do not already serve.
struct Piece {
    QString key;
    QString text;
    QStringList unlessUsed = {};
};

// A printed column: title, field, and whether its sum stands on the summary line.
struct PrintedColumn {
    QString title;
    QString field;
    bool summed = false;
};

// What the report functions see besides the criteria: the window's
// counters (purchase details) or result boxes (the totals windows).
using Figures = QStringList;

struct ReportDescription {
    // A list report: title lines and header pairs from the criteria of the
    // last query; "打印日期：" (printDateLabel) and today follow the header.
    std::function<QStringList(const Criteria&)> title;
    std::function<QList<HeaderItem>(const Criteria&, const Figures&)> header;
    QString printDateLabel = QStringLiteral("打印日期：");
    QList<PrintedColumn> columns;
    QString summaryLabel;        // "合计：" when the report has a summary line
    bool landscape = false;
    bool pageNumbers = true;     // the footer "第N页"
    // A template report instead (Report/<name>.rtpl over every field of the
    // last query), with its variables; the window first asks for a printer.
    QString templateName;
    std::function<QMap<QString, QString>(const Criteria&)> variables;
    // The date criterion whose day's journal head (rowjournal.h) the report
    // shows under its header, so that the printed page anchors the journal;
    // empty: none.
    QString journalHeadOf;
};

// A query or report window, all of it: criteria, statement, grid, totals,
// report and export. The window class (QueryWindow) and the plain module
// (query.h) do the rest. Adding a window is adding a description:
//  1. write a function returning its QueryDescription, in a file of its own
//     under src/queries/ (see searchscreens.cpp and salesreports.cpp);
//  2. declare it in descriptions.h and append it to queryDescriptions() in
//     descriptions.cpp;
//  3. its menuEntry is wired in the main window's "信息查询" menu by the shell,
//     which opens every listed description from the entry of that caption.
struct QueryDescription {
    QString windowName;          // TFmUserSearch: the window's object name
    QString caption;             // the window's title
    QString menuEntry;           // the caption of its "信息查询" menu entry
    QString groupTitle = QStringLiteral("查询条件：");
    QList<Criterion> criteria;   // top to bottom

    QString base;                // the statement's start
    QList<Piece> pieces;         // in the order they are appended
    QString ordering;            // appended last

    QList<GridColumn> grid;
    enum class Totals { None, Decimal, Whole };
    Totals totals = Totals::None;
    QStringList summedFields;    // grid fields summed on the totals row "合计"
    bool totalsWhenEmpty = false;// an empty result still gets "合计" with zeros
    QString emptyMessage;        // shown when the query returns no row

    // Counts the window shows under the criteria, taken from the result:
    // its rows, or the distinct values of one of its fields (a null counts
    // as one value), which is what "Select distinct(field) …" with the same
    // joins and conditions returns, without running the period again.
    struct Counter {
        QString caption;
        QString distinctField;   // empty: the number of rows
    };
    QList<Counter> counters;

    // The totals windows: "统计" runs the statement and each result box
    // shows the exact sum of one column of its rows (empty when there is no
    // number), under resultHeading; they have no grid.
    QStringList resultBoxes;
    QString resultHeading;
    QString runCaption = QStringLiteral("查询");

    QString failureMessage;      // shown instead of the error when the statement cannot run
    ReportDescription report;
    QString exportName;          // the save dialog's default name; empty: no "导出" button

    const Criterion* criterion(const QString& key) const;
    bool isTotalsWindow() const { return !resultBoxes.isEmpty(); }
};

} // namespace ombx::queries
