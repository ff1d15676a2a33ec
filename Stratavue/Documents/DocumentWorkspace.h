#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QSettings;
class QSplitter;

namespace stratavue {

class DocumentPhaseOverlay;
class DocumentSession;
class GcodePane;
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

    DocumentPhaseOverlay* phaseOverlay() const { return overlay_; }
    ScenePreview* scenePreview() const { return preview_; }
    GcodePane* gcodePane() const { return pane_; }
    PlayerChrome* playerChrome() const { return chrome_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* sceneArea() const { return sceneArea_; }

    static constexpr int minimumSceneWidth = 420;

    // The scene view draws through OpenGL, which needs a windowing platform: under the
    // offscreen platform the scene area stays empty.
    static bool canDrawScene();

signals:
    void cancelRequested();
    void openAnotherRequested();

private:
    void phaseChanged();
    void loadingProgressChanged();
    void jobChanged();
    void refreshScene();
    void makeScenePreview();
    void controllerChanged();
    void refreshPane();
    void followPosition();

    DocumentSession& session_;
    StudioSettings& settings_;
    QSplitter* splitter_ = nullptr;
    QWidget* sceneArea_ = nullptr;
    DocumentPhaseOverlay* overlay_ = nullptr;
    ScenePreview* preview_ = nullptr;
    GcodePane* pane_ = nullptr;
    PlayerChrome* chrome_ = nullptr;
    QPointer<PlayerController> controller_;
};

} // namespace stratavue
