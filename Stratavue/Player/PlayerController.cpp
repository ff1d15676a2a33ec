/*
 * Turns player state into scene calls: the colour mode, studio, filter and cut setters store a
 * value, announce it, push it into the scene and then emit sceneChanged. Position moves arrive
 * from the playback and the clock and are rounded to a step, so small moves cost no redraw. A set
 * of risks is split into timeline markers, stop layers and an overlay. The motion schedule is
 * computed on a worker, and its result is accepted only while its generation number is still the
 * one in flight.
 */
#include "Stratavue/Player/PlayerController.h"

#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Model/ChangedValue.h"

#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/BackgroundKinematics.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerScene.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <stop_token>
#include <utility>

namespace stratavue {

namespace {

// Unpacks a 0xRRGGBB word: 0xFF8000 gives the bytes 255, 128 and 0.
RenderColor toolColor(std::uint32_t rgb)
{
    // The top byte of the word is not part of the colour.
    return RenderColor::fromBytes(int((rgb >> 16) & 0xFFu), int((rgb >> 8) & 0xFFu), int(rgb & 0xFFu), 1.0f);
}

} // namespace

// The body reads job_ because the argument has been moved from. Signals emitted in here reach no
// outside listener, as none can have connected yet, so a view reads the initial state itself.
PlayerController::PlayerController(std::shared_ptr<const PrintJob> job, PlayerScene& scene, StudioSettings& settings,
                                   Options options, QObject* parent)
    : QObject(parent), job_(std::move(job)), scene_(scene), settings_(settings), options_(std::move(options)),
      studio_(settings.studioStyle()), kinematicsWork_(std::make_unique<BackgroundWork>(this))
{
    // Both objects are children of this one and are deleted with it. The clock takes the playback
    // by reference, so it is made second.
    playback_ = new PlaybackViewModel(job_, this, options_.depositSums);
    clock_ = new PlaybackClock(*playback_, options_.clock, this);

    detectedPrinter_ = PrinterPreset::forFile(*job_);
    // The first call may find no printer; this one is also given the preset from the settings, so
    // printer_ holds a value either way.
    printer_ = PrinterPreset::forFile(*job_, PrinterPreset::preset(settings_.defaultPrinterID()));
    // Set before the connections below, so loading the saved choice is not announced as a change.
    playback_->setStopsAtRisks(settings_.stopsAtCriticalRisks());

    // Every move of the position reaches the scene, gated by its step.
    connect(playback_, &PlaybackViewModel::progressChanged, this, &PlayerController::applyPlayback);
    connect(clock_, &PlaybackClock::ticked, this, &PlayerController::applyPlayback);
    connect(playback_, &PlaybackViewModel::stopsAtRisksChanged, this, &PlayerController::stopsAtRisksChanged);

    scene_.setStudio(studio_);
    scene_.setPlateSize(printer_.bed);
    std::vector<RenderColor> colors;
    colors.reserve(job_->filament.toolColors.size());
    for (const std::uint32_t rgb : job_->filament.toolColors) {
        colors.push_back(toolColor(rgb));
    }
    scene_.setToolColors(std::move(colors));
    emit sceneChanged();

    // No signal has reported the starting position, so it is pushed by hand. appliedProgress_ is
    // still empty, which lets this first call through the gate.
    applyPlayback();
    // Reads the acceleration from printer_ and writes the duration to playback_, so it has to
    // follow both.
    recomputeKinematics();
}

PlayerController::~PlayerController()
{
    kinematicsWork_.reset(); // joined before the object goes, so no result is posted to it afterwards
}

// A job without a slicer gives two parts instead of three, and a missing or empty version leaves
// the slicer's name without a trailing space.
QString PlayerController::windowSubtitle(const PrintJob& job, const PrintDuration& duration)
{
    QStringList parts;
    if (job.slicer) {
        QString slicer = QString::fromStdString(job.slicer->name);
        if (job.slicer->version && !job.slicer->version->empty()) {
            slicer += QLatin1Char(' ') + QString::fromStdString(*job.slicer->version);
        }
        parts.push_back(slicer);
    }
    parts.push_back(AppStrings::layerCount(static_cast<std::int64_t>(job.layers.size())));
    parts.push_back(formattedDuration(duration));
    return parts.join(QStringLiteral(" · "));
}

// Slots of colorModeChanged run before the scene has the new mode. The scene is given the member,
// not the argument: if such a slot sets yet another mode, the scene still ends on that later one.
void PlayerController::setColorMode(ColorMode mode)
{
    const bool changed = colorMode_ != mode;
    colorMode_ = mode;
    if (changed) {
        emit colorModeChanged();
    }
    scene_.setColorMode(colorMode_);
    emit sceneChanged();
}

void PlayerController::setStudio(const StudioStyle& studio)
{
    const bool changed = !(studio_ == studio);
    studio_ = studio;
    if (changed) {
        emit studioChanged();
    }
    scene_.setStudio(studio_);
    emit sceneChanged();
}

void PlayerController::setFilter(SegmentFilter filter)
{
    const bool changed = filter_ != filter;
    filter_ = filter;
    if (changed) {
        emit filterChanged();
    }
    scene_.setFilter(filter_);
    emit sceneChanged();
}

// The comparison needs the old cut still in sectionCut_, so callers pass an edited copy, as
// setCutEnabled and setCutAxis do.
void PlayerController::setSectionCut(const SectionCut& cut)
{
    const bool changed = !(sectionCut_ == cut);
    sectionCut_ = cut;
    if (changed) {
        emit sectionCutChanged();
    }
    scene_.setSectionCut(sectionCut_);
    emit sceneChanged();
}

QString PlayerController::printerName() const { return printer_.nameFor(*job_); }

// Leaves the scene's plate and the schedule as they are; selectPrinter updates those too.
void PlayerController::setPrinter(const PrinterPreset& printer)
{
    if (assignIfChanged(printer_, printer)) {
        emit printerChanged();
    }
}

void PlayerController::selectPrinter(const PrinterPreset& printer)
{
    // Compared before setPrinter overwrites printer_; afterwards both sides would be equal and no
    // re-timing would start.
    const bool retime = printer.acceleration != printer_.acceleration;
    setPrinter(printer);
    scene_.setPlateSize(printer_.bed);
    emit sceneChanged();
    if (retime) {
        recomputeKinematics();
    }
}

void PlayerController::showFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level)
{
    scene_.setFocus(std::move(bounds), level);
    emit sceneChanged();
}

// The answer depends on hasRiskOverlay_, so a list taken from here has to be fetched again after
// hasRiskOverlayChanged.
std::vector<ColorMode> PlayerController::availableColorModes() const
{
    std::vector<ColorMode> modes;
    for (const ColorMode mode : allColorModes) {
        if (mode == ColorMode::risk && !hasRiskOverlay_) {
            continue;
        }
        if (mode == ColorMode::tool && !job_->isMultiMaterial()) {
            continue;
        }
        modes.push_back(mode);
    }
    return modes;
}

void PlayerController::applyPlayback()
{
    // A fraction of 0.3 gives 153.6, so step 154, and the scene is shown 154/512, about 0.3008.
    // Fractions from about 0.2998 to 0.3018 share that step and return at the comparison below.
    const std::int64_t layer = playback_->currentLayer();
    // Halves round away from zero.
    const auto step = static_cast<std::int64_t>(std::round(playback_->fractionInLayer() * stepsPerLayer));
    const AppliedProgress progress{layer, step};
    if (appliedProgress_ == progress) {
        return;
    }
    // Stored before the signal, so a slot that calls back in here with the same position returns
    // at once.
    appliedProgress_ = progress;
    emit appliedProgressChanged();
    scene_.showLayer(layer, double(step) / stepsPerLayer);
    emit sceneChanged();
}

void PlayerController::applyRisks(std::span<const Risk> risks)
{
    applyRisks(risks, RiskPresentation::makeRiskOverlay(risks));
}

void PlayerController::applyRisks(std::span<const Risk> risks, RiskOverlay overlay)
{
    const double duration = playback_->timelineDuration().count();
    std::vector<TimelineMarker> markers;
    std::vector<int> stops;
    for (const Risk& risk : risks) {
        const int first = risk.layerRange.lower;
        // A risk whose first layer is outside the job has no start time to place it by, and gets
        // no marker. A layer starting at 900 s on a 3600 s timeline is marked at 0.25.
        const bool exists = first >= 0 && static_cast<std::size_t>(first) < job_->layers.size();
        if (risk.severity != Severity::info && exists) {
            markers.push_back(TimelineMarker{Uuid::random(),
                                             job_->layers[static_cast<std::size_t>(first)].startTime.count() / duration,
                                             risk.severity, AppStrings::title(risk.kind), first});
        }
        // Only the first layer of the range becomes a stop, so a critical risk over layers 10 to
        // 40 halts playback once, at 10.
        if (risk.severity == Severity::critical) {
            stops.push_back(first);
        }
    }
    // Markers carry fresh identities, so equal lists are compared without them.
    const bool sameMarkers = std::equal(markers.begin(), markers.end(), riskMarkers_.begin(), riskMarkers_.end(),
                                        [](const TimelineMarker& a, const TimelineMarker& b) {
                                            return a.position == b.position && a.severity == b.severity &&
                                                   a.title == b.title && a.layer == b.layer;
                                        });
    // Lists of different length count as different. When they match, the old markers stay with
    // their identities and riskMarkersChanged is not emitted.
    if (!sameMarkers) {
        setRiskMarkers(std::move(markers));
    }

    // Asked before the next line moves the overlay away.
    setHasRiskOverlay(!overlay.isEmpty());
    scene_.setRiskOverlay(std::move(overlay));
    emit sceneChanged();
    // Without an overlay availableColorModes no longer offers the risk mode, so a player still in
    // it goes back to filament.
    if (!hasRiskOverlay_ && colorMode_ == ColorMode::risk) {
        setColorMode(ColorMode::filament);
    }

    // std::unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7.
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    playback_->setStopLayers(std::move(stops));
}

void PlayerController::setRiskMarkers(std::vector<TimelineMarker> markers)
{
    if (assignIfChanged(riskMarkers_, std::move(markers))) {
        emit riskMarkersChanged();
    }
}

void PlayerController::setHasRiskOverlay(bool has)
{
    if (assignIfChanged(hasRiskOverlay_, has)) {
        emit hasRiskOverlayChanged();
    }
}

void PlayerController::setKinematicsTask(std::optional<std::uint64_t> task) { kinematicsTask_ = task; }

void PlayerController::recomputeKinematics()
{
    // Cancelling only asks the old run to end; the generation check is what keeps a late result
    // out.
    kinematicsWork_->cancel();
    kinematics_.reset();
    playback_->setPrintDuration(PrintDuration::of(*job_, nullptr));
    emit kinematicsChanged();

    // The worker gets its own copy of the limits and a share of the job, so it reads no member of
    // this object while the GUI thread changes them.
    const MotionKinematics::Limits limits(printer_.acceleration); // 2500 mm/s² unless finite and above 1
    // Each request has its own number, captured by its callbacks. If request 5 replaces request 4,
    // a result carrying 4 no longer matches kinematicsTask_.
    const std::uint64_t generation = ++kinematicsGeneration_;
    setKinematicsTask(generation);
    // A newer request or a cancel stops the run: what it throws then is dropped.
    kinematicsWork_->start<MotionKinematics::Schedule>(
        [job = job_, limits](std::stop_token stop) { return backgroundSchedule(*job, limits, stop); },
        [this, generation](MotionKinematics::Schedule&& schedule) { storeKinematics(generation, std::move(schedule)); },
        [this, generation](WorkFailure&& failure) {
            // The slicer's times stay shown; the task ends instead of running for ever.
            BackgroundWork::logFailure(failure);
            // A failure of an abandoned run must not mark the newer run's duration as unavailable.
            if (kinematicsTask_ == generation) {
                // Said so, rather than "being computed" for ever.
                playback_->setPrintDuration(PrintDuration::unavailable(*job_));
                setKinematicsTask(std::nullopt);
                emit kinematicsChanged();
            }
        });
}

void PlayerController::storeKinematics(std::uint64_t generation, MotionKinematics::Schedule schedule)
{
    // An empty optional equals no number, so this one test covers both a cancelled task and a
    // newer one.
    if (kinematicsTask_ != generation) {
        return; // cancelled or superseded
    }
    kinematics_ = std::move(schedule);
    // Reads the member because schedule has been moved from. Schedule and duration are both in
    // place before the signal, so its slots see them agree.
    playback_->setPrintDuration(PrintDuration::of(*job_, kinematics_));
    emit kinematicsChanged();
    setKinematicsTask(std::nullopt);
}

// Clearing the task makes a result already on its way fail the test in storeKinematics. A schedule
// stored earlier is kept.
void PlayerController::cancelKinematics()
{
    kinematicsWork_->cancel();
    setKinematicsTask(std::nullopt);
}

std::optional<Seconds> PlayerController::computedDuration() const
{
    if (job_->durationSource == PrintJob::DurationSource::slicer || !kinematics_) {
        return std::nullopt;
    }
    return kinematics_->total;
}

bool PlayerController::overflowsPlate() const
{
    const glm::vec3 size = job_->bounds.size();
    // On a bed 220 mm wide, a print of 220.4 mm fits and one of 220.6 mm does not. Only sizes are
    // compared, not where the print lies on the bed.
    return size.x > printer_.bed.x + 0.5f || size.y > printer_.bed.y + 0.5f;
}

std::int64_t PlayerController::currentSourceLine() const
{
    const int layer = playback_->currentLayer();
    if (layer < 0 || static_cast<std::size_t>(layer) >= job_->layers.size()) {
        return 0;
    }
    const SegmentList& segments = job_->layers[static_cast<std::size_t>(layer)].segments;
    // Also protects the clamp below, whose upper bound would be -1 for an empty layer.
    if (segments.empty()) {
        return 0;
    }
    const auto count = static_cast<double>(segments.size());
    // Goes by segment count, not by length or time. With 40 segments a fraction of 0.5 gives index
    // 20, and 1.0 gives 40, which is clamped to 39.
    const auto index =
        static_cast<std::size_t>(std::clamp(std::trunc(playback_->fractionInLayer() * count), 0.0, count - 1.0));
    return segments[index].sourceLine;
}

bool PlayerController::stopsAtRisks() const { return playback_->stopsAtRisks(); }

// Emits nothing itself: the playback's own signal is passed on by the connection made in the
// constructor.
void PlayerController::setStopsAtRisks(bool on)
{
    playback_->setStopsAtRisks(on);
    settings_.setStopsAtCriticalRisks(on);
}

QColor PlayerController::filamentColor() const { return toQColor(studio_.filamentColor); }

void PlayerController::setFilamentColor(const QColor& color)
{
    const auto converted = toRenderColor(color);
    // A colour that cannot be converted leaves the current one in place, with no signal.
    if (!converted) {
        return;
    }
    studio_.filamentColor = *converted;
    emit studioChanged();
    scene_.setStudio(studio_);
    emit sceneChanged();
}

QColor PlayerController::backdropColor() const { return toQColor(studio_.backdrop); }

void PlayerController::setBackdropColor(const QColor& color)
{
    const auto converted = toRenderColor(color);
    if (!converted) {
        return;
    }
    studio_.backdrop = *converted;
    emit studioChanged();
    scene_.setStudio(studio_);
    emit sceneChanged();
}

void PlayerController::setCutEnabled(bool enabled)
{
    // Without this return, enabling a cut that is already on would throw its position back to the
    // middle.
    if (sectionCut_.isEnabled == enabled) {
        return;
    }
    SectionCut cut = sectionCut_;
    cut.isEnabled = enabled;
    if (enabled) {
        cut.fraction = 0.5f; // switching the cut on always starts in the middle
    }
    setSectionCut(cut);
}

void PlayerController::setCutAxis(SectionCut::Axis axis)
{
    if (sectionCut_.axis == axis) {
        return;
    }
    SectionCut cut = sectionCut_;
    cut.axis = axis;
    // The old fraction was a place along the other axis and means nothing on this one.
    cut.fraction = 0.5f;
    setSectionCut(cut);
}

void PlayerController::setCutKeepsUpperSide(bool upper)
{
    // Stored as the opposite flag. The member is edited in place, so the signals are emitted here:
    // setSectionCut would compare the cut with itself and not announce it.
    sectionCut_.keepsLowerSide = !upper;
    emit sectionCutChanged();
    scene_.setSectionCut(sectionCut_);
    emit sceneChanged();
}

PlayerController::CutRange PlayerController::cutRange() const
{
    const bool alongX = sectionCut_.axis == SectionCut::Axis::x;
    const double lower = alongX ? job_->bounds.min.x : job_->bounds.min.y;
    const double upper = alongX ? job_->bounds.max.x : job_->bounds.max.y;
    if (!std::isfinite(lower) || !std::isfinite(upper)) {
        return CutRange{0.0, 1.0};
    }
    if (lower < upper) {
        return CutRange{lower, upper};
    }
    // A print with no extent at 30 mm gets the range 29.5 to 30.5, so the span stays above zero
    // for the division in setCutPosition.
    return CutRange{lower - 0.5, lower + 0.5};
}

double PlayerController::cutPosition() const
{
    const CutRange range = cutRange();
    // With a range of 20 to 120 mm, a fraction of 0.25 is 45 mm.
    return range.lower + (range.upper - range.lower) * double(sectionCut_.fraction);
}

void PlayerController::setCutPosition(double millimetres)
{
    const CutRange range = cutRange();
    const double span = range.upper - range.lower;
    // NaN has to be turned away here, as std::clamp would let it through into the fraction. Values
    // beyond the range, infinite ones included, end at 0 or 1.
    if (!(span > 0.0) || std::isnan(millimetres)) {
        return;
    }
    sectionCut_.fraction = float(std::clamp((millimetres - range.lower) / span, 0.0, 1.0));
    emit sectionCutChanged();
    scene_.setSectionCut(sectionCut_);
    emit sceneChanged();
}

const PrintDuration& PlayerController::printDuration() const { return playback_->printDuration(); }

} // namespace stratavue
