#include "Stratavue/Desktop/FileDialogs.h"

#include "Stratavue/Desktop/DesktopStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTreeView>

#include <initializer_list>

namespace stratavue::FileDialogs {

namespace {

// The file-system model's columns in a dialog's detail view: name, size, type, date.
constexpr int sizeColumn = 1;
constexpr int typeColumn = 2;

// The desktop's icons with the application's type names: Qt's own translations lack "Folder".
class TypeNamingIconProvider final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override { return typeName(info); }
};

// The size column as the interface's locale writes sizes ("1,1 Mo"), not as the system's
// ("1.10 MiB"), like every other size the application shows.
class LocaleSizeProxy final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || index.column() != sizeColumn || files == nullptr)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (files->isDir(source))
            return QString();
        return QLocale().formattedDataSize(files->size(source), 1, QLocale::DataSizeSIFormat);
    }
};

// The kinds of file the application opens or writes, named from the text table: the desktop's
// own names for them are often English only ("Gcode file").
QString knownTypeName(const QString& suffix)
{
    struct Kind {
        std::initializer_list<const char*> suffixes;
        const char16_t* key;
    };
    static const Kind kinds[] = {
        {{"gcode", "gco", "g"}, u"fileTypeGcode"},
        {{"stl"}, u"fileTypeSTL"},
        {{"3mf"}, u"fileType3MF"},
        {{"png"}, u"fileTypePNG"},
        {{"gif"}, u"fileTypeGIF"},
        {{"mp4"}, u"fileTypeMP4"},
        {{"pdf"}, u"fileTypePDF"},
    };
    const QString lower = suffix.toLower();
    for (const Kind& kind : kinds) {
        for (const char* candidate : kind.suffixes) {
            if (lower == QLatin1String(candidate))
                return AppStrings::text(QStringView(kind.key));
        }
    }
    return {};
}

QFileIconProvider& sharedIconProvider()
{
    // Keeps no state of its own; it outlives every dialog it is lent to.
    static TypeNamingIconProvider provider;
    return provider;
}

} // namespace

QString typeName(const QFileInfo& info)
{
    if (info.isDir())
        return AppStrings::fileTypeFolder();
    if (const QString known = knownTypeName(info.suffix()); !known.isEmpty())
        return known;
    // By name only: reading a FIFO or a device to sniff its type could block the dialog.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return AppStrings::fileTypeOther();
    return type.comment().isEmpty() ? type.name() : type.comment();
}

void prepare(QFileDialog& dialog)
{
    // A desktop's own dialog, where there is one, names its types itself.
    dialog.setIconProvider(&sharedIconProvider());
    dialog.setProxyModel(new LocaleSizeProxy(&dialog));
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        if (header->count() > typeColumn)
            header->setSectionResizeMode(typeColumn, QHeaderView::ResizeToContents);
    }
}

void prepareSave(QFileDialog& dialog, const QString& folder, const QString& fileName)
{
    prepare(dialog);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    dialog.selectFile(fileName);
}

QStringList chooseExistingFiles(QWidget* parent, const QString& nameFilter, bool severalFiles)
{
    QFileDialog dialog(parent);
    prepare(dialog);
    dialog.setFileMode(severalFiles ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(nameFilter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace stratavue::FileDialogs
