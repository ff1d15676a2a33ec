/*
 * Prepares the text side of a document in the background: its G-code bytes, line index and line
 * store, then a live layer mapper. load reads the bytes on one worker and publish stores the
 * outcome on the GUI thread; attach takes layer starts and segment kinds from the parsed job on a
 * second. The mapper needs results of both, so each path ends by trying to start it, and the two
 * may finish in either order. A mesh has no text and skips the load worker.
 */
#include "Stratavue/Model/DocumentSourceModel.h"

#include "GcodeCore/PrintJobLoader.h"
#include "Stratavue/Model/BackgroundWork.h"

namespace stratavue {

namespace {

// What the loading thread made of the document's bytes.
struct LoadedText {
    std::optional<SharedBytes> text; // none: a plate archive whose G-code entry cannot be read
    GcodeLineIndex index;
    std::optional<GcodeLineStore::Scan> scan; // none: too many lines to number
};

// What the text side takes from an attached job.
struct JobFacts {
    std::unordered_map<std::int64_t, int> layerStarts;
    std::vector<SegmentKind> presentKinds;
};

} // namespace

std::optional<SharedBytes> DocumentSourceModel::gcodeText(const SharedBytes& data, bool isArchive)
{
    if (!isArchive)
        return data;
    // The entry the reader parses: the first ".gcode" entry in name order.
    auto entry = PrintJobLoader::embeddedGcode(data.span());
    if (!entry)
        return std::nullopt;
    return SharedBytes(std::move(*entry));
}

// An empty textSource falls back to gcodeText; a null mapperBuilder is accepted and means no
// mapper is ever built.
DocumentSourceModel::DocumentSourceModel(std::shared_ptr<const LiveLayerMapperBuilder> mapperBuilder,
                                         TextSource textSource, QObject* parent)
    : QObject(parent), mapperBuilder_(std::move(mapperBuilder)),
      textSource_(textSource ? std::move(textSource) : TextSource(&DocumentSourceModel::gcodeText)),
      loadWork_(std::make_unique<BackgroundWork>(this)), factsWork_(std::make_unique<BackgroundWork>(this)),
      mapperWork_(std::make_unique<BackgroundWork>(this))
{}

DocumentSourceModel::~DocumentSourceModel()
{
    // Stops and joins the workers while everything they could reach still exists.
    loadWork_.reset();
    factsWork_.reset();
    mapperWork_.reset();
}

void DocumentSourceModel::load(SharedBytes data, const std::filesystem::path& url)
{
    const PrintJobLoader::Format format = PrintJobLoader::format(data.span(), url);
    // A 3MF file counts as a mesh only without embedded G-code. With it, isMesh is false and
    // isArchive below is true, so the text comes from the archive's entry.
    const bool isMesh = format == PrintJobLoader::Format::stl || (format == PrintJobLoader::Format::threeMF &&
                                                                  !PrintJobLoader::containsEmbeddedGcode(data.span()));
    if (isMesh != isMeshSource_) {
        isMeshSource_ = isMesh;
        emit isMeshSourceChanged();
    }
    // Here loadFinished is emitted before load returns, so a listener must already be connected.
    if (isMesh) {
        emit loadFinished();
        return;
    }
    loading_ = true;
    const bool isArchive = format == PrintJobLoader::Format::threeMF;
    // The worker captures its inputs by value and not this, so it reads no member while the GUI
    // thread changes them.
    loadWork_->start<LoadedText>(
        [data = std::move(data), isArchive, textOf = textSource_](std::stop_token stop) {
            LoadedText loaded;
            loaded.text = textOf(data, isArchive);
            // A stopped run may return half-filled data: start drops the result once a stop is
            // requested. Missing text without a stop does reach publish.
            if (!loaded.text || stop.stop_requested())
                return loaded;
            loaded.index = GcodeLineIndex::of(loaded.text->span());
            if (stop.stop_requested())
                return loaded;
            loaded.scan = GcodeLineStore::countLines(loaded.text->span());
            return loaded;
        },
        [this](LoadedText&& loaded) {
            publish(std::move(loaded.text), std::move(loaded.index), std::move(loaded.scan));
        },
        [this](WorkFailure&& failure) {
            // The text could not be read: the load ends with nothing to publish rather than never,
            // and the pane says so.
            BackgroundWork::logFailure(failure);
            loading_ = false;
            if (!isTextUnreadable_) {
                isTextUnreadable_ = true;
                emit isTextUnreadableChanged();
            }
            emit loadFinished();
        });
}

void DocumentSourceModel::publish(std::optional<SharedBytes> text, GcodeLineIndex index,
                                  std::optional<GcodeLineStore::Scan> scan)
{
    // Cleared before the signals, so that their slots already see the load as ended.
    loading_ = false;
    if (!text) {
        emit loadFinished();
        return;
    }
    if (!(text_ && *text_ == *text)) {
        text_ = *text;
        emit textChanged();
    }
    if (!(index == lineIndex_)) {
        // Copied, not moved: the line store below still needs the index.
        lineIndex_ = index;
        emit lineIndexChanged();
    }
    if (scan) {
        lineStore_ = std::make_unique<GcodeLineStore>(*text, std::move(index), std::move(*scan));
        emit lineStoreChanged();
    } else {
        isTextTooLong_ = true;
    }
    startLiveMapperIfReady();
    emit loadFinished();
}

// A cancelled run delivers neither result nor failure, so no loadFinished follows from it.
void DocumentSourceModel::cancelLoad()
{
    loading_ = false;
    loadWork_->cancel();
}

void DocumentSourceModel::attach(std::shared_ptr<const PrintJob> job)
{
    // Only the first job with layers is kept. A job without layers leaves the count at 0, so a
    // later attach is still accepted.
    if (layerCount_ != 0 || !job)
        return;
    layerCount_ = std::int64_t(job->layers.size());
    // Both facts may scan every segment (a sliced model has no source lines): off the GUI thread.
    factsWork_->start<JobFacts>(
        [job](std::stop_token) {
            return JobFacts{job->layerStartLines(), job->presentKinds()};
        },
        [this](JobFacts&& facts) {
            if (facts.layerStarts != layerStarts_) {
                layerStarts_ = std::move(facts.layerStarts);
                emit layerStartsChanged();
            }
            // Must come after layerStarts_ is set, since the mapper needs it. If the text is not
            // there yet, this does nothing and publish tries again.
            startLiveMapperIfReady();
            if (facts.presentKinds != presentKinds_) {
                presentKinds_ = std::move(facts.presentKinds);
                emit presentKindsChanged();
            }
        });
}

void DocumentSourceModel::stop()
{
    cancelLoad();
    factsWork_->cancel();
    mapperWork_->cancel();
}

bool DocumentSourceModel::isLoading() const { return loading_; }

// Called from publish and from the facts handler; the call that finds text, layer starts and a
// layer count of at least 1 starts the build. mapperStarted_ then blocks a second one, even while
// the first is running or after it yielded no mapper.
void DocumentSourceModel::startLiveMapperIfReady()
{
    if (liveMapper_ || mapperStarted_ || !text_ || layerStarts_.empty() || layerCount_ < 1 || !mapperBuilder_)
        return;
    mapperStarted_ = true;
    mapperWork_->start<std::optional<LiveLayerMapper>>(
        [builder = mapperBuilder_, text = *text_, starts = layerStarts_, count = layerCount_](std::stop_token stop) {
            return builder->build(text, starts, count, stop);
        },
        [this](std::optional<LiveLayerMapper>&& mapper) {
            // A build that yields nothing equals the still empty liveMapper_, so no signal is
            // sent.
            if (mapper == liveMapper_)
                return;
            liveMapper_ = std::move(mapper);
            emit liveMapperChanged();
        });
}

} // namespace stratavue
