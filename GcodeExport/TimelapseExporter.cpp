#include "GcodeExport/TimelapseExporter.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeExport/AnimatedGIFWriter.h"
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/FrameSink.h"
#include "GcodeExport/PrintFraming.h"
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

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace stratavue {

namespace {

// Frames drawn but not yet written: enough to keep the encoder busy while the next one is drawn, few enough that a
// large frame size holds little memory.
constexpr std::size_t maximumWaitingFrames = 2;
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

// One export, from its start to its end. The builder thread makes the scene. The GUI thread makes the renderer's
// surface and hands scene and renderer to the drawing thread, which makes the renderer's context, draws, and frees
// both before it ends; the encoder thread makes the sink once the renderer can draw and owns it until it is joined.
// Frames pass from the drawing thread to the encoder through a short queue. Where OpenGL may not be used off the GUI
// thread, the GUI thread draws instead, one frame per turn of its event loop.
class TimelapseExporter::Run {
public:
    Run(std::shared_ptr<const PrintJob> job, StudioStyle studio, glm::vec2 plateSize, ExportSettings settings,
        std::filesystem::path destination, Caption overlay, Handlers handlers, std::vector<double> sample);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // GUI thread, once joinThreads() returned: frees what the GUI thread made (the renderer's surface).
    ~Run();

    void cancel() { stop_.request_stop(); }
    // GUI thread: stops the export and drops whatever it posts from now on; no handler is called again.
    void stopListening();
    // Any thread but the GUI thread, after stopListening(): waits for the export's threads, then
    // removes a file that was finished but never handed over and lets go of the scene.
    void joinThreads();

private:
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
    void sceneBuilt(std::shared_ptr<PrintJobScene> scene, std::vector<glm::vec3> printCorners);
    void drawNextFrameHere();
    float topOfSpan() const;
    void report(const ExportProgress& progress);
    void writingFinished(const std::filesystem::path& file);
    void end(std::exception_ptr error);
    template <typename Arg>
    void callHandler(const std::function<void(Arg)>& handler, const std::decay_t<Arg>& value);

    // Builder thread.
    void build();
    // Drawing thread (the GUI thread where it draws).
    void draw(std::stop_token stop);
    void drawFrames(std::stop_token stop);
    bool waitForRoom(std::stop_token stop);
    QImage drawFrame(std::int64_t frame);
    void queueFrame(QImage frame);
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
    std::stop_source stop_;

    // Set on the GUI thread before the drawing thread starts; the drawing thread's until it is joined.
    std::shared_ptr<PrintJobScene> scene_;
    std::unique_ptr<FrameRenderer> renderer_;
    std::optional<PrintFraming> framing_;
    float distance_ = 1.0f;
    std::int64_t nextFrame_ = 0; // the next frame the GUI thread draws, where it draws

    // Shared by the drawing and encoder threads, under mutex_.
    std::mutex mutex_;
    std::condition_variable_any frameWaiting_; // a frame was queued, the renderer is ready, or the drawing ended
    std::condition_variable_any roomFreed_;    // the encoder took a frame
    std::deque<QImage> frames_;
    bool rendererReady_ = false;
    bool drawing_ = true;       // a drawing thread still has the renderer
    bool drawingWaits_ = false; // the queue was full when the GUI thread came to draw
    std::exception_ptr renderError_;

    // The encoder's until it is joined.
    std::unique_ptr<FrameSink> sink_;

    std::jthread builder_;
    std::jthread drawer_;
    std::jthread encoder_;
};

TimelapseExporter::Run::Run(std::shared_ptr<const PrintJob> job, StudioStyle studio, glm::vec2 plateSize,
                            ExportSettings settings, std::filesystem::path destination, Caption overlay,
                            Handlers handlers, std::vector<double> sample)
    : context_(new QObject), job_(job ? std::move(job) : std::make_shared<const PrintJob>()),
      studio_(std::move(studio)), plateSize_(plateSize), settings_(std::move(settings)),
      destination_(std::move(destination)), overlay_(std::move(overlay)), handlers_(std::move(handlers)),
      span_(clampLayerRange(settings_.layerRange, static_cast<std::int64_t>(job_->layers.size()))),
      sample_(std::move(sample)),
      frameCount_(sample_.empty() ? settings_.frameCount() : static_cast<std::int64_t>(sample_.size())),
      drawsOnGuiThread_(!openGLOffTheGuiThread()), drawing_(!drawsOnGuiThread_)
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
    if (drawer_.joinable())
        drawer_.join();
    if (encoder_.joinable())
        encoder_.join();
    // A file finished after the caller stopped listening was never handed over: take it back. Only the export's own
    // file goes: its sink leaves whatever stood at the destination before untouched until it finishes.
    if (!ended_ && sink_)
        sink_->cancel();
    sink_.reset();
    // Where the drawing thread drew, it let go of the scene already; a scene built but never drawn goes here.
    scene_.reset();
}

TimelapseExporter::Run::~Run()
{
    if (renderer_)
        renderer_->acquire();
    renderer_.reset();
    // The reaper destroys a run in a turn of its own, never inside a delivery to the context.
    delete context_;
}

void TimelapseExporter::Run::build()
{
    try {
        auto built = buildScene(*job_, studio_, plateSize_, settings_.hidesTravels, span_, stop_.get_token());
        auto corners = framedPrintCorners(*built, job_->bounds, topOfSpan());
        // A scene no one will draw is freed here, not by the GUI thread dropping the delivery.
        if (stop_.stop_requested())
            throw Cancelled();
        post([this, built = std::move(built), corners = std::move(corners)]() mutable {
            sceneBuilt(std::move(built), std::move(corners));
        });
    } catch (...) {
        post([this, error = std::current_exception()] { end(error); });
    }
}

void TimelapseExporter::Run::sceneBuilt(std::shared_ptr<PrintJobScene> scene, std::vector<glm::vec3> printCorners)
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
        // thread, the drawing thread makes what takes long (context, shaders, frame buffers): the encoder makes
        // the sink once it is ready.
        renderer_ = std::make_unique<FrameRenderer>(
            settings_.resolution,
            drawsOnGuiThread_ ? FrameRenderer::ContextSetUp::now : FrameRenderer::ContextSetUp::byTheDrawingThread);
        framing_.emplace(std::move(printCorners), renderer_->size());
        distance_ = timelapseDistance(*framing_, settings_.cameraMotion, settings_.frameCount());
        renderer_->setScene(scene_);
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
    // A frame of a big print takes seconds to draw: the drawing thread has the renderer from here.
    renderer_->release();
    encoder_ = std::jthread([this] { encode(); });
    drawer_ = std::jthread([this] { draw(stop_.get_token()); });
}

// Where OpenGL stays on the GUI thread: one frame per turn, so that input and timers get their turn in between.
void TimelapseExporter::Run::drawNextFrameHere()
{
    if (ended_ || stop_.stop_requested() || nextFrame_ >= frameCount_)
        return;
    {
        const std::lock_guard lock(mutex_);
        if (frames_.size() >= maximumWaitingFrames) {
            // The encoder asks for the next drawing when it takes a frame and so frees a slot.
            drawingWaits_ = true;
            return;
        }
    }
    try {
        queueFrame(drawFrame(nextFrame_));
    } catch (...) {
        drawingFailed(std::current_exception());
        return;
    }
    if (++nextFrame_ < frameCount_)
        post([this] { drawNextFrameHere(); });
}

void TimelapseExporter::Run::draw(std::stop_token stop)
{
    renderer_->acquire();
    try {
        renderer_->makeContext();
        rendererReady();
        drawFrames(stop);
    } catch (...) {
        drawingFailed(std::current_exception());
    }
    // What drawing needed is freed here, not on the GUI thread: the OpenGL objects with the context, then the scene.
    renderer_->dropContext();
    scene_.reset();
    renderer_->release();
    {
        const std::lock_guard lock(mutex_);
        drawing_ = false;
    }
    frameWaiting_.notify_all();
}

void TimelapseExporter::Run::drawFrames(std::stop_token stop)
{
    for (std::int64_t frame = 0; frame < frameCount_; ++frame) {
        if (!waitForRoom(stop))
            return;
        queueFrame(drawFrame(frame));
    }
}

// False once the export stops.
bool TimelapseExporter::Run::waitForRoom(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    return roomFreed_.wait(lock, stop, [this] { return frames_.size() < maximumWaitingFrames; }) &&
           !stop.stop_requested();
}

QImage TimelapseExporter::Run::drawFrame(std::int64_t frame)
{
    const TimelapseFramePosition position =
        sample_.empty() ? timelapseFramePosition(frame, frameCount_, span_)
                        : timelapseFramePositionAt(sample_[static_cast<std::size_t>(frame)], span_);
    scene_->showLayer(position.layer - span_.first, position.fraction);
    renderer_->setCamera(timelapseCamera(*framing_, distance_, settings_.cameraMotion, position.progress));
    QImage image = renderer_->render();
    if (settings_.burnsInOverlay && overlay_)
        FrameRenderer::drawOverlay(image, caption(position), captionOrigin, captionFontSize);
    return image;
}

void TimelapseExporter::Run::queueFrame(QImage frame)
{
    {
        const std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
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

// The encoder notices the stop, removes its file and reports this error.
void TimelapseExporter::Run::drawingFailed(std::exception_ptr error)
{
    {
        const std::lock_guard lock(mutex_);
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
        // The drawing thread frees the renderer and the scene meanwhile: the GUI thread, which joins it, must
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

// Waits for the drawing thread to stop, so that the export's end is not reported while a frame is still being drawn:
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
    if (!frameWaiting_.wait(lock, stop, [this] { return !frames_.empty(); }) || stop.stop_requested())
        throw Cancelled();
    QImage frame = std::move(frames_.front());
    frames_.pop_front();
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
    if (drawer_.joinable())
        drawer_.join(); // it ended before the encoder posted this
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
                                     Handlers handlers, std::vector<double> sample)
    : run_(std::make_unique<Run>(std::move(job), std::move(studio), plateSize, std::move(settings),
                                 std::move(destination), std::move(overlay), std::move(handlers), std::move(sample)))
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

} // namespace stratavue
