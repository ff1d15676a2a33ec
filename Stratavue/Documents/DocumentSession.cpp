/*
 * Ties together one document's loading, text source, player, live following and analysis. The
 * document and source exist from construction, while the player parts and the analysis are built
 * once, when the job arrives. Signals from the text side are ignored until there is a player, then
 * read again in one go. Finished reports flow from the analysis to the player, and choosing a risk
 * drives selection, playback, colouring and view together.
 */
#include "Stratavue/Documents/DocumentSession.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentPlayerScene.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"

#include <algorithm>
#include <utility>

namespace stratavue {

// Options left empty get defaults here: a scanning mapper builder, a layout runner that runs the
// job directly in the calling thread, and quick layouts switched on.
DocumentSession::DocumentSession(Options options, QObject* parent)
    : QObject(parent),
      document_(std::make_unique<DocumentViewModel>(std::move(options.scene), std::move(options.stream))),
      source_(std::make_unique<DocumentSourceModel>(options.mapperBuilder
                                                        ? std::move(options.mapperBuilder)
                                                        : std::make_shared<const ScanningLayerMapperBuilder>(),
                                                    std::move(options.text))),
      playerOptions_(std::move(options.player)), liveSessions_(std::move(options.liveSessions)),
      makeRepository_(std::move(options.analysisRepository)),
      layoutRunner_(options.layout ? std::move(options.layout)
                                   : [](const SceneLayoutJob& job, std::stop_token stop) { return job.run(stop); }),
      quickLayouts_(options.quickLayouts.value_or(true))
{
    // The player follows what the text side offers.
    connect(source_.get(), &DocumentSourceModel::liveMapperChanged, this, &DocumentSession::connectSource);
    connect(source_.get(), &DocumentSourceModel::lineStoreChanged, this, &DocumentSession::connectSource);
    connect(source_.get(), &DocumentSourceModel::isTextUnreadableChanged, this, &DocumentSession::connectSource);
}

DocumentSession::~DocumentSession()
{
    // Work is stopped while all parts still exist. They then go in reverse order of dependence:
    // live following was built on the controller and view state, the controller on the player
    // scene, and that on the document's scene, which outlives them as a member.
    stop();
    analysis_.reset();
    liveFollowing_.reset();
    controller_.reset();
    viewState_.reset();
    playerScene_.reset();
}

void DocumentSession::raiseRecenterToken()
{
    ++recenterToken_;
    emit recenterTokenChanged();
}

// The player comes first, because the next line dereferences the view state it creates. Called
// again, the player and analysis steps return early, so a second job does not replace the first;
// only the file name, source state and view centring are renewed.
void DocumentSession::jobArrived(std::shared_ptr<const PrintJob> job, StudioSettings& settings,
                                 const WindowState& stored, std::optional<QString> documentFileName)
{
    preparePlayer(job, settings, stored.colorMode, stored.gcodeVisible, stored.playbackPosition);
    viewState_->setDocumentFileName(std::move(documentFileName));
    // Picks up whatever the text side offered before the player existed, when connectSource had to
    // ignore its signals.
    connectSource();
    startAnalysis(std::move(job), settings);
    raiseRecenterToken();
}

void DocumentSession::preparePlayer(std::shared_ptr<const PrintJob> job, StudioSettings& settings,
                                    const QString& storedColorMode, bool storedGcodeVisible, double storedPosition)
{
    if (controller_) {
        return;
    }
    playerScene_ = std::make_unique<DocumentPlayerScene>(document_->scene());
    viewState_ = std::make_unique<DocumentViewState>();
    controller_ = std::make_unique<PlayerController>(std::move(job), *playerScene_, settings, playerOptions_);
    liveFollowing_ = std::make_unique<LiveFollowing>(*controller_, *viewState_, liveSessions_);
    // Sent once all four parts exist but before the stored state is applied, so listeners also see
    // the changes that follow.
    emit controllerChanged();

    if (const auto mode = colorModeFromString(storedColorMode.toStdString())) {
        // A stored mode may be one this print does not offer; the controller's own choice then
        // stands.
        const auto offered = controller_->availableColorModes();
        if (std::find(offered.begin(), offered.end(), *mode) != offered.end()) {
            controller_->setColorMode(*mode);
        }
    }
    viewState_->setShowsGcodePane(storedGcodeVisible);
    // Values outside 0 to 1, and NaN, fail the test and leave the starting position alone: 0.25 is
    // restored, -1 is not.
    if (storedPosition >= 0.0 && storedPosition <= 1.0) {
        controller_->playback().setStoredPosition(storedPosition);
        controller_->applyPlayback();
    }
}

void DocumentSession::connectSource()
{
    if (!controller_) {
        return;
    }
    liveFollowing_->setLiveMapper(source_->liveMapper());
    // A text that could not be read still has its pane, which says so, and the pane its switch.
    viewState_->setHasGcodeSource(source_->lineStore() != nullptr || source_->isTextUnreadable());
}

// Runs its body once per session. The job is shared with the view model first and moved only into
// the source at the end.
void DocumentSession::startAnalysis(std::shared_ptr<const PrintJob> job, StudioSettings& settings)
{
    if (analysis_) {
        return;
    }
    std::vector<MaterialProfile> profiles = MaterialProfile::builtIn();
    profiles.push_back(settings.customProfile());
    MaterialProfile fallback = settings.profile(job->filament.material);
    std::shared_ptr<const AnalysisRepository> repository =
        makeRepository_ ? makeRepository_()
                        : std::make_shared<EngineAnalysisRepository>(std::make_shared<AnalysisEngine>());
    analysis_ =
        std::make_unique<AnalysisViewModel>(job, std::move(profiles), std::move(fallback), std::move(repository));
    // The risks reach the player once per finished report: one overlay per run.
    connect(analysis_.get(), &AnalysisViewModel::reportChanged, this, [this] {
        if (analysis_->report()) {
            applyRisks();
        }
    });
    emit analysisChanged();

    source_->attach(std::move(job));
    if (settings.analyzesOnOpen()) {
        analysis_->run();
    }
}

void DocumentSession::applyRisks()
{
    if (analysis_ && controller_) {
        controller_->applyRisks(analysis_->risks(), analysis_->riskOverlay());
    }
}

void DocumentSession::focus(const Risk& risk)
{
    if (!controller_) {
        return;
    }
    // Choosing the selected risk a second time acts as a switch and clears it.
    if (analysis_ && analysis_->selection() == risk.id) {
        clearFocus();
        return;
    }
    if (analysis_) {
        analysis_->setSelection(risk.id);
    }
    // Playback jumps to the first layer of the risk's range: for layers 12 to 15 it seeks 12. The
    // seek alone is not enough; applyPlayback follows it here as it does after restoring a
    // position.
    controller_->playback().seek(risk.layerRange.lower);
    controller_->applyPlayback();
    const auto offered = controller_->availableColorModes();
    if (std::find(offered.begin(), offered.end(), ColorMode::risk) != offered.end()) {
        controller_->setColorMode(ColorMode::risk);
    }
    // Severity is passed one higher than its enumerator value, so 0 goes out as 1 and 2 as 3.
    controller_->showFocus(risk.bounds, static_cast<std::uint8_t>(static_cast<int>(risk.severity) + 1));
    raiseRecenterToken();
    // The seek put the replay at the start of the layer; the text shows the risk's own line.
    if (risk.sourceLine > 0)
        emit riskLineChosen(risk.sourceLine, risk.layerRange.lower);
}

// Removes the highlight and the selection but leaves the playback position and colour mode where
// focus() put them. Before a player exists the scene is cleared directly.
void DocumentSession::clearFocus()
{
    if (controller_) {
        controller_->showFocus(std::nullopt, std::nullopt);
    } else {
        document_->scene().setFocus(std::nullopt, std::nullopt);
    }
    if (analysis_) {
        analysis_->setSelection(std::nullopt);
    }
    raiseRecenterToken();
}

// Halts work without destroying anything. Live following is created together with the controller,
// so the one check covers both.
void DocumentSession::stop()
{
    document_->cancel();
    source_->stop();
    if (analysis_) {
        analysis_->cancel();
    }
    if (controller_) {
        liveFollowing_->stopFollowing();
        controller_->cancelKinematics();
        controller_->playback().setPlaying(false);
    }
}

// Gives the values that jobArrived takes back as stored state. Before a player exists there is
// nothing to report, and an empty result keeps defaults from passing for the user's state.
std::optional<DocumentSession::SceneState> DocumentSession::sceneState() const
{
    if (!controller_) {
        return std::nullopt;
    }
    return SceneState{controller_->playback().storedPosition(), QString::fromLatin1(toString(controller_->colorMode())),
                      viewState_->showsGcodePane()};
}

} // namespace stratavue
