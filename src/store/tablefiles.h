#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace ombx {

// A table file that cannot be used, and why: ("Usr.db", "file is not a database").
using FileProblem = QPair<QString, QString>;
using FileProblems = QList<FileProblem>;

// "Usr.db（file is not a database）、UsrBuy.db（缺少文件）", for a message.
QString describeProblems(const FileProblems& problems);

// A consistent copy of table files. While the object lives it holds SQLite's
// read lock on every source file at once, so no transaction, not even one
// over several files, commits between the copy of one file and the next; a
// writer that is in the middle of a transaction is not copied. A journal left
// by an interrupted write is rolled back when a source is opened, as the
// database would do, and never copied. Only the named files are copied. In
// the rollback-journal mode the read lock keeps every writer out of the file,
// so its pages are copied byte for byte; a file in write-ahead-log mode is
// copied through SQLite's online backup, which also takes the log's pages.
class TableFileCopy {
public:
    TableFileCopy(const QString& fromDir, const QStringList& fileNames);
    ~TableFileCopy();
    TableFileCopy(const TableFileCopy&) = delete;
    TableFileCopy& operator=(const TableFileCopy&) = delete;

    // The sources that could not be opened and read as databases (missing,
    // locked too long, not a database).
    const FileProblems& unreadable() const { return m_unreadable; }

    // The size in bytes of the readable sources as they stand under the read
    // locks: all of them, or the one named.
    qint64 totalBytes() const;
    qint64 bytes(const QString& fileName) const;

    // Told after every step of the copy: the file at hand and the bytes of all
    // sources copied so far of totalBytes(). Returning false stops the copy.
    using Progress = std::function<bool(const QString& file, qint64 done, qint64 total)>;

    // Writes a copy of every readable source into toDir as a new file of its
    // owner's only, about a megabyte at a time so that `progress` hears of it
    // now and then. A copy is on the disk when it is done, and its size and a
    // sample of its pages read back are compared with the source's. Returns
    // false when `progress` stopped it; the copies made so far stay for the
    // caller to remove. Throws DatabaseError naming the file when a copy
    // fails or differs from its source.
    bool writeTo(const QString& toDir, const Progress& progress = {});

private:
    struct Source;
    std::vector<std::unique_ptr<Source>> m_sources;
    FileProblems m_unreadable;
};

// What is wrong with a table file, and whether the file holds its table at
// all (an empty file is a valid but empty SQLite file); empty text when the
// file is sound. It finds what PRAGMA integrity_check finds, at a fraction of
// its cost: PRAGMA quick_check checks the structure of every page, and beside
// it, on a second thread, every index is compared with its table through
// sums of hashes of their entries, where integrity_check looks every row up
// in every index (a table without rowids, or a partial index or one on an
// expression, is left to integrity_check). The file is opened read-only.
// `progress` hears now and then, on the calling thread, about how much of
// the check is done (0 to below 1, an estimate); returning false stops the
// check early (the answer is then SQLite's "interrupted").
using CheckProgress = std::function<bool(double fraction)>;
QString checkTableFile(const QString& path, const QString& table, const CheckProgress& progress = {});

} // namespace ombx
