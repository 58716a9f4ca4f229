// ombx-import [--check] [--report FILE] [--skip-refused] FROM_FOLDER DB_FOLDER
// Brings an office's Paradox table files (FROM_FOLDER, only read) into the
// empty database that ombx-initdb installed in DB_FOLDER: every table or
// none. --check reads everything and reports, writing nothing. Rows that
// cannot come in refuse the import unless they are listed with --report and
// left out with --skip-refused.
#include "errors.h"
#include "officeimport.h"
#include "privatefiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// Writes the text in the local 8-bit encoding with one newline added.
void print(FILE* to, const QString& text) { std::fprintf(to, "%s\n", text.toLocal8Bit().constData()); }

// Exit status 2 marks wrong arguments, apart from 1 for an import that failed.
int usage()
{
    std::fprintf(stderr, "usage: ombx-import [--check] [--report FILE] [--skip-refused] FROM_FOLDER DB_FOLDER\n"
                         "       --skip-refused leaves refused rows out and needs --report to list them\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    ombx::usePrivateFileModes();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    ombx::importer::Options options;
    QString report;
    QStringList folders;
    // Options may stand anywhere. Every word not starting with "--" is taken as a folder in order,
    // and an unknown option, or --report with no value, ends in the usage text.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--check")
            options.checkOnly = true;
        else if (a == "--skip-refused")
            options.skipRefused = true;
        else if (a == "--report" && i + 1 < args.size())
            report = args[++i];
        else if (!a.startsWith("--"))
            folders << a;
        else
            return usage();
    }
    // Exactly two folders are needed, FROM first and DB second. --skip-refused is refused without
    // --report, so left-out rows are always listed somewhere.
    if (folders.size() != 2 || (options.skipRefused && report.isEmpty()))
        return usage();

    const bool tty = isatty(fileno(stdout));
    // On a terminal, unfinished tables rewrite one line through "\r". Otherwise nothing is printed
    // until a table is done. For example, "200 of 1000 rows" is overwritten in place, and "1000 of
    // 1000 rows" ends the line and is flushed.
    options.progress = [tty](const QString& table, int done, int all, double rate) {
        // The rate is truncated to whole rows per second.
        const QString line = QStringLiteral("%1: %2 of %3 rows, %4 rows/s").arg(table).arg(done).arg(all).arg(qint64(rate));
        if (done < all) {
            if (tty)
                std::printf("\r%s", line.toLocal8Bit().constData());
            return;
        }
        std::printf("%s%s\n", tty ? "\r" : "", line.toLocal8Bit().constData());
        std::fflush(stdout);
    };

    ombx::importer::Result result;
    // Only DatabaseError is turned into an error message and exit status 1 here.
    try {
        result = ombx::importer::importOffice(folders[0], folders[1], options);
    } catch (const ombx::DatabaseError& e) {
        print(stderr, QStringLiteral("ombx-import: %1").arg(e.text()));
        return 1;
    }

    for (const auto& t : result.tables) {
        print(stdout, QStringLiteral("%1 (%2): %3 rows found, %4 %5, %6 refused")
                          .arg(t.table, t.file)
                          .arg(t.rowsFound)
                          .arg(t.rowsImported)
                          .arg(options.checkOnly ? "can come in" : "read")
                          .arg(t.tableRefused() ? QStringLiteral("the whole table") : QString::number(t.refusals.size())));
        for (const auto& n : t.notes)
            print(stdout, QStringLiteral("  %1").arg(n));
        // At most ten refusals are printed per table. With 25 refusals, ten rows are shown and
        // then "... 15 more".
        int shown = 0;
        for (const auto& r : t.refusals) {
            if (++shown > 10) {
                print(stdout, QStringLiteral("  ... %1 more").arg(t.refusals.size() - 10));
                break;
            }
            // A row number is printed only when it is above 0; otherwise only the reason appears.
            print(stdout, r.row > 0 ? QStringLiteral("  row %1: %2").arg(r.row).arg(r.reason) : QStringLiteral("  %1").arg(r.reason));
        }
    }
    // The report is written even in check mode, and before the write result is checked. It is a
    // tab-separated table with a header line and replaces any earlier file.
    if (!report.isEmpty()) {
        QFile f(report);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            print(stderr, QStringLiteral("ombx-import: cannot write %1").arg(report));
            return 1;
        }
        QTextStream out(&f);
        out << "table\trow\treason\n";
        for (const auto& line : ombx::importer::refusalLines(result))
            out << line << '\n';
    }
    if (options.checkOnly) {
        // A check exits 0 only when no table and no row is refused.
        const bool clean = !result.anyTableRefused() && result.refusedRows() == 0;
        print(stdout, clean ? QStringLiteral("check: every table and row can come in")
                            : QStringLiteral("check: %1 rows refused%2")
                                  .arg(result.refusedRows())
                                  .arg(result.anyTableRefused() ? QStringLiteral(", and tables refused as a whole") : QString()));
        return clean ? 0 : 1;
    }
    // When nothing was written, the importer's own failure text is printed and the exit status is
    // 1.
    if (!result.written) {
        print(stderr, QStringLiteral("ombx-import: %1").arg(result.failure));
        return 1;
    }
    for (const auto& line : result.verified)
        print(stdout, QStringLiteral("verified %1").arg(line));
    // The report file is named only when refused rows were left out.
    print(stdout, QStringLiteral("imported the office into %1%2")
                      .arg(folders[1])
                      .arg(result.refusedRows() ? QStringLiteral(" (%1 refused rows left out, listed in %2)").arg(result.refusedRows()).arg(report)
                                                : QString()));
    return 0;
}
