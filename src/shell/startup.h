#pragma once
#include <QString>

namespace ombx {

// The program from start to end, once the QApplication exists: refuse to run
// beside a running copy of the same counter (and bring that one to the
// front; see SingleInstance), open the
// database, log in, run the main window until it closes, complete the login
// record and, after "重新登陆", start the program anew.
struct StartOptions {
    QString programDir;                                  // the office's folder (officefolder.h)
    QString instanceName = QStringLiteral("My OMBX256"); // the main window's class name; one copy
                                                         // per user and counter
};

// Returns the program's exit code.
int runProgram(const StartOptions& options);

} // namespace ombx
