#include "GcodeExport/TimelapseExporter.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeExport/AnimatedGIFWriter.h"
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/FrameSink.h"
#include "GcodeExport/PrintFraming.h"
#include "GcodeExport/TimelapseDrawers.h"
#include "GcodeExport/TimelapseExporterReaper.h"
#include "GcodeExport/TimelapseFrames.h"
#include "GcodeExport/VideoWriter.h"
#include "GcodeRender/GL/OpenGLThreads.h"
#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/SegmentFilter.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace stratavue {

namespace {

// Frames claimed by a drawing thread but not yet taken by the encoder, beyond one per drawing thread: enough to keep
// the encoder busy while the next ones are drawn, few enough that a large frame size holds little memory.
constexpr std::size_t framesWaitingBeyondDrawers = 1;
constexpr std::size_t mostDrawers = 4;
constexpr double captionOrigin = 36.0;
constexpr double captionFontSize = 34.0;

// The range's layers on the plate, in the studio's dress; the scene's layer 0 is the range's first.
std::shared_ptr<PrintJobScene> buildScene(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                          bool hidesTravels, TimelapseLayerSpan span, std::stop_token stop)
{
    const SegmentFilter filter = SegmentFilter::defaultFilter();
    const auto layerCount = static_cast<std::int64_t>(job.layers.size());
    const std::int64_t first = std::min(span.first, layerCount);
    const std::int64_t end = std::clamp(span.last + 1, first, layerCount);
    const std::span<const Layer> layers(job.layers.data() + first, static_cast<std::size_t>(end - first));
    return makeExportScene(job, studio, plateSize, layers, std::move(stop),
                           hidesTravels ? filter : filter | SegmentFilter(SegmentFilter::travels));
}

std::unique_ptr<FrameSink> makeSink(const std::filesystem::path& destination, const ExportSettings& settings)
{
    if (settings.format == ExportFormat::gif)
        return std::make_unique<AnimatedGIFWriter>(destination, settings);
    return std::make_unique<VideoWriter>(destination, settings);
}

} // namespace

// One export, from its start to its end. The builder thread makes the scene. The GUI thread makes the renderers'
// surfaces and hands scene and renderers to the drawing threads, one renderer each, which make their renderer's
// context, draw, and free both before they end; the encoder thread makes the sink once a renderer can draw and owns
// it until it is joined. The drawing threads claim the frames in order, each showing its frame's layers in the one
// scene and reading them into its renderer's input in turn, then draw side by side; the encoder takes the frames in
// order. Where OpenGL may not be used off the GUI thread, the GUI thread draws instead, one frame per turn of its
// event loop.
class TimelapseExporter::Run {
public:
    Run(std::shared_ptr<const PrintJob> job, StudioStyle studio, glm::vec2 plateSize, ExportSettings settings,
        std::filesystem::path destination, Caption overlay, Handlers handlers, std::vector<double> sample,
        std::size_t drawers);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // GUI thread, once joinThreads() returned: frees what the GUI thread made (the renderers' surfaces).
    ~Run();

    void cancel() { stop_.request_stop(); }
    // GUI thread: stops the export and drops whatever it posts from now on; no handler is called again.
    void stopListening();
    // Any thread but the GUI thread, after stopListening(): waits for the export's threads, then
    // removes a file that was finished but never handed over and lets go of the scene.
    void joinThreads();

private:
    // A frame whose scene a renderer has read: what is left to do is drawing it and burning its caption in.
    struct ClaimedFrame {
        std::int64_t index = 0;
        std::optional<QString> caption;
    };

    // Runs fn on the GUI thread in a later event-loop turn, unless the export is gone by then.
    template <typename Fn>
    void post(Fn fn)
    {
        QMetaObject::invokeMethod(
            context_,
            [gone = gone_, fn = std::move(fn)]() mutable {
                if (!*gone)
                    fn();
            },
            Qt::QueuedConnection);
    }

    // GUI thread.
    // printCorners: the print to frame, in world metres.
    // drawers: what bounds the drawing threads for this scene.
    void sceneBuilt(std::shared_ptr<PrintJobScene> scene, std::vector<glm::vec3> printCorners,
                    TimelapseDrawers drawers);
    void startDrawers();
    void drawNextFrameHere();
    float topOfSpan() const;
    void report(const ExportProgress& progress);
    void writingFinished(const std::filesystem::path& file);
    void end(std::exception_ptr error);
    template <typename Arg>
    void callHandler(const std::function<void(Arg)>& handler, const std::decay_t<Arg>& value);

    // Builder thread.
    void build();
    // Drawing threads (the GUI thread where it draws).
    void draw(FrameRenderer& renderer, std::stop_token stop);
    void drawFrames(FrameRenderer& renderer, std::stop_token stop);
    void drawingEnded();
    std::optional<ClaimedFrame> claimFrame(FrameRenderer& renderer, std::stop_token stop);
    bool hasRoom() const;
    ClaimedFrame readFrame(FrameRenderer& renderer, std::int64_t frame);
    QImage finishFrame(FrameRenderer& renderer, const ClaimedFrame& frame) const;
    void queueFrame(std::int64_t index, QImage frame);
    void rendererReady();
    void drawingFailed(std::exception_ptr error);
    QString caption(const TimelapseFramePosition& position) const;
    // Encoder thread.
    void encode();
    bool waitForRenderer(std::stop_token stop);
    QImage takeFrame(std::stop_token stop);
    void waitForDrawingEnd();
    std::exception_ptr reasonToReport(std::exception_ptr error);

    QObject* context_; // deleted last, after the threads that post to it are joined
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
    bool ended_ = false;

    const std::shared_ptr<const PrintJob> job_;
    const StudioStyle studio_;
    const glm::vec2 plateSize_;
    const ExportSettings settings_;
    const std::filesystem::path destination_;
    const Caption overlay_;
    const Handlers handlers_;
    const TimelapseLayerSpan span_;
    const std::vector<double> sample_;
    const std::int64_t frameCount_; // the frames written
    const bool drawsOnGuiThread_;
    const std::size_t wantedDrawers_;
    std::stop_source stop_;

    // Set on the GUI thread before the drawing threads start; the drawing threads' until they are joined.
    std::shared_ptr<PrintJobScene> scene_;
    std::vector<std::unique_ptr<FrameRenderer>> renderers_; // one per drawing thread
    // Frames claimed but not yet taken by the encoder: one being drawn by each drawing thread, and a few drawn.
    std::int64_t framesAhead_ = 1 + static_cast<std::int64_t>(framesWaitingBeyondDrawers);
    std::optional<PrintFraming> framing_;
    float distance_ = 1.0f;

    // The scene's display state, the next frame to claim and the captions, under sceneMutex_: a frame is
    // claimed and read into its renderer's input at once, so that frames are read, and captioned, in order.
    std::mutex sceneMutex_;
    std::int64_t nextFrame_ = 0;
    // Made one at a time: the window system's connection is shared by the drawing threads.
    std::mutex contextMutex_;

    // Shared by the drawing and encoder threads, under mutex_ (taken after sceneMutex_ where both are).
    mutable std::mutex mutex_;
    std::condition_variable_any frameWaiting_; // a frame was queued, a renderer is ready, or the drawing ended
    std::condition_variable_any roomFreed_;    // the encoder took a frame
    std::map<std::int64_t, QImage> frames_;    // drawn, by index, until the encoder takes them
    std::int64_t framesTaken_ = 0;             // by the encoder, in order
    bool rendererReady_ = false;
    std::size_t drawersRunning_ = 0;
    bool drawing_ = true;            // a drawing thread still has a renderer or the scene
    bool drawingWaits_ = false;      // there was no room when the GUI thread came to draw
    std::exception_ptr renderError_; // the first a drawing thread met

    // The encoder's until it is joined.
    std::unique_ptr<FrameSink> sink_;

    std::jthread builder_;
    std::vector<std::jthread> drawers_;
    std::jthread encoder_;
};

TimelapseExporter::Run::Run(std::shared_ptr<const PrintJob> job, StudioStyle studio, glm::vec2 plateSize,
                            ExportSettings settings, std::filesystem::path destination, Caption overlay,
                            Handlers handlers, std::vector<double> sample, std::size_t drawers)
    : context_(new QObject), job_(job ? std::move(job) : std::make_shared<const PrintJob>()),
      studio_(std::move(studio)), plateSize_(plateSize), settings_(std::move(settings)),
      destination_(std::move(destination)), overlay_(std::move(overlay)), handlers_(std::move(handlers)),
      span_(clampLayerRange(settings_.layerRange, static_cast<std::int64_t>(job_->layers.size()))),
      sample_(std::move(sample)),
      frameCount_(sample_.empty() ? settings_.frameCount() : static_cast<std::int64_t>(sample_.size())),
      drawsOnGuiThread_(!openGLOffTheGuiThread()),
      wantedDrawers_(drawsOnGuiThread_ ? 1 : std::max<std::size_t>(1, drawers)), drawing_(!drawsOnGuiThread_)
{
    post([this] { report(ExportProgress::preparing()); });
    builder_ = std::jthread([this] { build(); });
}

void TimelapseExporter::Run::stopListening()
{
    *gone_ = true;
    stop_.request_stop();
}

void TimelapseExporter::Run::joinThreads()
{
    if (builder_.joinable())
        builder_.join();
    for (std::jthread& drawer : drawers_)
        if (drawer.joinable())
            drawer.join();
    if (encoder_.joinable())
        encoder_.join();
    // A file finished after the caller stopped listening was never handed over: take it back. Only the export's own
    // file goes: its sink leaves whatever stood at the destination before untouched until it finishes.
    if (!ended_ && sink_)
        sink_->cancel();
    sink_.reset();
    // Where the drawing threads drew, they let go of the scene already; a scene built but never drawn goes here.
    scene_.reset();
}

TimelapseExporter::Run::~Run()
{
    for (std::unique_ptr<FrameRenderer>& renderer : renderers_) {
        renderer->acquire();
        renderer.reset();
    }
    // The reaper destroys a run in a turn of its own, never inside a delivery to the context.
    delete context_;
}

void TimelapseExporter::Run::build()
{
    try {
        auto built = buildScene(*job_, studio_, plateSize_, settings_.hidesTravels, span_, stop_.get_token());
        // Every layer laid out now, so that showing a frame's layers changes only which parts are drawn: the
        // indices the renderers upload stay as they are while the drawing threads read the scene in turn.
        built->showAllLayers();
        auto corners = framedPrintCorners(*built, job_->bounds, topOfSpan());
        const TimelapseDrawers drawers{wantedDrawers_, uploadedBytes(*built), availableMemoryBytes()};
        // A scene no one will draw is freed here, not by the GUI thread dropping the delivery.
        if (stop_.stop_requested())
            throw Cancelled();
        post([this, built = std::move(built), corners = std::move(corners), drawers]() mutable {
            sceneBuilt(std::move(built), std::move(corners), drawers);
        });
    } catch (...) {
        post([this, error = std::current_exception()] { end(error); });
    }
}

void TimelapseExporter::Run::sceneBuilt(std::shared_ptr<PrintJobScene> scene, std::vector<glm::vec3> printCorners,
                                        TimelapseDrawers drawers)
{
    if (ended_)
        return;
    if (stop_.stop_requested()) {
        end(std::make_exception_ptr(Cancelled()));
        return;
    }
    try {
        scene_ = std::move(scene);
        // Made before the sink, so that a machine that cannot draw leaves the destination alone. Off the GUI
        // thread, the drawing threads make what takes long (context, shaders, frame buffers): the encoder makes
        // the sink once one is ready.
        const auto setUp =
            drawsOnGuiThread_ ? FrameRenderer::ContextSetUp::now : FrameRenderer::ContextSetUp::byTheDrawingThread;
        const std::size_t drawerCount = drawers.count();
        framesAhead_ = static_cast<std::int64_t>(drawerCount + framesWaitingBeyondDrawers);
        for (std::size_t drawer = 0; drawer < drawerCount; ++drawer) {
            renderers_.push_back(std::make_unique<FrameRenderer>(settings_.resolution, setUp));
            renderers_.back()->setScene(scene_);
        }
        framing_.emplace(std::move(printCorners), renderers_.front()->size());
        distance_ = timelapseDistance(*framing_, settings_.cameraMotion, settings_.frameCount());
    } catch (...) {
        end(std::current_exception());
        return;
    }
    if (drawsOnGuiThread_) {
        rendererReady();
        encoder_ = std::jthread([this] { encode(); });
        post([this] { drawNextFrameHere(); });
        return;
    }
    startDrawers();
}

// A frame of a big print takes seconds to draw: the drawing threads have the renderers from here.
void TimelapseExporter::Run::startDrawers()
{
    drawersRunning_ = renderers_.size();
    for (std::unique_ptr<FrameRenderer>& renderer : renderers_)
        renderer->release();
    encoder_ = std::jthread([this] { encode(); });
    for (std::unique_ptr<FrameRenderer>& renderer : renderers_)
        drawers_.emplace_back([this, &renderer = *renderer] { draw(renderer, stop_.get_token()); });
}

// Where OpenGL stays on the GUI thread: one frame per turn, so that input and timers get their turn in between.
void TimelapseExporter::Run::drawNextFrameHere()
{
    if (ended_ || stop_.stop_requested() || nextFrame_ >= frameCount_)
        return;
    {
        const std::lock_guard lock(mutex_);
        if (!hasRoom()) {
            // The encoder asks for the next drawing when it takes a frame and so frees a slot.
            drawingWaits_ = true;
            return;
        }
    }
    FrameRenderer& renderer = *renderers_.front();
    try {
        const ClaimedFrame frame = readFrame(renderer, nextFrame_);
        queueFrame(frame.index, finishFrame(renderer, frame));
    } catch (...) {
        drawingFailed(std::current_exception());
        return;
    }
    if (++nextFrame_ < frameCount_)
        post([this] { drawNextFrameHere(); });
}

void TimelapseExporter::Run::draw(FrameRenderer& renderer, std::stop_token stop)
{
    renderer.acquire();
    try {
        {
            const std::lock_guard lock(contextMutex_);
            renderer.makeContext();
        }
        rendererReady();
        drawFrames(renderer, stop);
    } catch (...) {
        drawingFailed(std::current_exception());
    }
    // What drawing needed is freed here, not on the GUI thread: the OpenGL objects with the context, then the scene.
    renderer.dropContext();
    renderer.release();
    drawingEnded();
}

// The last drawing thread to end frees the scene, which the others' renderers no longer hold.
void TimelapseExporter::Run::drawingEnded()
{
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        last = --drawersRunning_ == 0;
    }
    if (!last)
        return;
    scene_.reset();
    {
        const std::lock_guard lock(mutex_);
        drawing_ = false;
    }
    frameWaiting_.notify_all();
}

void TimelapseExporter::Run::drawFrames(FrameRenderer& renderer, std::stop_token stop)
{
    while (const std::optional<ClaimedFrame> frame = claimFrame(renderer, stop))
        queueFrame(frame->index, finishFrame(renderer, *frame));
}

// The next frame, once there is room for it, read into the renderer's input; none once every frame is claimed or the
// export stops.
std::optional<TimelapseExporter::Run::ClaimedFrame> TimelapseExporter::Run::claimFrame(FrameRenderer& renderer,
                                                                                       std::stop_token stop)
{
    const std::lock_guard sceneLock(sceneMutex_);
    {
        std::unique_lock lock(mutex_);
        const bool room = roomFreed_.wait(lock, stop, [this] { return nextFrame_ >= frameCount_ || hasRoom(); });
        if (!room || stop.stop_requested() || nextFrame_ >= frameCount_)
            return std::nullopt;
    }
    return readFrame(renderer, nextFrame_++);
}

// Under mutex_.
bool TimelapseExporter::Run::hasRoom() const { return nextFrame_ - framesTaken_ < framesAhead_; }

// Shows the frame's layers and reads them, with the frame's camera, into the renderer's input.
TimelapseExporter::Run::ClaimedFrame TimelapseExporter::Run::readFrame(FrameRenderer& renderer, std::int64_t frame)
{
    const TimelapseFramePosition position =
        sample_.empty() ? timelapseFramePosition(frame, frameCount_, span_)
                        : timelapseFramePositionAt(sample_[static_cast<std::size_t>(frame)], span_);
    scene_->showLayer(position.layer - span_.first, position.fraction);
    renderer.setCamera(timelapseCamera(*framing_, distance_, settings_.cameraMotion, position.progress));
    renderer.readScene();
    ClaimedFrame claimed{frame, std::nullopt};
    if (settings_.burnsInOverlay && overlay_)
        claimed.caption = caption(position);
    return claimed;
}

QImage TimelapseExporter::Run::finishFrame(FrameRenderer& renderer, const ClaimedFrame& frame) const
{
    QImage image = renderer.renderRead();
    if (frame.caption)
        FrameRenderer::drawOverlay(image, *frame.caption, captionOrigin, captionFontSize);
    return image;
}

void TimelapseExporter::Run::queueFrame(std::int64_t index, QImage frame)
{
    {
        const std::lock_guard lock(mutex_);
        frames_.emplace(index, std::move(frame));
    }
    frameWaiting_.notify_all();
}

void TimelapseExporter::Run::rendererReady()
{
    {
        const std::lock_guard lock(mutex_);
        rendererReady_ = true;
    }
    frameWaiting_.notify_all();
}

// The encoder notices the stop, removes its file and reports the first such error; the other drawing threads stop.
void TimelapseExporter::Run::drawingFailed(std::exception_ptr error)
{
    {
        const std::lock_guard lock(mutex_);
        if (!renderError_)
            renderError_ = std::move(error);
    }
    stop_.request_stop();
}

// The height the video's print reaches: that of the range's last layer. The print's bounds are framed
// up to it, so that a range low in the print is not lost at the bottom of the frame.
float TimelapseExporter::Run::topOfSpan() const
{
    const auto layerCount = static_cast<std::int64_t>(job_->layers.size());
    if (span_.last < 0 || span_.last >= layerCount)
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(job_->layers[static_cast<std::size_t>(span_.last)].z);
}

// The time in the print where the frame stands, so that the frame showing the whole print says the print's
// duration, as the window does: the layer's start, and the part drawn of the time until the next layer starts (the
// print's end after the last layer). A layer drawn whole says that end exactly, which a sum could miss by a hair and
// so lose a minute in the text.
QString TimelapseExporter::Run::caption(const TimelapseFramePosition& position) const
{
    const std::int64_t layer = position.layer;
    const auto layerCount = static_cast<std::int64_t>(job_->layers.size());
    if (layer < 0 || layer >= layerCount)
        return overlay_(layer, layerCount, Seconds{0.0});
    const auto index = static_cast<std::size_t>(layer);
    const Seconds start = job_->layers[index].startTime;
    const Seconds end = layer + 1 < layerCount ? job_->layers[index + 1].startTime : job_->estimatedDuration;
    if (end <= start || position.fraction <= 0.0)
        return overlay_(layer, layerCount, start);
    if (position.fraction >= 1.0)
        return overlay_(layer, layerCount, end);
    return overlay_(layer, layerCount, start + (end - start) * position.fraction);
}

void TimelapseExporter::Run::encode()
{
    const std::stop_token stop = stop_.get_token();
    try {
        if (!waitForRenderer(stop))
            throw Cancelled();
        sink_ = makeSink(destination_, settings_);
        for (std::int64_t frame = 0; frame < frameCount_; ++frame) {
            sink_->append(takeFrame(stop), stop);
            post([this, done = frame + 1] { report(ExportProgress::rendering(done, frameCount_)); });
        }
        if (stop.stop_requested())
            throw Cancelled();
        post([this] { report(ExportProgress::finishing()); });
        std::filesystem::path written = sink_->finish();
        // The drawing threads free the renderers and the scene meanwhile: the GUI thread, which joins it, must
        // not wait for that.
        waitForDrawingEnd();
        post([this, written = std::move(written)] { writingFinished(written); });
    } catch (...) {
        if (sink_)
            sink_->cancel();
        stop_.request_stop();
        post([this, error = reasonToReport(std::current_exception())] { end(error); });
    }
}

// False when the export stops before the renderer can draw: the sink is then never made.
bool TimelapseExporter::Run::waitForRenderer(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    return frameWaiting_.wait(lock, stop, [this] { return rendererReady_; }) && !stop.stop_requested();
}

void TimelapseExporter::Run::waitForDrawingEnd()
{
    std::unique_lock lock(mutex_);
    frameWaiting_.wait(lock, [this] { return !drawing_; });
}

// Waits for the drawing threads to stop, so that the export's end is not reported while a frame is still being drawn:
// whoever destroys the export then does not wait for that frame.
std::exception_ptr TimelapseExporter::Run::reasonToReport(std::exception_ptr error)
{
    waitForDrawingEnd();
    const std::lock_guard lock(mutex_);
    // A frame that could not be drawn stopped the encoder: that is the reason to report.
    return renderError_ ? renderError_ : error;
}

QImage TimelapseExporter::Run::takeFrame(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    const auto next = [this] { return frames_.find(framesTaken_); };
    if (!frameWaiting_.wait(lock, stop, [&] { return next() != frames_.end(); }) || stop.stop_requested())
        throw Cancelled();
    const auto found = next();
    QImage frame = std::move(found->second);
    frames_.erase(found);
    ++framesTaken_;
    const bool guiThreadWaits = std::exchange(drawingWaits_, false);
    lock.unlock();
    roomFreed_.notify_all();
    if (guiThreadWaits)
        post([this] { drawNextFrameHere(); });
    return frame;
}

void TimelapseExporter::Run::report(const ExportProgress& progress)
{
    if (ended_ || stop_.stop_requested())
        return;
    callHandler(handlers_.progress, progress);
}

void TimelapseExporter::Run::writingFinished(const std::filesystem::path& file)
{
    if (ended_)
        return;
    encoder_.join(); // it ends right after posting this
    for (std::jthread& drawer : drawers_)
        drawer.join(); // they ended before the encoder posted this
    if (stop_.stop_requested()) {
        sink_->cancel();
        end(std::make_exception_ptr(Cancelled()));
        return;
    }
    ended_ = true;
    callHandler(handlers_.progress, ExportProgress::finished(file));
}

void TimelapseExporter::Run::end(std::exception_ptr error)
{
    if (ended_)
        return;
    ended_ = true;
    callHandler(handlers_.failed, error);
}

// A handler may destroy the exporter: it runs from a copy. The run itself outlives the call (the reaper frees it).
template <typename Arg>
void TimelapseExporter::Run::callHandler(const std::function<void(Arg)>& handler, const std::decay_t<Arg>& value)
{
    if (!handler)
        return;
    const std::function<void(Arg)> call = handler;
    call(value);
}

TimelapseExporter::TimelapseExporter(std::shared_ptr<const PrintJob> job, StudioStyle studio, glm::vec2 plateSize,
                                     ExportSettings settings, std::filesystem::path destination, Caption overlay,
                                     Handlers handlers, std::vector<double> sample, std::size_t drawers)
    : run_(std::make_unique<Run>(std::move(job), std::move(studio), plateSize, std::move(settings),
                                 std::move(destination), std::move(overlay), std::move(handlers), std::move(sample),
                                 drawers))
{}

TimelapseExporter::~TimelapseExporter()
{
    // The export's threads may still draw a frame and free a big scene: the GUI thread does not wait for that.
    run_->stopListening();
    Run* run = run_.get();
    auto owned = std::shared_ptr<Run>(std::move(run_));
    TimelapseExporterReaper::adoptForApplication([run] { run->joinThreads(); },
                                                 [owned = std::move(owned)]() mutable { owned.reset(); });
}

void TimelapseExporter::cancel() { run_->cancel(); }

std::size_t TimelapseExporter::defaultDrawers()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, mostDrawers);
}

} // namespace stratavue
