#pragma once

#include "GcodeCore/PrintDuration.h"

#include "Stratavue/Documents/DocumentCommandTable.h"
#include "Stratavue/Model/JournalEntry.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace stratavue {

class AnalysisViewModel;
class DocumentViewState;
class DocumentWindow;
class LayerEditRequest;
class LiveFollowing;
class PlayerController;
class PrintJournal;
struct ComparisonRequest;
struct PrintJob;
class StudioSettings;

// The document commands of one window's menu bar: three items of the File menu, the View,
// Analysis and Playback menus. They act on the window's own document; in a window that
// shows no document they are all disabled. GUI thread only.
class DocumentCommands : public QObject {
    Q_OBJECT
public:
    struct Services {
        StudioSettings* settings = nullptr;
        PrintJournal* journal = nullptr;
        std::function<void()> openJournal;
        std::function<void(const ComparisonRequest&)> openComparison;
        // The file to compare with, or an empty text when the panel was cancelled.
        std::function<QString(QWidget* parent)> chooseFile;
        // Writes the risk report; empty while no report writer is built in.
        std::function<void(PlayerController&, AnalysisViewModel&)> exportReport;
    };

    // Adds the items to `window`'s menu bar: File items after the existing File menu's
    // first group, then View, Analysis and Playback before the Window menu. `document` is
    // the window itself when it shows a document, else null.
    DocumentCommands(QMainWindow& window, DocumentWindow* document, Services services);
    ~DocumentCommands() override;

    QAction* action(DocumentCommand command) const;
    QMenu* viewMenu() const { return view_; }
    QMenu* analysisMenu() const { return analysis_; }
    QMenu* playbackMenu() const { return playback_; }
    QMenu* colorModeMenu() const { return colorModes_; }
    QMenu* speedMenu() const { return speeds_; }
    QMenu* followMenu() const { return follow_; }

    // What the enabled states are computed from, read now.
    DocumentCommandState state() const;
    // Titles, checks and enabled states from the document as it is now.
    void refresh();

    // The journal entry of a successful print of `job` on the named printer, lasting the duration
    // shown for it (the slicer's, else the re-timed one); while that is still computed, the job's own.
    static JournalEntry successEntry(const PrintJob& job, const PrintDuration& duration, const QString& printerName,
                                     QDateTime date = QDateTime::currentDateTimeUtc());

private:
    QAction* addCommand(QMenu* menu, DocumentCommand command, const QString& title, const QList<QKeySequence>& keys,
                        std::function<void()> run);
    void buildFileItems(QMainWindow& window);
    void buildViewMenu();
    void buildAnalysisMenu();
    void buildPlaybackMenu();
    void fillColorModes();
    void fillFollowMenu();
    void watchDocument();
    void watchController();
    void adoptSpeedMenu();

    PlayerController* controller() const;
    DocumentViewState* viewState() const;
    LiveFollowing* liveFollowing() const;
    AnalysisViewModel* analysis() const;

    void compareWithFile();
    void logSuccessfulPrint();

    QPointer<DocumentWindow> document_;
    Services services_;
    QWidget* window_ = nullptr;
    std::map<DocumentCommand, QAction*> actions_;
    QMenu* view_ = nullptr;
    QMenu* analysis_ = nullptr;
    QMenu* playback_ = nullptr;
    QMenu* colorModes_ = nullptr;
    QMenu* viewpoints_ = nullptr;
    QMenu* speeds_ = nullptr;
    QMenu* follow_ = nullptr;
    QActionGroup* viewpointGroup_ = nullptr;
    QActionGroup* speedGroup_ = nullptr;
    QPointer<QObject> adoptedSpeeds_; // the transport bar's speed menu, once shared
    QPointer<PlayerController> watchedController_;
    QPointer<AnalysisViewModel> watchedAnalysis_;
    // The window publishes its layer-edit request only once both the player and the G-code text
    // are there, in whichever order they come.
    QPointer<LayerEditRequest> watchedRequest_;
    QList<QMetaObject::Connection> controllerConnections_;
};

} // namespace stratavue
