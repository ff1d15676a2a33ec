/*
 * Runs one document load at a time and turns what its worker reports into observed values and
 * scene layers. load hands the bytes to BackgroundWork, where the source's stream passes through
 * LayerPreparingStream and comes back to the GUI thread as LoadEvents. handle applies each event:
 * the header resets the scene, layers extend it, and Finished brings the job and the ready phase.
 * Every load carries a generation number, and cancel moves the current one on, so events and
 * failures of an earlier load are ignored. Exceptions end in fail, which cancels before it
 * publishes the failed phase.
 */
#include "Stratavue/Model/DocumentViewModel.h"

#include "GcodeCore/Cancelled.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/LayerPreparingStream.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"

#include <algorithm>
#include <variant>

namespace stratavue {

// One value of the loading thread: a stream element with what the scene prepared of it, or the end
// of the stream.
struct DocumentViewModel::LoadEvent {
    // Empty only on the event that ends the stream; handle returns on that one before it
    // dereferences this.
    std::optional<ParseProgress> progress;
    // Travels with its layer, so the scene receives both in the same append.
    std::shared_ptr<const DocumentScene::PreparedLayer> prepared;
    bool ended = false; // the loading thread's last value
};

namespace {

// The file named in the fallback error: the last path component ("/" for the root).
std::string lastPathComponent(const std::filesystem::path& url)
{
    // A path ending in a slash has no filename: "/prints/" gives an empty name and falls through
    // to its relative path, "prints/". For "/" that is empty too, so the whole path is returned.
    const std::string name = url.filename().string();
    if (!name.empty())
        return name;
    const std::string relative = url.relative_path().string();
    return relative.empty() ? url.string() : relative;
}

} // namespace

GcodeParser::Configuration DocumentViewModel::gcodeConfiguration()
{
    return GcodeParser::Configuration{65'536, 40'000'000};
}

STLSlicer::Configuration DocumentViewModel::stlConfiguration()
{
    return STLSlicer::Configuration{0.2, 3000.0f, 8'000'000};
}

DocumentViewModel::StreamSource DocumentViewModel::loaderStream()
{
    // The parser and slicer are built inside each call, so loads on different threads share
    // neither.
    return [](const SharedBytes& data, const std::filesystem::path& url, const ProgressCallback& onProgress,
              std::stop_token stop) {
        PrintJobLoader::load(data.span(), url, GcodeParser(gcodeConfiguration()), STLSlicer(stlConfiguration()),
                             onProgress, std::move(stop));
    };
}

DocumentViewModel::DocumentViewModel(std::unique_ptr<DocumentScene> scene, StreamSource source, QObject* parent)
    : QObject(parent), scene_(scene ? std::move(scene) : std::make_unique<PrintJobSceneAdapter>()),
      source_(source ? std::move(source) : loaderStream()), work_(std::make_unique<BackgroundWork>(this))
{}

DocumentViewModel::~DocumentViewModel()
{
    // Stops and joins the loading thread while everything it could reach still exists.
    work_.reset();
}

void DocumentViewModel::load(SharedBytes data, std::filesystem::path url)
{
    // Comes before the reset, so nothing queued by the earlier load can write into the cleared
    // values.
    cancel();
    reset();
    // After reset, which clears the format, and before the bytes are moved into produce.
    setFormat(PrintJobLoader::format(data.span(), url));
    url_ = url;
    completedSegments_ = 0;
    loading_ = true;
    // Both handlers below capture this number and compare it with the member when they run.
    const std::uint64_t generation = ++generation_;
    using LoadPost = std::function<void(LoadEvent)>;

    // The parser never waits for a layer's mesh: the layers are prepared over TBB's pool beside it.
    auto produce = [data = std::move(data), url = std::move(url), source = source_,
                    prepare = scene_->layerPreparer()](std::stop_token stop, const LoadPost& post) {
        LayerPreparingStream::run([&](const ProgressCallback& onProgress) { source(data, url, onProgress, stop); },
                                  prepare,
                                  [&](LayerPreparingStream::Value value) {
                                      post(LoadEvent{std::move(value.progress), std::move(value.prepared), false});
                                  });
        // Reached only when the source returns normally; an exception skips it and arrives through
        // loadFailed.
        post(LoadEvent{std::nullopt, nullptr, true});
    };
    work_->stream<LoadEvent>(
        std::move(produce), [this, generation](LoadEvent&& event) { handle(generation, std::move(event)); },
        [this, generation](WorkFailure&& failure) { loadFailed(generation, failure); });
}

void DocumentViewModel::loadFailed(std::uint64_t generation, const WorkFailure& failure)
{
    // A failure of a replaced or cancelled load must not touch the current document.
    if (generation != generation_)
        return;
    try {
        // Rethrown to sort it by type: a ParseError is shown as it is, while anything unexpected
        // is logged and shown as an unreadable file.
        failure.rethrow();
    } catch (const Cancelled&) {
        loading_ = false; // stopped by its own source: nothing to report
    } catch (const ParseError& error) {
        fail(error);
    } catch (...) {
        BackgroundWork::logFailure(failure);
        fail(ParseError::unreadable(lastPathComponent(url_)));
    }
}

void DocumentViewModel::reset()
{
    // Only observed values are put back here; load itself sets the url, the completed segments and
    // the loading flag.
    setPhase(Phase::loading());
    setHeader(std::nullopt);
    setJob(nullptr);
    setReadFraction(std::nullopt);
    setSegmentCount(0);
    setLayerCount(0);
    setFormat(std::nullopt);
}

void DocumentViewModel::cancel()
{
    // Values already queued for the GUI thread still hold the old number, so handle and loadFailed
    // drop them.
    ++generation_;
    loading_ = false;
    work_->cancel();
}

void DocumentViewModel::setFailed(ParseError error)
{
    // Written without setPhase, whose comparison would swallow a second failure equal to the
    // first.
    phase_ = Phase::failed(std::move(error));
    emit phaseChanged();
}

bool DocumentViewModel::isLoading() const { return loading_; }

void DocumentViewModel::handle(std::uint64_t generation, LoadEvent&& event)
{
    // An observer may start another load or cancel this one from any change signal: after each
    // write, nothing more of this load is applied unless it is still the current one.
    const auto current = [this, generation] { return generation == generation_; };
    if (!current())
        return;
    if (event.ended) {
        // Clears the flag also for a stream that ended without Finished.
        loading_ = false;
        return;
    }
    try {
        const ParseProgress& progress = *event.progress;
        if (const auto* ready = std::get_if<ParseProgress::HeaderReady>(&progress.value)) {
            setHeader(ready->header);
            if (current())
                scene_->load(ready->header);
        } else if (const auto* reading = std::get_if<ParseProgress::Reading>(&progress.value)) {
            // A total of 0 bytes leaves the fraction unknown instead of dividing by zero; 3 of 12
            // bytes gives 0.25.
            setReadFraction(reading->totalBytes > 0
                                ? std::optional<double>(double(reading->bytesRead) / double(reading->totalBytes))
                                : std::nullopt);
            if (current())
                setSegmentCount(reading->segmentCount);
        } else if (const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&progress.value)) {
            // Appended before the counts are written, so the layer count read from the scene below
            // takes this layer in.
            scene_->append(completed->layer, std::move(event.prepared));
            if (!current())
                return;
            // Sliced models report no reading progress: the completed layers are what counts.
            completedSegments_ += std::int64_t(completed->layer.segments.size());
            setLayerCount(scene_->layerCount());
            // The larger of the two keeps the count from falling: with 5,000 segments already
            // reported and 4,200 in the appended layers it stays at 5,000. Without any reading
            // progress it follows the layers.
            if (current())
                setSegmentCount(std::max(segmentCount_, completedSegments_));
        } else if (const auto* finished = std::get_if<ParseProgress::Finished>(&progress.value)) {
            const std::shared_ptr<const PrintJob> job = finished->job;
            // Cleared before the first signal, so an observer of jobChanged already finds the load
            // over.
            loading_ = false;
            setJob(job);
            if (!current())
                return;
            scene_->finishLoading(*job);
            // The job's own totals replace the running counts gathered during the load.
            setSegmentCount(std::int64_t(job->segmentCount()));
            if (current())
                setLayerCount(std::int64_t(job->layers.size()));
            // Also completes the fraction for sources that never reported any reading progress.
            if (current())
                setReadFraction(1.0);
            // Last, so that an observer of the ready phase finds the job, the scene and the counts
            // complete.
            if (current())
                setPhase(Phase::ready());
        }
    } catch (const ParseError& error) {
        // If an observer started another load before the throw, the error belongs to the old one
        // and is dropped.
        if (current())
            fail(error);
    } catch (const std::exception&) {
        if (current())
            fail(ParseError::unreadable(lastPathComponent(url_)));
    }
}

void DocumentViewModel::fail(const ParseError& error)
{
    // Cancelling first makes the remaining events of this load stale, so none of them can change
    // the values after the failure.
    cancel();
    setPhase(Phase::failed(error));
}

void DocumentViewModel::setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void DocumentViewModel::setHeader(std::optional<PrintHeader> header)
{
    if (header == header_)
        return;
    header_ = std::move(header);
    emit headerChanged();
}

void DocumentViewModel::setJob(std::shared_ptr<const PrintJob> job)
{
    job_ = std::move(job);
    emit jobChanged();
}

void DocumentViewModel::setReadFraction(std::optional<double> fraction)
{
    if (fraction == readFraction_)
        return;
    readFraction_ = fraction;
    emit readFractionChanged();
}

void DocumentViewModel::setSegmentCount(std::int64_t count)
{
    if (count == segmentCount_)
        return;
    segmentCount_ = count;
    emit segmentCountChanged();
}

void DocumentViewModel::setLayerCount(std::int64_t count)
{
    if (count == layerCount_)
        return;
    layerCount_ = count;
    emit layerCountChanged();
}

void DocumentViewModel::setFormat(std::optional<PrintJobLoader::Format> format)
{
    if (format == format_)
        return;
    format_ = format;
    emit formatChanged();
}

} // namespace stratavue
