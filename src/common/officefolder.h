#pragma once
#include <QString>

namespace ombx {

// Where an office keeps its data: the database (DB), the card reader folder
// (Reader), receipt PDFs (PDF), report templates (Report) and OMBX256.ini.
//
// A program run from the folder it was built in keeps them beside itself. An
// installed program (one that finds its shared files in ../share/ombx256
// next to its own folder) cannot write there: it keeps them in the user's
// data folder, ~/.local/share/ombx256 (XDG_DATA_HOME/ombx256). The choice
// is made here and nowhere else; the program and its tools follow it.
struct OfficeFolder {
    QString path;      // the office's folder
    bool installed = false;
    QString shareDir;  // the installed program's shared files; empty when not installed
};

// The office folder for a program whose executable lies in programDir.
OfficeFolder officeFolder(const QString& programDir);

// The installed program's shared files, relative to the executable's folder.
inline constexpr const char* kShareFromProgram = "../share/ombx256";

} // namespace ombx
