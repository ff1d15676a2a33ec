#pragma once

#include "Stratavue/Analysis/ReportSavedBanner.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSettings;
class QSplitter;
class QTimer;

namespace stratavue {

class BackgroundWork;
class DocumentPhaseOverlay;
class InspectorView;
class LiveBanner;
class MeshModeBanner;
class OpenGLDriverWarmUp;
class SlicerBridge;
class DocumentSession;
class GcodePane;
class GcodePaneFailure;
class PlayerChrome;
class PlayerController;
class ScenePreview;
class StudioSettings;

// What a document window shows inside its frame: the G-code pane beside the scene in a
// splitter, the loading or failure screen over the scene, and the player's chrome below.
// Each piece comes and goes on its own change signal; the playback position only reaches
// the pane's current line and the scene. GUI thread only.
class DocumentWorkspace : public QWidget {
    Q_OBJECT
public:
    // `session` and `settings` must outlive the workspace.
    DocumentWorkspace(DocumentSession& session, StudioSettings& settings, QWidget* parent = nullptr);
    ~DocumentWorkspace() override;

    // The smallest the workspace may be, and more when the panes it shows side by side need more:
    // every pane keeps its own minimum, so that none is ever drawn over another.
    void setSmallestSize(QSize size);
    QSize minimumSizeHint() const override;

    DocumentPhaseOverlay* phaseOverlay() const { return overlay_; }
    ScenePreview* scenePreview() const { return preview_; }
    GcodePane* gcodePane() const { return pane_; }
    // In the pane's place when the document's text could not be read.
    GcodePaneFailure* gcodePaneFailure() const { return paneFailure_; }
    // Over the top of the scene while a change of colours could not be laid out.
    QLabel* layoutFailureNotice() const { return layoutFailure_; }
    PlayerChrome* playerChrome() const { return chrome_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* sceneArea() const { return sceneArea_; }
    InspectorView* inspector() const { return inspector_; }
    MeshModeBanner* meshBanner() const { return meshBanner_; }
    // Shown above the scene while the player follows a printer.
    LiveBanner* liveBanner() const { return liveBanner_; }
    // Says above the scene that the risk report was saved, with a way to show it in its folder;
    // a later report replaces the strip.
    void showReportSaved(const std::filesystem::path& file);
    ReportSavedBanner* reportSavedBanner() const { return reportSaved_; }
    SlicerBridge* slicerBridge() const { return slicer_.get(); }

    // Makes the scene view now when it is waiting for the window's layout. Adding the first OpenGL
    // view recreates the window's surface and puts the window over its sheets: a sheet about to open
    // calls this first.
    void makePendingScenePreview();

    // The inspector tab to open on (the document's stored one) and the one shown now.
    void setInspectorTab(const QString& storedTab) { inspectorTab_ = storedTab; }
    const QString& inspectorTab() const { return inspectorTab_; }

    // For a model: the store that keeps the slicer's export folder, and how a print file found
    // there (or picked by hand) opens in a window of its own. Until both are given, a model's
    // window shows no banner.
    void setSlicing(QSettings* store, const QString& modelPath, std::function<void(const QString& path)> openPrintFile);

    // The desktop's animation setting, read once by the application: the score ring and the
    // timeline's bubble show their values at once.
    void setReducesMotion(bool reduces);
    bool reducesMotion() const { return reducesMotion_; }

    static constexpr int minimumSceneWidth = 420;

signals:
    void cancelRequested();
    void openAnotherRequested();

protected:
    void customEvent(QEvent* event) override;

private:
    void phaseChanged();
    void loadingProgressChanged();
    void jobChanged();
    bool showsScene() const;
    void refreshScene();
    // Why the scene shows no print, for the view to say; empty when it shows one.
    QString emptySceneReason() const;
    void makeScenePreview();
    void loadDriverAhead();
    void postWidgetStep();
    void makeNextWidget();
    void controllerChanged();
    void refreshPane();
    void refreshPaneFailure();
    void layoutFailed();
    void shareWidth();
    void followPosition();
    void refreshInspector();
    void makeInspector();
    void layOutInBackground();
    void refreshMeshBanner();
    void refreshMeshBannerVisibility();
    void refreshLiveBanner();

    DocumentSession& session_;
    StudioSettings& settings_;
    QSplitter* splitter_ = nullptr;
    QSize smallestSize_;
    QWidget* sceneArea_ = nullptr;
    DocumentPhaseOverlay* overlay_ = nullptr;
    ScenePreview* preview_ = nullptr;
    // Widgets made one per turn of the event loop, each once the window has laid out the last.
    bool widgetStepPosted_ = false;
    QTimer* widgetStepTimer_ = nullptr; // child
    bool inspectorPending_ = false;
    bool previewPending_ = false;
    bool previewShowPending_ = false;
    GcodePane* pane_ = nullptr;
    GcodePaneFailure* paneFailure_ = nullptr;
    QLabel* layoutFailure_ = nullptr;
    PlayerChrome* chrome_ = nullptr;
    QPointer<PlayerController> controller_;
    InspectorView* inspector_ = nullptr;
    QString inspectorTab_;
    bool reducesMotion_ = false;
    MeshModeBanner* meshBanner_ = nullptr;
    LiveBanner* liveBanner_ = nullptr;        // child
    QPointer<ReportSavedBanner> reportSaved_; // child, closed by its own button
    std::unique_ptr<SlicerBridge> slicer_;
    QSettings* slicerStore_ = nullptr;
    QString modelPath_;
    std::function<void(const QString&)> openPrintFile_;
    // Runs the scene's background layouts, the newest job only. Owned here alone: the scene's
    // hand-off holds a weak pointer, so that it drops jobs once the workspace is going.
    std::shared_ptr<BackgroundWork> layouts_;
    // Loads the OpenGL driver while the print is read, before the view needs it.
    std::unique_ptr<OpenGLDriverWarmUp> driverWarmUp_;
};

} // namespace stratavue
