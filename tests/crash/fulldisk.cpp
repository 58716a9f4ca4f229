// ombx-fulldisk MODE PATH TEXT: replaces one file the way the program does,
// for the tests that run it on a folder whose disk is full or failing.
//   replace   PATH gets TEXT through replaceFile
//   export    the spreadsheet export of a grid with the one cell TEXT to PATH
//   template  the report designer saves TEXT as its template PATH
//   settings  the office switches (service fees on when TEXT is "on") are
//             saved to OMBX256.ini in the folder PATH
//   backup    the database of the program folder TEXT is backed up into the
//             folder PATH
// Prints what the operator would be told; exits 0 when the file was written,
// 1 when it was not.
#include "backup.h"
#include "designer.h"
#include "durablefile.h"
#include "officeswitches.h"
#include "prompter.h"
#include "xlsexport.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdio>

using namespace ombx;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: ombx-fulldisk replace|export|template|settings|backup PATH TEXT\n");
        return 2;
    }
    const QString& mode = args[0];
    const QString& path = args[1];
    const QString& text = args[2];
    QString said;
    if (mode == "replace") {
        said = replaceFile(path, text.toUtf8());
    } else if (mode == "export") {
        try {
            ExportGridToXls({{text}}, path);
        } catch (const ExportError& e) {
            said = e.text();
        }
    } else if (mode == "template") {
        RecordingPrompter prompter;
        ReportDesigner designer(path, DataSet(), {}, prompter);
        designer.editor()->setPlainText(text);
        if (!designer.save())
            said = prompter.texts().join('\n');
    } else if (mode == "settings") {
        OfficeSwitches s;
        s.serviceFees = text == "on";
        if (!s.save(path, &said) && said.isEmpty())
            said = "not saved";
    } else if (mode == "backup") {
        const backup::Result r = backup::backUp(text, path, QDate(2024, 3, 1));
        if (!r.ok)
            said = r.message;
    } else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    std::printf("%s\n", said.toUtf8().constData());
    return said.isEmpty() ? 0 : 1;
}
