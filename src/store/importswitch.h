#pragma once
#include <QString>
#include <QStringList>

namespace ombx {

// An import writes the whole office into copies of the table files in a
// staging folder inside the database folder, verifies them there and then
// renames them into place, adm.db (by which a folder is known as a database)
// out first and in last. The folder "replaced" inside the staging folder is
// made when the renaming begins: from then on every staged file is complete.

// The staging folder of an import into dbDir.
QString importStagingDir(const QString& dbDir);
// The folder inside the staging folder that receives the files replaced.
QString importReplacedDir(const QString& dbDir);
// The table files in the order they are renamed into place, adm.db last.
QStringList importFileOrder();

// Completes an import that was stopped (killed, the power gone) while its
// files were being renamed into place: the staged files still waiting go in,
// adm.db last, and the staging folder goes. Does nothing when no import was
// renaming; an import stopped before that left the database as installed,
// and its staging folder is left for the import tool to report. Run at start,
// before the database is opened.
void finishInterruptedImport(const QString& dbDir);

} // namespace ombx
