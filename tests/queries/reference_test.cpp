// Each file reference/*.ref is one query of one window on the office of
// reference/office.sql: the criteria set, the messages shown, the grid (CSV,
// title row first) and what "打印" hands to the printer (title, header,
// columns and rows as CSV, the summary line, template variables).
//
//   window: TFmDay             set: key = value      tick: key
//   message: text              grid: / rows: / summary:  CSV lines up to a blank line
//   title: text                header: label=value   ({today} for the print date)
//   variable: name=value       counters: a|b         boxes: a|b
//
// A new case is written as its query alone (window, set, tick). Its
// reference is missing, and the case fails saying so; run it with
// OMBX_WRITE_MISSING_REFERENCES=1 and it writes what the window shows into
// the file and still fails, so that the file is read over before it is
// committed.
#include "queryfixture.h"

#include <QDirIterator>
#include <algorithm>
#include <QFile>
#include <QFileInfo>

#include <QPushButton>

namespace ombx::queries {
namespace {

// One CSV line: fields separated by commas, a field in double quotes may
// hold commas and doubled quotes.
QStringList csvFields(const QString& line)
{
    QStringList out;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
                field += ch, ++i;
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            out << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    out << field;
    return out;
}

struct Reference {
    QString window;
    QList<QPair<QString, QString>> sets;
    QStringList ticks;
    QStringList messages;
    std::optional<QList<QStringList>> grid, rows, summary;
    std::optional<QStringList> title;
    QList<HeaderItem> header;
    QMap<QString, QString> variables;
    std::optional<QStringList> counters, boxes;
    bool printed = false;       // anything about the report given
    bool expects = false;       // anything the window shows given
};

QString unquote(const QString& v)
{
    return v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"') ? v.mid(1, v.size() - 2) : v;
}

Reference readReference(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    Reference ref;
    std::optional<QList<QStringList>>* block = nullptr;
    for (QString line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        line.replace(QStringLiteral("{today}"), today);
        if (block) {
            if (line.isEmpty()) {
                block = nullptr;
                continue;
            }
            (*block)->append(csvFields(line));
            continue;
        }
        if (line.startsWith(u'#') || line.trimmed().isEmpty())
            continue;
        const QString key = line.section(QStringLiteral(": "), 0, 0);
        const QString value = line.section(QStringLiteral(": "), 1);
        const bool query = key == "window" || key == "set" || key == "tick";
        ref.expects |= !query;
        if (line.endsWith(u':') && !line.contains(u' ')) {
            const QString name = line.chopped(1);
            block = name == "grid" ? &ref.grid : name == "rows" ? &ref.rows : &ref.summary;
            *block = QList<QStringList>();
            ref.printed |= name != "grid";
        } else if (key == "window") {
            ref.window = value;
        } else if (key == "set") {
            ref.sets.append({value.section(QStringLiteral(" = "), 0, 0), unquote(value.section(QStringLiteral(" = "), 1))});
        } else if (key == "tick") {
            ref.ticks << value;
        } else if (key == "message") {
            ref.messages << value;
        } else if (key == "title") {
            if (!ref.title)
                ref.title = QStringList();
            ref.title->append(value);
            ref.printed = true;
        } else if (key == "header") {
            ref.header.append({value.section(u'=', 0, 0), value.section(u'=', 1)});
            ref.printed = true;
        } else if (key == "variable") {
            ref.variables.insert(value.section(u'=', 0, 0), value.section(u'=', 1));
            ref.printed = true;
        } else if (key == "counters") {
            ref.counters = value.split(u'|');
        } else if (key == "boxes") {
            ref.boxes = value.split(u'|');
        } else {
            ADD_FAILURE() << "unknown line in " << path.toStdString() << ": " << line.toStdString();
        }
    }
    return ref;
}

// Rows a window lists without an order of its own are compared as a set:
// its rows sorted, the title row first and a totals row last kept in place.
QList<QStringList> inItsOrder(QList<QStringList> rows, bool ordered)
{
    if (ordered || rows.size() < 3)
        return rows;
    const auto end = rows.last().value(0) == QStringLiteral("合计") ? rows.end() - 1 : rows.end();
    std::sort(rows.begin() + 1, end);
    return rows;
}

QString show(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& r : rows)
        lines << r.join(u',');
    return lines.join(u'\n');
}

// The inverse of csvFields.
QString csvLine(const QStringList& fields)
{
    QStringList out;
    for (QString f : fields) {
        if (f.contains(u',') || f.contains(u'"'))
            f = u'"' + f.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        out << f;
    }
    return out.join(u',');
}

QString block(const QString& name, const QList<QStringList>& rows)
{
    QString text = name + QStringLiteral(":\n");
    for (const QStringList& r : rows)
        text += csvLine(r) + u'\n';
    return text + u'\n';
}

QStringList gridTitles(QueryWindow& w)
{
    QStringList titles;
    for (int c = 0; c < w.model()->columnCount(); ++c)
        titles << w.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

// What a query window showed and printed, in the reference file's lines;
// today's date is written as {today}.
QString observedReference(QueryWindow& w, const QStringList& messages, const Report* report)
{
    QString text;
    for (const QString& m : messages)
        text += QStringLiteral("message: ") + m + u'\n';
    text += block(QStringLiteral("grid"), QList<QStringList>{gridTitles(w)} + QueryFixture::grid(w));
    if (!w.counters().isEmpty())
        text += QStringLiteral("counters: ") + w.counters().join(u'|') + u'\n';
    if (!w.resultBoxes().isEmpty())
        text += QStringLiteral("boxes: ") + w.resultBoxes().join(u'|') + u'\n';
    if (!report)
        return text;
    for (const QString& t : report->titleLines)
        text += QStringLiteral("title: ") + t + u'\n';
    for (const HeaderItem& h : report->header)
        text += QStringLiteral("header: ") + h.label + u'=' + h.value + u'\n';
    for (auto it = report->variables.begin(); it != report->variables.end(); ++it)
        text += QStringLiteral("variable: ") + it.key() + u'=' + it.value() + u'\n';
    if (report->kind == Report::Kind::List) {
        QStringList titles;
        for (const ReportColumn& c : report->columns)
            titles << c.title;
        text += block(QStringLiteral("rows"), QList<QStringList>{titles} + report->rows);
        QStringList line = report->sums();
        if (report->hasSummary() && !line.isEmpty()) {
            line[0] = report->summaryLabel + line[0];
            text += block(QStringLiteral("summary"), {line});
        }
    }
    return text.replace(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("{today}"));
}

bool writeMissingReferences() { return qEnvironmentVariable("OMBX_WRITE_MISSING_REFERENCES") == QStringLiteral("1"); }

QStringList referenceFiles()
{
    QStringList out;
    for (QDirIterator it(referenceDir(), {QStringLiteral("*.ref")}, QDir::Files); it.hasNext();)
        out << QFileInfo(it.next()).completeBaseName();
    out.sort();
    return out;
}

// Every reference on both backends: the same rows, sums and reports.
struct ReferenceQuery : QueryFixture, ::testing::WithParamInterface<std::tuple<QString, Backend>> {
    Backend backend() const override { return std::get<1>(GetParam()); }
};

} // namespace

TEST_P(ReferenceQuery, MatchesItsReferenceFile)
{
    const QString path = QDir(referenceDir()).filePath(std::get<0>(GetParam()) + ".ref");
    const Reference ref = readReference(path);
    auto w = open(ref.window);
    ASSERT_TRUE(w);
    for (const auto& [key, value] : ref.sets)
        set(*w, key, value);
    for (const QString& key : ref.ticks)
        tick(*w, key);
    w->findChild<QPushButton*>("queryButton")->click();

    if (!ref.expects) {
        if (!writeMissingReferences())
            FAIL() << path.toStdString() << " holds no reference; OMBX_WRITE_MISSING_REFERENCES=1 writes it";
        const QStringList messages = prompter.texts();
        prompter.clear();
        w->findChild<QPushButton*>("printButton")->click();
        const bool printed = printing.last && prompter.texts().isEmpty();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QStringLiteral("\n").toUtf8() + observedReference(*w, messages, printed ? &*printing.last : nullptr).toUtf8());
        FAIL() << "wrote the missing reference into " << path.toStdString() << "; read it over and commit it";
    }
    EXPECT_EQ(prompter.texts(), ref.messages);

    const bool ordered = !findDescription(ref.window)->ordering.isEmpty();
    if (ref.grid) {
        const QList<QStringList> grid = QList<QStringList>{gridTitles(*w)} + QueryFixture::grid(*w);
        EXPECT_EQ(show(inItsOrder(grid, ordered)), show(inItsOrder(*ref.grid, ordered)));
    }
    if (ref.counters) {
        EXPECT_EQ(w->counters(), *ref.counters);
    }
    if (ref.boxes) {
        EXPECT_EQ(w->resultBoxes(), *ref.boxes);
    }
    if (!ref.printed)
        return;

    prompter.clear();
    w->findChild<QPushButton*>("printButton")->click();
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'\n').toStdString();
    ASSERT_TRUE(printing.last);
    const Report& r = *printing.last;
    if (ref.title) {
        EXPECT_EQ(r.titleLines, *ref.title);
    }
    if (!ref.header.isEmpty()) {
        QStringList got, want;
        for (const HeaderItem& h : r.header)
            got << h.label + "=" + h.value;
        for (const HeaderItem& h : ref.header)
            want << h.label + "=" + h.value;
        EXPECT_EQ(got, want);
    }
    for (auto it = ref.variables.begin(); it != ref.variables.end(); ++it)
        EXPECT_EQ(r.variables.value(it.key()), it.value()) << it.key().toStdString();
    if (ref.rows) {
        QStringList titles;
        for (const ReportColumn& c : r.columns)
            titles << c.title;
        EXPECT_EQ(show(inItsOrder(QList<QStringList>{titles} + r.rows, ordered)), show(inItsOrder(*ref.rows, ordered)));
    }
    if (ref.summary) {
        QStringList line = r.sums();
        if (!line.isEmpty())
            line[0] = r.summaryLabel + line[0];
        EXPECT_EQ(show({line}), show(*ref.summary));
    }
    if (r.kind == Report::Kind::List) {
        EXPECT_EQ(r.page.orientation == QPageLayout::Landscape, findDescription(ref.window)->report.landscape);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ReferenceQuery,
                         ::testing::Combine(::testing::ValuesIn(referenceFiles()),
                                            ::testing::Values(Backend::Sqlite, Backend::Postgres)),
                         [](const ::testing::TestParamInfo<std::tuple<QString, Backend>>& info) {
                             return QString(std::get<0>(info.param)).replace(u'-', u'_').toStdString() + "_" +
                                    backendName(std::get<1>(info.param));
                         });

} // namespace ombx::queries
