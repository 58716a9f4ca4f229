/*
 * Turns Qt's texts Chinese. installChineseTranslations sets the Chinese default locale, loads a Qt
 * translation catalogue and installs an application-wide event filter that passes each file dialog
 * being shown to chineseFileDialog. That function puts ChineseFileModel between the dialog's file
 * system model and its views, rewriting the size, type and date columns and the header captions,
 * and it widens the date column.
 */
#include "translations.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QTranslator>
#include <QTreeView>

namespace ombx {
namespace {

// The columns of Qt's file system model: name, size, type, date modified.
enum Column { Name, Size, Type, Modified };

class ChineseFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // The name column and any role other than display pass through unchanged, as does every
        // cell when the source is not a file system model.
        if (!files || role != Qt::DisplayRole || index.column() == Name)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case Size:
            if (info.isDir())
                return QString();
            // Below 1024 bytes the count is written out, so 500 gives "500 字节". Larger sizes use
            // 1024-based units with one decimal in the default locale, so 1536 bytes reads about
            // 1.5 KB.
            return info.size() < 1024 ? QStringLiteral("%1 字节").arg(info.size())
                                      : QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        case Type: {
            if (info.isDir())
                return QStringLiteral("文件夹");
            const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
            // Mime comments come in the default locale's language where the
            // system's mime database has one.
            const QString comment = mime.isDefault() ? QString() : mime.comment();
            // A comment containing " file" is set aside for the suffix form, as is an empty one,
            // so an unknown "scan.xyz" shows "XYZ 文件".
            if (!comment.isEmpty() && !comment.contains(QLatin1String(" file"), Qt::CaseInsensitive))
                return comment;
            return info.suffix().isEmpty() ? QStringLiteral("文件") : info.suffix().toUpper() + QStringLiteral(" 文件");
        }
        case Modified:
            return files->lastModified(source).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case Name: return QStringLiteral("名称");
            case Size: return QStringLiteral("大小");
            case Type: return QStringLiteral("类型");
            case Modified: return QStringLiteral("修改日期");
            default: break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// Makes every file dialog of the program Chinese as it is shown, those of
// Qt's static functions included.
class FileDialogsInChinese : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every object's events pass through this application-wide filter. It reacts only to a
        // file dialog being shown and never swallows the event.
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                chineseFileDialog(*dialog);
        return false;
    }
};

} // namespace

void chineseFileDialog(QFileDialog& dialog)
{
    // Native dialogs take no proxy model, and a dialog that already has a ChineseFileModel is left
    // alone, so a later Show does not stack another proxy.
    if (!dialog.testOption(QFileDialog::DontUseNativeDialog) || dynamic_cast<ChineseFileModel*>(dialog.proxyModel()))
        return;
    dialog.setProxyModel(new ChineseFileModel(&dialog));
    // A date shows whole.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        view->header()->resizeSection(Modified, view->fontMetrics().horizontalAdvance(QStringLiteral("2024-05-31 23:59")) + 24);
}

bool installChineseTranslations(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString filterName = QStringLiteral("fileDialogsInChinese");
    // The filter is found by its object name among the application's direct children, so calling
    // this twice installs only one.
    if (!app.findChild<QObject*>(filterName, Qt::FindDirectChildrenOnly)) {
        auto* filter = new FileDialogsInChinese(&app);
        filter->setObjectName(filterName);
        app.installEventFilter(filter);
    }
    // Debian ships the Simplified Chinese texts of Qt's own dialogs (file
    // dialog, message box buttons) as the whole "qt" catalogue, without a
    // "qtbase" one: take whichever is there.
    for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qt")}) {
        auto* qt = new QTranslator(&app);
        // The first catalogue that loads is installed and its result returned. One that fails is
        // deleted before the next is tried, and false means neither loaded.
        if (qt->load(chinese, catalogue, QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return QCoreApplication::installTranslator(qt);
        delete qt;
    }
    return false;
}

} // namespace ombx
