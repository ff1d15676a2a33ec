#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/SceneLayoutJob.h"
#include "GcodeText/LiveLayerMapper.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Live/LiveSession.h"
#include "Stratavue/Model/DocumentScene.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Player/DocumentPlayerScene.h"
#include "Stratavue/Player/PlayerController.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace stratavue {

class AnalysisRepository;
class AnalysisViewModel;
class DocumentViewState;
class LiveFollowing;
class DocumentSourceModel;
class StudioSettings;

// The objects of one open document: its load, its text side and, once the job has arrived, its
// player with the window's view state and live following, and its analysis. Creates them when the job arrives, turns a
// chosen risk into a moment of the replay and a focus in the scene, and stops every background task of the document
// when the window closes. GUI thread only.
class DocumentSession final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 recenterToken READ recenterToken NOTIFY recenterTokenChanged)

public:
    // The playback state the window keeps for the document.
    struct SceneState {
        double position = 0.0;
        QString colorMode;
        bool showsGcodePane = true;
        bool operator==(const SceneState&) const = default;
    };
    // Lays out one of the drawn scene's background layout jobs, on a worker.
    using LayoutRunner = std::function<std::optional<SceneLayoutJob::Result>(const SceneLayoutJob&, std::stop_token)>;
    struct Options {
        std::unique_ptr<DocumentScene> scene;                        // null: the drawn scene
        DocumentViewModel::StreamSource stream;                      // empty: the file loader
        std::shared_ptr<const LiveLayerMapperBuilder> mapperBuilder; // null: the scanning builder
        DocumentSourceModel::TextSource text;                        // empty: the document's G-code text
        LayoutRunner layout;                                         // empty: the job's own run
        // Empty or true: the layers the view's quick picture draws are laid out at once, the others by
        // the runner; false leaves every layout of a change to the runner.
        std::optional<bool> quickLayouts;
        PlayerController::Options player;
        LiveSessionFactory liveSessions; // empty: following is not available
        // Makes the analysis repository of the document; empty: a new analysis engine.
        std::function<std::shared_ptr<const AnalysisRepository>()> analysisRepository;
    };

    explicit DocumentSession(Options options = {}, QObject* parent = nullptr);
    // Stops every background task, then releases the objects, the player before its scene.
    ~DocumentSession() override;

    DocumentViewModel& document() const { return *document_; }
    DocumentSourceModel& source() const { return *source_; }
    PlayerController* controller() const { return controller_.get(); }
    // Made with the player, and gone with it.
    DocumentViewState* viewState() const { return viewState_.get(); }
    LiveFollowing* liveFollowing() const { return liveFollowing_.get(); }
    AnalysisViewModel* analysis() const { return analysis_.get(); }
    std::int64_t recenterToken() const { return recenterToken_; }
    const LayoutRunner& layoutRunner() const { return layoutRunner_; }
    bool quickLayouts() const { return quickLayouts_; }
    void raiseRecenterToken();

    // Everything the window does when a job arrives: the player from the stored state, the file
    // name, the text side, the analysis and a recentre.
    void jobArrived(std::shared_ptr<const PrintJob> job, StudioSettings& settings, const WindowState& stored,
                    std::optional<QString> documentFileName);

    // Creates the player, its view state and live following once, restoring the stored colour mode
    // (when offered), pane and position (when within 0 … 1). A later job changes nothing.
    void preparePlayer(std::shared_ptr<const PrintJob> job, StudioSettings& settings, const QString& storedColorMode,
                       bool storedGcodeVisible, double storedPosition);
    // Hands live following and the view state what the text side offers (the live mapper, whether
    // there is G-code text).
    void connectSource();
    // Creates the analysis once and runs it when the settings ask for it; attaches the job to the
    // text side.
    void startAnalysis(std::shared_ptr<const PrintJob> job, StudioSettings& settings);
    // Gives the player the analysis's current risks.
    void applyRisks();
    // Selects a risk, moves the replay to its first layer and frames it; the selected risk again
    // clears the focus.
    void focus(const Risk& risk);
    void clearFocus();
    // Ends every background task of the document: load, text side, analysis, live following and
    // re-timing.
    void stop();

    // The state to keep for the window; none before the player exists.
    std::optional<SceneState> sceneState() const;

signals:
    void controllerChanged();
    void analysisChanged();
    void recenterTokenChanged();
    // A risk was focused: its own G-code line (1-based) and its first layer, for the text pane.
    void riskLineChosen(std::int64_t line, int layer);

private:
    // Declared in teardown order (last first): the player and analysis go before the scene.
    std::unique_ptr<DocumentViewModel> document_;
    std::unique_ptr<DocumentSourceModel> source_;
    std::unique_ptr<DocumentPlayerScene> playerScene_;
    std::unique_ptr<DocumentViewState> viewState_;
    std::unique_ptr<PlayerController> controller_;
    std::unique_ptr<LiveFollowing> liveFollowing_;
    std::unique_ptr<AnalysisViewModel> analysis_;
    PlayerController::Options playerOptions_;
    LiveSessionFactory liveSessions_;
    std::function<std::shared_ptr<const AnalysisRepository>()> makeRepository_;
    LayoutRunner layoutRunner_;
    bool quickLayouts_ = true;
    std::int64_t recenterToken_ = 0;
};

} // namespace stratavue
