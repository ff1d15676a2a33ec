#include "Stratavue/Desktop/FileDialogs.h"

#include "Stratavue/Desktop/DesktopStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QTreeView>

namespace stratavue::FileDialogs {

namespace {

// The file-system model's columns in a dialog's detail view: name, size, type, date.
constexpr int typeColumn = 2;

// The desktop's icons with the application's type names: Qt's own translations lack "Folder".
class TypeNamingIconProvider final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override { return typeName(info); }
};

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
