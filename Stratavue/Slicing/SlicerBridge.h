#pragma once

#include "Stratavue/Slicing/ExportFolderWatcher.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QWidget;

namespace stratavue {

// What a slicer bridge reaches outside itself; tests replace every part.
struct SlicerBridgeEnvironment {
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    using FolderChooser = std::function<QString()>; // empty when the user cancelled
    using WatcherFactory =
        std::function<std::unique_ptr<ExportFolderWatcher>(const QString& folder, ExportFolderWatcher::OnFile onFile)>;

    std::optional<QStringList> applicationFolders; // none: SlicerBridge::defaultApplicationFolders()
    std::optional<QStringList> searchPath;         // none: the PATH
    Launcher launch;                               // none: SlicerBridge::detachedLauncher()
    FolderChooser askForFolder;                    // none: the folder dialog, over `dialogParent`
    QWidget* dialogParent = nullptr;
    std::chrono::milliseconds probeInterval = ExportFolderWatcher::defaultProbeInterval;
    WatcherFactory watch; // none: ExportFolderWatcher::create
};

// Hands a model to an installed slicer and picks up the G-code it exports: finds which known
// slicers are installed (their desktop entries, then their programs on the PATH), starts the
// one chosen on the model, and watches the export folder, chosen once and remembered, until
// one new print file is complete. One per document window, for its life. GUI thread only.
class SlicerBridge : public QObject {
    Q_OBJECT
public:
    // An installed slicer. `bundleIdentifier` is its desktop entry id ("PrusaSlicer.desktop")
    // or its program name when found on the PATH; `url` is where that entry or program lies;
    // `command` is how to start it, before the file is placed by the entry's field codes.
    struct ExternalSlicer {
        QString bundleIdentifier;
        QString name;
        QUrl url;
        QStringList command;

        bool operator==(const ExternalSlicer&) const = default;
    };

    // A slicer the bridge knows: its display name, the desktop entry ids its packages install
    // (distribution packages and Flatpak builds) and its program names, each tried in order.
    struct KnownSlicer {
        const char* name;
        std::initializer_list<const char*> desktopIds;
        std::initializer_list<const char*> programs;
    };

    struct Phase {
        enum class Kind { idle, waiting, found };
        Kind kind = Kind::idle;
        QString slicerName; // waiting
        QString file;       // found: the exported file's absolute path

        static Phase idle() { return {}; }
        static Phase waiting(QString slicerName) { return {Kind::waiting, std::move(slicerName), {}}; }
        static Phase found(QString file) { return {Kind::found, {}, std::move(file)}; }
        bool operator==(const Phase&) const = default;
    };

    using Launcher = SlicerBridgeEnvironment::Launcher;
    using Environment = SlicerBridgeEnvironment;

    static constexpr auto exportFolderKey = "sliceExportFolderBookmark";

    // Detects the installed slicers once. `store` keeps the export folder.
    explicit SlicerBridge(QSettings& store, Environment environment = {}, QObject* parent = nullptr);
    ~SlicerBridge() override;

    // The known slicers found, in the table's order.
    static QList<ExternalSlicer> detect(const QStringList& applicationFolders, const QStringList& searchPath);
    // The XDG data folders' "applications", Flatpak's exported ones included.
    static QStringList defaultApplicationFolders();
    static QStringList defaultSearchPath();
    // Starts a program with its arguments, detached, never through a shell.
    static Launcher detachedLauncher();

    const QList<ExternalSlicer>& installed() const { return installed_; }
    const Phase& phase() const { return phase_; }
    // Written by the banner too: back to idle when the found file is dismissed or opened.
    void setPhase(Phase phase);
    ExportFolderWatcher* watcher() const { return watcher_.get(); }
    // Whether the last hand-off could not watch its folder (gone, or the system's watch limit).
    bool watchFailed() const { return watchFailed_; }
    QString exportFolder() const { return exportFolder_; }

    // Starts `slicer` on the model (an absolute path to a regular file) and watches the export
    // folder, asking for it when none is remembered; a cancelled choice does nothing.
    void open(const QString& model, const ExternalSlicer& slicer);
    // Stops waiting.
    void cancel();

signals:
    void installedChanged();
    void phaseChanged();
    void watcherChanged();
    void watchFailedChanged();

private:
    QString storedExportFolder() const;
    QString askForExportFolder();
    void exportFound(const QString& file);
    void dropWatcher();
    void setWatchFailed(bool failed);

    QSettings& store_;
    Environment environment_;
    QList<ExternalSlicer> installed_;
    Phase phase_;
    std::unique_ptr<ExportFolderWatcher> watcher_;
    QString exportFolder_;
    bool watchFailed_ = false;
};

} // namespace stratavue
