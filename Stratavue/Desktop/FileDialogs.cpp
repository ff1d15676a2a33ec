#include "Stratavue/Desktop/FileDialogs.h"

#include "Stratavue/Desktop/DesktopStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <initializer_list>

namespace stratavue::FileDialogs {

namespace {

// The file-system model's columns in a dialog's detail view: name, size, type, date.
constexpr int nameColumn = 0;
constexpr int sizeColumn = 1;
constexpr int typeColumn = 2;
constexpr int dateColumn = 3;

// The desktop's icons with the application's type names: Qt's own translations lack "Folder".
class TypeNamingIconProvider final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override { return typeName(info); }
};

// Sizes and dates as the interface's locale writes them ("1,1 Mo", "18/12/2026 12:10"), like every
// other size and date the application shows: the file-system model writes them in the system's
// locale, which may be another language or none ("1.10 MiB", "18 Dec 2026 12:10:00").
class LocaleColumnsProxy final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        const bool localised = index.column() == sizeColumn || index.column() == dateColumn;
        if (role != Qt::DisplayRole || !localised || files == nullptr)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == dateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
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

// Room for the names of a folder's files beside whole sizes, types and dates.
constexpr QSize roomyDialogSize{880, 540};

void fitColumnsToTexts(QFileDialog& dialog)
{
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details == nullptr || details->header()->count() <= dateColumn)
        return;
    // The dialog gives its columns widths made for English texts ("128.88 GB"): each column but
    // the name's is as wide as its texts and its title, and the name takes the rest.
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    for (const int column : {sizeColumn, typeColumn, dateColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

void fitPlacesToNames(QFileDialog& dialog)
{
    // The places beside the list ("Ordinateur", the home folder) show their names whole.
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    if (places == nullptr || places->model() == nullptr)
        return;
    const int scrollBar = places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places);
    places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth() + scrollBar);
}

// The application window a dialog belongs to: past the sheets it may be opened from.
const QWidget* ownerWindow(const QWidget& dialog)
{
    const QWidget* owner = &dialog;
    while (owner->parentWidget() != nullptr)
        owner = owner->parentWidget()->window();
    return owner;
}

QRect screenArea(const QWidget& dialog)
{
    const QWidget* owner = ownerWindow(dialog);
    const QScreen* screen = owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), roomyDialogSize);
}

// Centred over the application window it belongs to, never above that window's top: a dialog
// opened from a short sheet would otherwise be centred on the sheet and pushed to the screen's top.
void placeOverOwner(QFileDialog& dialog, const QRect& screen)
{
    const QWidget* owner = ownerWindow(dialog);
    if (owner == &dialog || !owner->isVisible())
        return;
    const QRect frame = owner->frameGeometry();
    QPoint topLeft = frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    topLeft.setY(std::max(topLeft.y(), owner->geometry().top()));
    topLeft.setX(std::clamp(topLeft.x(), screen.left(), std::max(screen.left(), screen.right() - dialog.width())));
    topLeft.setY(std::clamp(topLeft.y(), screen.top(), std::max(screen.top(), screen.bottom() - dialog.height())));
    dialog.move(topLeft);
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
    dialog.setProxyModel(new LocaleColumnsProxy(&dialog));
    fitColumnsToTexts(dialog);
    fitPlacesToNames(dialog);
    // Qt's size leaves the names a third of the list once the other columns are whole.
    const QRect screen = screenArea(dialog);
    const QSize wanted = dialog.sizeHint().expandedTo(roomyDialogSize).boundedTo(screen.size() * 9 / 10);
    dialog.resize(wanted);
    placeOverOwner(dialog, screen);
}

void prepareSave(QFileDialog& dialog, const QString& folder, const QString& fileName)
{
    prepare(dialog);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    dialog.selectFile(fileName);
}

QString nameFilter(const QString& suffix)
{
    const QString known = knownTypeName(suffix);
    return AppStrings::fileDialogFilter(known.isEmpty() ? AppStrings::fileTypeOther() : known,
                                        QStringLiteral("*.") + suffix);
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
