/*
 * Turns a stored fraction of the print's time into the layer, speed, grams and height shown for
 * it. Position changes all end in storePosition, which also sets or forgets the layer chosen by a
 * seek and emits the signals; the shown values are computed from that state on demand. A clock
 * calls advance, which moves the position and pauses at a stop layer or at the end. The filament
 * table comes from a worker started in the constructor, and until storeDeposits receives it the
 * grams are estimated.
 */
#include "Stratavue/Player/PlaybackViewModel.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Player/LayerExtrusion.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

namespace stratavue {

namespace {

// A height with at most two fraction digits and no trailing zero, in the locale's form.
QString heightText(double z, const QLocale& locale)
{
    QString text = locale.toString(z, 'f', 2);
    const QString point = locale.decimalPoint();
    const qsizetype pointAt = text.lastIndexOf(point);
    if (pointAt < 0) {
        return text;
    }
    qsizetype end = text.size();
    // Strips zeros only behind the decimal point: 0.20 becomes 0.2, and 3.00 loses its point as
    // well, while 10 keeps its zero.
    while (end > pointAt + point.size() && text.at(end - 1) == locale.zeroDigit().at(0)) {
        --end;
    }
    if (end == pointAt + point.size()) {
        end = pointAt;
    }
    text.truncate(end);
    return text;
}

} // namespace

// The job must not be null. job_ is declared before printDuration_, so it is already set when the
// duration is read from it.
PlaybackViewModel::PlaybackViewModel(std::shared_ptr<const PrintJob> job, QObject* parent, DepositSums depositSums)
    : QObject(parent), job_(std::move(job)), printDuration_(PrintDuration::of(*job_, nullptr)),
      depositWork_(std::make_unique<BackgroundWork>(this))
{
    // Nothing to sum: the empty table counts as ready at once, without a depositsReady signal.
    if (job_->layers.empty()) {
        hasDepositTable_ = true;
        return;
    }
    if (!depositSums)
        depositSums = [](const PrintJob& summed, std::stop_token stop) { return extrusionPerLayer(summed, stop); };
    // One pass over every segment: never on the GUI thread.
    depositWork_->start<std::vector<double>>(
        [job = job_, sums = std::move(depositSums)](std::stop_token stop) { return sums(*job, stop); },
        [this](std::vector<double>&& perLayer) { storeDeposits(std::move(perLayer)); },
        [this](WorkFailure&& failure) {
            // The grams stay in proportion to the position; whoever waits for the table is told.
            BackgroundWork::logFailure(failure);
            depositTableFailed_ = true;
            emit depositsFailed();
        });
}

PlaybackViewModel::~PlaybackViewModel()
{
    depositWork_.reset(); // stops and joins the pass in flight before the object goes
}

void PlaybackViewModel::storeDeposits(std::vector<double> perLayer)
{
    depositedPerLayer_ = std::move(perLayer);
    depositedCumulative_.clear();
    depositedCumulative_.reserve(depositedPerLayer_.size());
    double total = 0.0;
    // Entry i includes layer i itself: layers of 2, 3 and 5 mm give 2, 5 and 10.
    for (const double sum : depositedPerLayer_) {
        total += sum;
        depositedCumulative_.push_back(total);
    }
    hasDepositTable_ = true;
    emit depositsReady();
    emit progressChanged();
}

// Keeps values outside 0 to 1 as given, unlike setPosition. NaN is refused because it equals
// nothing, itself included, so each later comparison would report a change.
void PlaybackViewModel::setStoredPosition(double position)
{
    if (std::isnan(position)) {
        return;
    }
    movePosition(position);
}

void PlaybackViewModel::setPosition(double position)
{
    if (std::isnan(position)) {
        return;
    }
    movePosition(std::clamp(position, 0.0, 1.0));
}

void PlaybackViewModel::setPlaying(bool playing)
{
    if (isPlaying_ == playing) {
        return;
    }
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void PlaybackViewModel::togglePlayback()
{
    if (!isPlaying_ && storedPosition_ >= 1.0) {
        movePosition(0.0);
    }
    setPlaying(!isPlaying_);
}

void PlaybackViewModel::setSpeed(const PlaybackSpeed& speed)
{
    if (speed_ == speed) {
        return;
    }
    speed_ = speed;
    emit speedChanged();
}

double PlaybackViewModel::rate() const
{
    if (speed_.kind == PlaybackSpeed::Kind::multiplier) {
        // Times the shown duration, which may run faster or slower than the timeline's clock.
        return double(speed_.multiplier) / (printDuration_.scale > 0.0 ? printDuration_.scale : 1.0);
    }
    // A 3600-second timeline with a 90-second target gives a rate of 40. The 0.1 floor prevents
    // division by a zero target.
    return timelineDuration().count() / std::max(speed_.target.count(), 0.1);
}

void PlaybackViewModel::setStopLayers(std::vector<int> layers)
{
    if (stopLayers_ == layers) {
        return;
    }
    stopLayers_ = std::move(layers);
    emit stopLayersChanged();
}

void PlaybackViewModel::setStopsAtRisks(bool on)
{
    if (stopsAtRisks_ == on) {
        return;
    }
    stopsAtRisks_ = on;
    emit stopsAtRisksChanged();
}

void PlaybackViewModel::advance(Seconds elapsed)
{
    if (!isPlaying_) {
        return;
    }
    const double duration = timelineDuration().count();
    // Read before the move, so that the layers crossed in this step can be found afterwards.
    const int before = currentLayer();
    // Print seconds divided by the duration give a fraction: at rate 8, 0.5 s of replay on a
    // 3600-second print adds 4/3600.
    const double next = storedPosition_ + rate() * elapsed.count() / duration;
    setPosition(std::isnan(next) ? storedPosition_ : next);

    if (stopsAtRisks_) {
        // One step may cross several stops: going from layer 4 to 9 with stops at 6 and 8 returns
        // to 6. On resuming, layer 6 is the starting layer and the range excludes it, so the
        // replay does not stop there again.
        if (const auto stop = firstStopLayer(before, currentLayer())) {
            seek(*stop);
            setPlaying(false);
            return;
        }
    }
    if (storedPosition_ >= 1.0) {
        movePosition(1.0);
        setPlaying(false);
    }
}

std::optional<int> PlaybackViewModel::firstStopLayer(int from, int to) const
{
    if (from >= to) {
        return std::nullopt;
    }
    // Returns the first match in list order, which is the lowest layer only because the list is
    // sorted.
    for (const int layer : stopLayers_) {
        if (from < layer && layer <= to) {
            return layer;
        }
    }
    return std::nullopt;
}

void PlaybackViewModel::seek(int layerIndex)
{
    if (layerIndex < 0 || static_cast<std::size_t>(layerIndex) >= job_->layers.size()) {
        return;
    }
    // The layer goes along with the position, since several layers may share this start time.
    storePosition(startFraction(layerIndex), layerIndex);
}

void PlaybackViewModel::stepLayer(int delta)
{
    const int last = std::max(static_cast<int>(job_->layers.size()) - 1, 0);
    // Widened so that a large delta cannot overflow int before the clamp.
    const long long wanted = static_cast<long long>(currentLayer()) + delta;
    if (delta > 0 && wanted > last) {
        // Past the last layer lies the end of the print, where a step forward then stays: going
        // back to the last layer's start would make "forward" move the knob back.
        if (!job_->layers.empty() && storedPosition_ < 1.0)
            movePosition(1.0);
        return;
    }
    seek(static_cast<int>(std::clamp<long long>(wanted, 0, last)));
}

Seconds PlaybackViewModel::timelineDuration() const
{
    // Never zero, because the position arithmetic divides by it.
    return job_->estimatedDuration.count() > 0.0 ? job_->estimatedDuration : Seconds{1.0};
}

void PlaybackViewModel::setPrintDuration(const PrintDuration& duration)
{
    if (printDuration_ == duration) {
        return;
    }
    printDuration_ = duration;
    emit printDurationChanged();
}

Seconds PlaybackViewModel::currentTime() const { return timelineDuration() * storedPosition_; }

int PlaybackViewModel::currentLayer() const
{
    // Takes precedence over the lookup by time, which could name another layer with the same
    // start.
    if (chosenLayer_) {
        return *chosenLayer_;
    }
    return job_->layerIndex(currentTime()).value_or(0);
}

double PlaybackViewModel::fractionInLayer() const
{
    const auto& layers = job_->layers;
    if (layers.empty()) {
        return 1.0;
    }
    const auto index = static_cast<std::size_t>(currentLayer());
    const double start = layers[index].startTime.count();
    const double end = index + 1 < layers.size() ? layers[index + 1].startTime.count() : timelineDuration().count();
    // A layer that takes no time counts as complete; the negated test also catches NaN.
    if (!(end - start > 0.0)) {
        return 1.0;
    }
    return std::clamp((currentTime().count() - start) / (end - start), 0.0, 1.0);
}

std::optional<float> PlaybackViewModel::currentSpeed() const
{
    if (job_->layers.empty()) {
        return std::nullopt;
    }
    const SegmentList& segments = job_->layers[static_cast<std::size_t>(currentLayer())].segments;
    if (segments.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<double>(segments.size());
    // With 10 segments, a fraction of 0.37 picks index 3, and 1.0 would give 10 and is held at 9.
    // Segments are weighted equally, whatever their length or duration.
    const auto index = static_cast<std::size_t>(std::clamp(std::trunc(fractionInLayer() * count), 0.0, count - 1.0));
    return segments[index].feedrate / 60.0f;
}

double PlaybackViewModel::depositedGrams() const
{
    if (!hasDepositTable_) {
        return job_->filamentMass() * std::clamp(storedPosition_, 0.0, 1.0);
    }
    const int layer = currentLayer();
    // Also reached by a job without layers, whose table is empty.
    if (layer < 0 || static_cast<std::size_t>(layer) >= depositedCumulative_.size()) {
        return job_->filamentMass();
    }
    const auto index = static_cast<std::size_t>(layer);
    const double before = index == 0 ? 0.0 : depositedCumulative_[index - 1];
    // With layers of 2, 3 and 5 mm, halfway through the third gives 5 + 2.5 = 7.5 mm, which is
    // then converted to mass.
    return job_->filament.mass(before + depositedPerLayer_[index] * fractionInLayer());
}

std::optional<double> PlaybackViewModel::currentLayerZ() const
{
    if (job_->layers.empty()) {
        return std::nullopt;
    }
    return job_->layers[static_cast<std::size_t>(currentLayer())].z;
}

QString PlaybackViewModel::hoverLabel(double z) const
{
    const auto& layers = job_->layers;
    if (layers.empty()) {
        return {};
    }
    // A binary search, so layer heights must not decrease. With layers at 0.2, 0.4 and 0.6, a z of
    // 0.3 finds 0.4; the small tolerance lets a z just above a layer's height still match it, and
    // a z above the top takes the last layer.
    const auto found =
        std::partition_point(layers.begin(), layers.end(), [&](const Layer& layer) { return layer.z < z - 0.0001; });
    const Layer& layer = found == layers.end() ? layers.back() : *found;
    const auto number = static_cast<std::int64_t>(&layer - layers.data()) + 1;
    return AppStrings::hoverLayer(number, static_cast<std::int64_t>(layers.size()), heightText(layer.z, QLocale()));
}

void PlaybackViewModel::movePosition(double position)
{
    if (position == storedPosition_) {
        return; // a layer chosen by a seek stays while the position does not move
    }
    storePosition(position, std::nullopt);
}

void PlaybackViewModel::storePosition(double position, std::optional<int> chosenLayer)
{
    // Must be read before the fields change, as currentLayer depends on both.
    const int layerBefore = currentLayer();
    const bool positionChanges = position != storedPosition_;
    storedPosition_ = position;
    chosenLayer_ = chosenLayer;
    if (positionChanges) {
        emit storedPositionChanged();
    }
    // A seek between layers with the same start leaves the position alone but still changes what
    // is shown.
    if (positionChanges || currentLayer() != layerBefore) {
        emit progressChanged();
    }
}

double PlaybackViewModel::startFraction(int layerIndex) const
{
    const double start = job_->layers[static_cast<std::size_t>(layerIndex)].startTime.count();
    // Clamped because a start time may lie beyond the timeline, for instance when the one-second
    // fallback is in use.
    return std::clamp(start / timelineDuration().count(), 0.0, 1.0);
}

} // namespace stratavue
