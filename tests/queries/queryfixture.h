/*
 * Builds a gtest fixture that loads the reference office script into a fresh database, copies the
 * shipped report templates into a test program folder, and wires an AppContext to the recording
 * prompter and printing. Tests call open() after SetUp to get a QueryWindow bound to that context.
 * They fill criteria by child object name with set() and tick(), then read the results back with
 * grid(). A subclass that overrides backend() makes SetUp create a PostgreSQL TestOffice, and db()
 * then sends every statement there instead of to the program folder's database.
 */
#pragma once
#include "appcontext.h"
#include "descriptions.h"
#include "printing.h"
#include "prompter.h"
#include "querygridmodel.h"
#include "querywindow.h"
#include "testoffice.h"
#include "testsupport.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Test output shows texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace ombx::queries {

inline QString referenceDir() { return QStringLiteral(OMBX_REFERENCE_DIR); }

// The small office of reference/office.sql, with the templates beside the
// program, the recording prompter and printing. The office is the program
// folder's SQLite database, or a PostgreSQL one where backend() says so.
struct QueryFixture : ::testing::Test {
    TestProgramDir program;
    std::unique_ptr<TestOffice> office;
    RecordingPrompter prompter;
    RecordingPrinting printing;
    AppContext ctx;

    virtual Backend backend() const { return Backend::Sqlite; }
    // office is only created in SetUp for the PostgreSQL backend, so a null office means the
    // SQLite database of the program folder.
    Database& db() { return office ? office->db() : program.db(); }

    void SetUp() override
    {
        if (backend() == Backend::Postgres) {
            office = std::make_unique<TestOffice>(Backend::Postgres);
            ASSERT_TRUE(office->isReady()) << office->error().toStdString();
        }
        QFile script(QDir(referenceDir()).filePath(QStringLiteral("office.sql")));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        QString sql;
        // Only lines that begin with "--" are dropped; a comment after code on the same line stays
        // in the statement.
        for (const QString& line : QString::fromUtf8(script.readAll()).split(QLatin1Char('\n')))
            if (!line.startsWith(QLatin1String("--")))
                sql += line + QLatin1Char('\n');
        // A statement ends where ";" closes a line, so a ";" inside a line stays in its statement.
        // The results of exec are not checked here.
        for (const QString& statement : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
            if (!statement.trimmed().isEmpty())
                db().exec(statement);
        const QString reports = QDir(program.path()).filePath(QStringLiteral("Report"));
        QDir().mkpath(reports);
        // QFile::copy does not overwrite, so a template already in the program's Report folder
        // keeps its content.
        const QDir shipped(QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath(QStringLiteral("Report")));
        for (const QString& f : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(f), QDir(reports).filePath(f));
        ctx.programDir = program.path();
        ctx.db = &db();
        ctx.prompter = &prompter;
        ctx.printing = &printing;
        ctx.account = QStringLiteral("op1");
        ctx.loginClass = 1;
    }

    std::unique_ptr<QueryWindow> open(const QString& windowName)
    {
        const QueryDescription* d = findDescription(windowName);
        // EXPECT rather than ASSERT, so the test goes on and gets a null window to check itself.
        EXPECT_NE(d, nullptr) << windowName.toStdString();
        return d ? std::make_unique<QueryWindow>(*d, ctx) : nullptr;
    }

    // Sets a criterion as the operator would: a text, a list text, dates
    // "2024-05-01..2024-05-31" (ticking its check box), a day, a month "2024 05".
    static void set(QueryWindow& w, const QString& key, const QString& value)
    {
        if (auto* e = w.findChild<QLineEdit*>(key + "Edit"))
            e->setText(value);
        if (auto* l = w.findChild<QComboBox*>(key + "List"))
            l->setEditText(value);
        // "2024-05-01..2024-05-31" gives two days for From and To; a single "2024-05-01" gives one
        // element, used for both ends.
        const QStringList days = value.split(QStringLiteral(".."));
        if (auto* from = w.findChild<QDateEdit*>(key + "From")) {
            from->setDate(QDate::fromString(days.value(0), Qt::ISODate));
            if (auto* to = w.findChild<QDateEdit*>(key + "To"))
                to->setDate(QDate::fromString(days.value(days.size() - 1), Qt::ISODate));
            if (auto* check = w.findChild<QCheckBox*>(key + "Check"))
                check->setChecked(true);
        }
        if (auto* c = w.findChild<QCalendarWidget*>(key + "Calendar"))
            c->setSelectedDate(QDate::fromString(value, Qt::ISODate));
        // For "2024 05", section 0 gives "2024" for the Year list and section 1 gives "05" for the
        // Month list.
        if (auto* y = w.findChild<QComboBox*>(key + "Year")) {
            y->setEditText(value.section(QLatin1Char(' '), 0, 0));
            w.findChild<QComboBox*>(key + "Month")->setEditText(value.section(QLatin1Char(' '), 1, 1));
        }
    }
    static void tick(QueryWindow& w, const QString& key, bool on = true)
    {
        w.findChild<QCheckBox*>(key + "Check")->setChecked(on);
    }

    // Every row the grid holds, fetched to its end, as texts.
    static QList<QStringList> grid(QueryWindow& w)
    {
        QueryGridModel* m = w.model();
        // The model hands out rows in batches, so it is fetched until it has no more; otherwise
        // rowCount would cover only the first batch.
        while (m->canFetchMore({}))
            m->fetchMore({});
        QList<QStringList> out;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row << m->cell(r, c);
            out << row;
        }
        return out;
    }
};

} // namespace ombx::queries
