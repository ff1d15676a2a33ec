#pragma once

#include "GcodeCore/ParseError.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeText/SharedBytes.h"
#include "Stratavue/Model/DocumentScene.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace stratavue {

class BackgroundWork;
struct WorkFailure;

// The load road of one opened file: reads the bytes into a print job on a worker thread, keeps
// the progress the loading screen shows and grows the document's scene layer by layer, ending
// ready with the job or failed with a parse error. GUI thread only; the worker joins before
// the model goes.
class DocumentViewModel : public QObject {
    Q_OBJECT
public:
    // Where the load stands. Two failures are equal when their errors are.
    struct Phase {
        enum class Kind : std::uint8_t { failed, loading, ready };
        Kind kind = Kind::loading;
        std::optional<ParseError> error; // set exactly when failed

        static Phase loading() { return {}; }
        static Phase ready() { return {Kind::ready, std::nullopt}; }
        static Phase failed(ParseError error) { return {Kind::failed, std::move(error)}; }
        bool operator==(const Phase&) const = default;
    };

    // The reader settings of a document load.
    static GcodeParser::Configuration gcodeConfiguration();
    static STLSlicer::Configuration stlConfiguration();

    // What the loading thread runs: reports the stream of the bytes through onProgress, Finished
    // last, or throws ParseError or Cancelled. Thread-safe.
    using StreamSource = std::function<void(const SharedBytes& data, const std::filesystem::path& url,
                                            const ProgressCallback& onProgress, std::stop_token stop)>;
    // PrintJobLoader with the configurations above.
    static StreamSource loaderStream();

    // The scene is kept for the model's whole life; null makes the drawn PrintJobScene. An
    // empty source reads with loaderStream().
    explicit DocumentViewModel(std::unique_ptr<DocumentScene> scene = nullptr, StreamSource source = {},
                               QObject* parent = nullptr);
    ~DocumentViewModel() override;

    // Starts reading the bytes and returns at once. url names the print job's source and the
    // file in the fallback error. Cancels an earlier load first: nothing of it reaches the model
    // or the scene afterwards.
    void load(SharedBytes data, std::filesystem::path url);
    // Every observed value back to its start; the scene keeps its layers until the next header.
    void reset();
    // Stops the running load; the values stay where it left them.
    void cancel();
    // Sets a failure found outside the load (the comparison window's unreadable file); always notifies.
    void setFailed(ParseError error);

    const Phase& phase() const { return phase_; }
    const std::optional<PrintHeader>& header() const { return header_; }
    const std::shared_ptr<const PrintJob>& job() const { return job_; }
    std::optional<double> readFraction() const { return readFraction_; }
    std::int64_t segmentCount() const { return segmentCount_; }
    std::int64_t layerCount() const { return layerCount_; }
    std::optional<PrintJobLoader::Format> format() const { return format_; }
    // True from load until the worker of that load has delivered its last value or was cancelled.
    bool isLoading() const;

    DocumentScene& scene() { return *scene_; }
    const DocumentScene& scene() const { return *scene_; }

signals:
    // Each notifies only when the value changed, but jobChanged, which every write emits.
    void phaseChanged();
    void headerChanged();
    void jobChanged();
    void readFractionChanged();
    void segmentCountChanged();
    void layerCountChanged();
    void formatChanged();

private:
    struct LoadEvent;
    void handle(std::uint64_t generation, LoadEvent&& event);
    // The loading thread ended on an exception: the document fails with its parse error, or as
    // unreadable.
    void loadFailed(std::uint64_t generation, const WorkFailure& failure);
    void fail(const ParseError& error);

    void setPhase(Phase phase);
    void setHeader(std::optional<PrintHeader> header);
    void setJob(std::shared_ptr<const PrintJob> job);
    void setReadFraction(std::optional<double> fraction);
    void setSegmentCount(std::int64_t count);
    void setLayerCount(std::int64_t count);
    void setFormat(std::optional<PrintJobLoader::Format> format);

    std::unique_ptr<DocumentScene> scene_;
    StreamSource source_;
    Phase phase_;
    std::optional<PrintHeader> header_;
    std::shared_ptr<const PrintJob> job_;
    std::optional<double> readFraction_;
    std::int64_t segmentCount_ = 0;
    std::int64_t layerCount_ = 0;
    std::optional<PrintJobLoader::Format> format_;

    std::filesystem::path url_;
    std::int64_t completedSegments_ = 0; // segments of the layers appended by this load
    std::uint64_t generation_ = 0;       // bumped by every load, reset and cancel
    bool loading_ = false;
    std::unique_ptr<BackgroundWork> work_;
};

} // namespace stratavue
