#pragma once

#include "Stratavue/Model/PrintJobDocument.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QSettings;

namespace stratavue {

class AnalysisViewModel;
class BackgroundWork;
struct WorkFailure;
class DocumentSession;
class DocumentSheets;
class DocumentViewState;
class DocumentWorkspace;
class LayerEditRequest;
class LiveFollowing;
class PlayerController;
class PlayerToolbar;
class SpeedMenu;
class PrintJournal;
class StudioSettings;
class WindowStateStore;

// The window of one open document: it starts both loads of the file, makes the player and
// the analysis when the job arrives (restored from the state kept for the file), shows the
// workspace, the toolbar and the sheets, and stops every background task of the document
// when it closes. The replay stops, and the state is kept, when the application becomes
// inactive or the window is minimised or hidden. GUI thread only.
class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Environment {
        StudioSettings* settings = nullptr;
        PrintJournal* journal = nullptr;
        WindowStateStore* windowStates = nullptr;
        QSettings* store = nullptr; // the toolbar's hidden items
        // Lets the user pick another file, opens it in a window of its own and closes this one.
        std::function<void(QWidget* parent)> openAnotherFile;
        // Opens a print file in a window of its own (a model's exported G-code).
        std::function<void(const QString& path)> openPrintFile;
        // Makes the session (tests give it a scripted stream or scene); empty: the real one.
        std::function<std::unique_ptr<DocumentSession>()> makeSession;
        // The desktop asks for no animation (read once by the application).
        bool reducesMotion = false;
    };

    DocumentWindow(PrintJobDocument document, Environment environment, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    const PrintJobDocument& document() const { return document_; }
    DocumentSession& session() const { return *session_; }
    DocumentWorkspace* workspace() const { return workspace_; }
    DocumentSheets& sheets() const { return *sheets_; }
    PlayerToolbar* playerToolbar() const { return toolbar_; }
    // The transport bar's speed picker, whose actions the Playback menu shares; none
    // before the player exists.
    SpeedMenu* speedMenu() const;

    // What the menus act on while this window is the active document.
    PlayerController* playerController() const;
    // The window's panes, sheets and camera requests, and live following: with the player.
    DocumentViewState* viewState() const;
    LiveFollowing* liveFollowing() const;
    AnalysisViewModel* analysis() const;
    // Only while there is a player and G-code text (no layer edits for a model).
    LayerEditRequest* layerEditRequest() const;

    // The stored state now; nothing when the player does not exist yet.
    void saveSceneState();
    // Stops the load and closes the window.
    void cancelLoading();

    static constexpr QSize defaultSize{1280, 800};
    // The window's content at its smallest; wider while the panes shown side by side need it.
    static constexpr QSize minimumContentSize{720, 560};

signals:
    // The player, the analysis or the layer-edit request came or went.
    void focusedValuesChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoads();
    void readBytes();
    void readFailed(const WorkFailure& failure);
    void jobChanged();
    void controllerChanged();
    void analysisChanged();
    void refreshProfiles();
    void refreshTitle();
    // The window left the active phase: the replay stops and the state is kept.
    void sceneBecameInactive();
    void shutDown();

    PrintJobDocument document_;
    Environment environment_;
    std::unique_ptr<DocumentSession> session_;
    std::unique_ptr<BackgroundWork> reading_;
    std::unique_ptr<LayerEditRequest> layerEdit_;
    DocumentWorkspace* workspace_ = nullptr;
    DocumentSheets* sheets_ = nullptr;
    PlayerToolbar* toolbar_ = nullptr;
    QPointer<AnalysisViewModel> watchedAnalysis_;
    bool shutDown_ = false;
};

} // namespace stratavue
