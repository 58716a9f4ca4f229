#pragma once
#include <QString>

namespace ombx {

// The office's files hold passwords, customers and sales: table files,
// journals, backups, the card reader's folder and card images are readable
// and writable by their owner only.

// Makes every file and folder the process creates from now on its owner's
// only (umask 077). Called first thing by the program and the tools.
void usePrivateFileModes();

// Creates the folder (and any missing parents) when it does not exist and
// gives a folder it made the mode 0700. True when the folder exists after.
bool makePrivateFolder(const QString& path);

// Creates a new, empty file with the mode 0600, whatever the umask. False
// when a file of that name exists or cannot be made.
bool createPrivateFile(const QString& path);

// Sets the mode 0600 on a file, 0700 on a folder.
bool makePrivate(const QString& path);

} // namespace ombx
