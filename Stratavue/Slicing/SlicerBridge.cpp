/*
 * Finds installed slicers, starts one on a model and follows the export folder until a print file
 * is complete. Detection runs once in the constructor, after the unset parts of the environment
 * have been given their defaults. Opening a model settles the folder first, then launches the
 * program, replaces the watcher and moves the phase to waiting; the watcher's callback moves it to
 * found and retires the watcher. The phase, the failure flag and the watcher each have a change
 * signal, through which a view can follow the hand-off.
 */
#include "Stratavue/Slicing/SlicerBridge.h"

#include "Stratavue/Desktop/DesktopEntry.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Slicing/SlicingStrings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

namespace stratavue {

namespace {

// Order matters twice: detect() returns slicers in row order, and within a row an earlier id or
// program name wins over a later one.
constexpr SlicerBridge::KnownSlicer slicers[] = {
    {"OrcaSlicer", {"io.github.softfever.OrcaSlicer.desktop", "OrcaSlicer.desktop"}, {"orca-slicer", "OrcaSlicer"}},
    {"Bambu Studio", {"com.bambulab.BambuStudio.desktop", "BambuStudio.desktop"}, {"bambu-studio", "BambuStudio"}},
    {"PrusaSlicer", {"PrusaSlicer.desktop", "com.prusa3d.PrusaSlicer.desktop"}, {"prusa-slicer", "PrusaSlicer"}},
    {"SuperSlicer", {"com.superslicer.SuperSlicer.desktop", "SuperSlicer.desktop"}, {"superslicer", "SuperSlicer"}},
    {"UltiMaker Cura", {"com.ultimaker.cura.desktop"}, {"cura", "UltiMaker-Cura"}},
};

// The program found in one of the folders; none when there is no folder to look in
// (QStandardPaths::findExecutable searches the whole PATH when it is given no folder).
QString findInFolders(const QString& program, const QStringList& folders)
{
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(program, folders);
}

// An entry that can start: shown, its Exec splits, and its TryExec (when given) is there.
std::optional<QStringList> launchableCommand(const QString& path, const QStringList& searchPath)
{
    const auto entry = DesktopEntry::read(path);
    if (!entry || entry->hidden)
        return std::nullopt;
    // An absolute TryExec is checked where it points, while a bare name such as "prusa-slicer" is
    // looked up in the search path. Either one missing rules the entry out, since it may outlive
    // the program it starts.
    if (!entry->tryExec.isEmpty()) {
        const QString found = QDir::isAbsolutePath(entry->tryExec)
                                  ? (QFileInfo(entry->tryExec).isExecutable() ? entry->tryExec : QString())
                                  : findInFolders(entry->tryExec, searchPath);
        if (found.isEmpty())
            return std::nullopt;
    }
    return DesktopEntry::splitExec(entry->exec);
}

} // namespace

QStringList SlicerBridge::defaultApplicationFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Flatpak exports its entries here; a session started before Flatpak was installed may
    // not have these folders in XDG_DATA_DIRS yet.
    for (const QString& exported :
         {QDir::homePath() + QStringLiteral("/.local/share/flatpak/exports/share/applications"),
          QStringLiteral("/var/lib/flatpak/exports/share/applications")}) {
        // Appended only when absent, and at the end, so an entry with the same id in a standard
        // location is found first.
        if (!folders.contains(exported))
            folders.append(exported);
    }
    return folders;
}

QStringList SlicerBridge::defaultSearchPath()
{
    // Empty parts, which a shell would read as the current folder, are dropped: "/usr/bin::/bin"
    // gives two folders.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
}

SlicerBridge::Launcher SlicerBridge::detachedLauncher()
{
    return [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

QList<SlicerBridge::ExternalSlicer> SlicerBridge::detect(const QStringList& applicationFolders,
                                                         const QStringList& searchPath)
{
    QList<ExternalSlicer> found;
    for (const KnownSlicer& known : slicers) {
        const QString name = QString::fromLatin1(known.name);
        std::optional<ExternalSlicer> slicer;
        // Ids form the outer loop, so a row's first id in the last folder still beats its second
        // id in the first folder. The inner break leaves only the folder loop; the check after it
        // ends the search through the ids.
        for (const char* id : known.desktopIds) {
            for (const QString& folder : applicationFolders) {
                const QString path = QDir(folder).filePath(QLatin1String(id));
                if (const auto command = launchableCommand(path, searchPath)) {
                    slicer = ExternalSlicer{QLatin1String(id), name, QUrl::fromLocalFile(path), *command};
                    break;
                }
            }
            if (slicer)
                break;
        }
        // The fallback for a slicer without a usable desktop entry: once an entry has been found,
        // the first pass leaves the loop.
        for (const char* program : known.programs) {
            if (slicer)
                break;
            const QString executable = findInFolders(QLatin1String(program), searchPath);
            // The added "%F" gives a bare program the same form as a desktop entry's command, so
            // open() can place the model in both by the same call.
            if (!executable.isEmpty())
                slicer = ExternalSlicer{
                    QLatin1String(program), name, QUrl::fromLocalFile(executable), {executable, QStringLiteral("%F")}};
        }
        if (slicer)
            found.append(*slicer);
    }
    return found;
}

SlicerBridge::SlicerBridge(QSettings& store, Environment environment, QObject* parent)
    : QObject(parent), store_(store), environment_(std::move(environment))
{
    // Only an unset list gets the default. A list that is set but empty is kept, and nothing is
    // then found through it.
    if (!environment_.applicationFolders)
        environment_.applicationFolders = defaultApplicationFolders();
    if (!environment_.searchPath)
        environment_.searchPath = defaultSearchPath();
    if (!environment_.launch)
        environment_.launch = detachedLauncher();
    if (!environment_.watch) {
        // The interval is copied into the function, so the factory needs neither the bridge nor
        // its environment when called.
        environment_.watch = [interval = environment_.probeInterval](const QString& folder,
                                                                     ExportFolderWatcher::OnFile onFile) {
            return ExportFolderWatcher::create(folder, std::move(onFile), interval);
        };
    }
    installed_ = detect(*environment_.applicationFolders, *environment_.searchPath);
}

SlicerBridge::~SlicerBridge() = default;

void SlicerBridge::setPhase(Phase phase)
{
    // Setting an equal phase emits nothing: going idle twice gives one signal at most, and a
    // listener may set the phase it has just been told of without starting a loop.
    if (phase_ == phase)
        return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void SlicerBridge::setWatchFailed(bool failed)
{
    if (watchFailed_ == failed)
        return;
    watchFailed_ = failed;
    emit watchFailedChanged();
}

QString SlicerBridge::storedExportFolder() const
{
    // A remembered folder that has since gone counts as none, which makes open() ask again. The
    // stored value stays until another folder is chosen.
    const QString folder = store_.value(QLatin1String(exportFolderKey)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString SlicerBridge::askForExportFolder()
{
    QString folder;
    if (environment_.askForFolder) {
        folder = environment_.askForFolder();
    } else {
        QFileDialog dialog(environment_.dialogParent, AppStrings::sliceChooseFolderMessage());
        FileDialogs::prepare(dialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, AppStrings::sliceChooseFolderPrompt());
        if (dialog.exec() == QDialog::Accepted)
            folder = dialog.selectedFiles().value(0);
    }
    // Checks the answer of the dialog and of a supplied chooser alike; a path that is not a folder
    // is treated as a cancel and is not stored.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    // Made absolute so the stored value means the same folder whatever the working directory is in
    // a later run.
    folder = QFileInfo(folder).absoluteFilePath();
    store_.setValue(QLatin1String(exportFolderKey), folder);
    // Written out at once instead of at some later event loop pass.
    store_.sync();
    return folder;
}

void SlicerBridge::open(const QString& model, const ExternalSlicer& slicer)
{
    // Only a real file is handed over, by its absolute path as one argument.
    const QFileInfo modelInfo(model);
    if (!QDir::isAbsolutePath(model) || !modelInfo.isFile())
        return;
    QString folder = storedExportFolder();
    if (folder.isEmpty())
        folder = askForExportFolder();
    // Leaving here keeps an earlier hand-off untouched: its watcher, folder and phase are replaced
    // only further down.
    if (folder.isEmpty())
        return;

    if (const auto arguments = DesktopEntry::argumentsOpening(slicer.command, modelInfo.absoluteFilePath())) {
        QStringList rest = *arguments;
        // The first element is the program and the rest its arguments, handed over as a list, so a
        // space in the model's path needs no quoting.
        const QString program = rest.takeFirst();
        environment_.launch(program, rest);
    }

    // The previous watcher goes first, so a late export of an earlier hand-off cannot be reported
    // into this one.
    dropWatcher();
    // Set before the signals below, as a listener may read the folder to name it in a failure
    // message.
    exportFolder_ = folder;
    watcher_ = environment_.watch(folder, [this](const QString& file) { exportFound(file); });
    emit watcherChanged();
    // A null watcher means the folder could not be watched: the flag goes up and the phase becomes
    // idle. With a watcher, the flag is cleared and the phase becomes waiting.
    setWatchFailed(watcher_ == nullptr);
    setPhase(watcher_ ? Phase::waiting(slicer.name) : Phase::idle());
}

void SlicerBridge::cancel()
{
    dropWatcher();
    // Also clears the failure of an earlier hand-off, so a view goes back to its plain idle state.
    setWatchFailed(false);
    setPhase(Phase::idle());
}

void SlicerBridge::exportFound(const QString& file)
{
    setPhase(Phase::found(file));
    // One hand-off yields one file. The watcher is inside its own probe: it goes once that returns.
    dropWatcher();
}

void SlicerBridge::dropWatcher()
{
    // Nothing to drop means no signal either. A first open() therefore emits watcherChanged once,
    // and one that replaces a watcher emits it twice.
    if (!watcher_)
        return;
    // Stopped now because deletion waits for the event loop; until then another probe could still
    // report a file.
    watcher_->stop();
    // Deleted later, as this may run inside one of its probes; owned meanwhile, so it never leaks.
    ExportFolderWatcher* old = watcher_.release();
    old->setParent(this);
    old->deleteLater();
    emit watcherChanged();
}

} // namespace stratavue
