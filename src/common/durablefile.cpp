#include "durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombx {
namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Forces the folder's entries (a rename in it) to the disk. A file system that
// cannot sync a folder says EINVAL: nothing to do there.
int syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

QByteArray readFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        *error = f.errorString();
    return bytes;
}

// A value as text, lists included, so a value read back from the file (text
// or a list of texts) compares equal to the one set, whatever its type.
QString valueText(const QVariant& v)
{
    const int type = v.typeId();
    return type == QMetaType::QStringList || type == QMetaType::QVariantList ? v.toStringList().join(QChar(0x1f))
                                                                             : v.toString();
}

} // namespace

QString replaceFile(const QString& path, const QByteArray& bytes, FileMode mode)
{
    const QFileInfo link(path);
    const QFileInfo target(link.isSymLink() ? link.symLinkTarget() : link.absoluteFilePath());
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(target.absolutePath());

    mode_t newMode = S_IRUSR | S_IWUSR;
    struct stat old {};
    if (mode == FileMode::KeepMode && ::stat(targetName.constData(), &old) == 0)
        newMode = old.st_mode & 07777;

    // Hidden, in the same folder (a rename does not cross file systems), made
    // 0600 from the start.
    QByteArray temp = folder + "/." + QFile::encodeName(target.fileName()) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText(errno);
    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return errnoText(error);
    };

    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(ENOSPC);
        done += n;
    }
    if (newMode != (S_IRUSR | S_IWUSR) && ::fchmod(fd, newMode) != 0)
        return fail(errno);
    if (::fdatasync(fd) != 0)
        return fail(errno);
    // What the disk holds must be all of it: a file system that took the
    // writes and lost them shows it here.
    struct stat written {};
    if (::fstat(fd, &written) != 0)
        return fail(errno);
    if (written.st_size != bytes.size()) {
        const QString why = QStringLiteral("the disk holds %1 of %2 bytes").arg(qint64(written.st_size)).arg(bytes.size());
        fail(EIO);
        return why;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(temp.constData(), targetName.constData()) != 0)
        return fail(errno);
    if (const int error = syncFolder(folder))
        return errnoText(error);
    return {};
}

QString updateSettings(const QString& path, const std::function<void(QSettings&)>& change)
{
    const QFileInfo info(path);
    // Worked on in a private folder beside the file: QSettings writes its
    // own way, and a draft that failed is never the file itself.
    QTemporaryDir work(QDir(info.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!work.isValid())
        return work.errorString();
    const QString draft = work.filePath(QStringLiteral("draft.ini"));
    const QString check = work.filePath(QStringLiteral("check.ini"));
    QString error;
    if (info.exists()) {
        const QByteArray old = readFile(path, &error);
        if (error.isEmpty())
            error = replaceFile(draft, old);
        if (!error.isEmpty())
            return error;
    }
    QByteArray bytes;
    {
        QSettings set(draft, QSettings::IniFormat);
        change(set);
        while (!set.group().isEmpty()) // keys are compared from the top
            set.endGroup();
        set.sync();
        if (set.status() != QSettings::NoError)
            return QStringLiteral("the settings cannot be written");
        // Read back under another name: QSettings answers for a file it wrote
        // itself from memory, not from the disk.
        bytes = readFile(draft, &error);
        if (error.isEmpty())
            error = replaceFile(check, bytes);
        if (!error.isEmpty())
            return error;
        QSettings back(check, QSettings::IniFormat);
        QStringList keys = set.allKeys(), found = back.allKeys();
        keys.sort();
        found.sort();
        bool same = back.status() == QSettings::NoError && keys == found;
        for (const QString& key : keys)
            same = same && valueText(set.value(key)) == valueText(back.value(key));
        if (!same)
            return QStringLiteral("the settings did not reach the disk whole");
    }
    return replaceFile(path, bytes);
}

} // namespace ombx
