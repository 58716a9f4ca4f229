#pragma once
#include <QByteArray>
#include <QString>

#include <functional>

class QSettings;

namespace ombx {

// Files the program replaces (card images, settings, templates, exports) are
// never left empty or half written, by a full disk or a kill: the new content
// is written beside the file, checked, forced to the disk and only then takes
// the file's name; the folder is forced to the disk after.

// What mode the new file gets: Private 0600 always; KeepMode the mode of the
// file it replaces (0600 for a new file), for files the operator chose.
enum class FileMode { Private, KeepMode };

// Replaces the file at `path` (or the file a link there points to) with
// `bytes`. Returns an empty text when the new content is on the disk under
// that name, else the reason (the system's error text); then the old file is
// whole and no temporary file is left behind. Only when the folder itself
// cannot be forced to the disk after the rename does a failure come with the
// new content in place.
QString replaceFile(const QString& path, const QByteArray& bytes, FileMode mode = FileMode::Private);

// Changes an INI settings file through `change`, keeping the keys it does not
// touch, and replaces it as replaceFile does (mode 0600). The new file is made
// by QSettings aside, read back and compared with what was set before it
// takes the file's place. Returns an empty text or the reason.
QString updateSettings(const QString& path, const std::function<void(QSettings&)>& change);

} // namespace ombx
