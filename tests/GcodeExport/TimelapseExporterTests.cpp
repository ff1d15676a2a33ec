/*
 * Runs real timelapse exports on small prints and checks what they report, what they write and
 * what they leave behind. An exporter starts on construction, asks for a caption as it draws each
 * frame, and hands progress or a failure to its handlers while the test runs the event loop.
 * Stopped exports pass to the application's reaper, which joins their threads, so the tests call
 * joinAll() before looking at the folder after destroying an exporter. Other cases compare one
 * drawing thread with several, and drawing on the GUI thread with drawing off it.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/TimelapseExporter.h"
#include "GcodeExport/TimelapseExporterReaper.h"
#include "GcodeExport/TimelapseFrames.h"
#include "GcodeRender/GL/OpenGLThreads.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/GcodeExport/FrameGate.h"
#include "tests/support/JobFactory.h"
#include "tests/support/OpenGLTest.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

// Every test leaves no export thread behind it: what it stopped is joined before the next one.
class TimelapseExporterTest : public test::OpenGLTest {
protected:
    void TearDown() override
    {
        // Asking for the application's reaper makes sense only while there is an application for
        // it to belong to.
        if (QCoreApplication::instance())
            TimelapseExporterReaper::ofApplication().joinAll();
    }
};

constexpr auto fixtureName = "cube-cura-0.2mm.gcode";
const glm::vec2 plateSize(220.0f, 220.0f);

// At 10 frames per second each frame lasts 100 ms, so the duration gives exactly the count asked
// for: 5 frames make 500 ms. The layer range reaches far past the end of the fixture, which stands
// for the whole print.
ExportSettings gifSettings(PixelSize size, std::int64_t frames)
{
    ExportSettings settings;
    settings.format = ExportFormat::gif;
    settings.resolution = size;
    settings.frameRate = 10;
    settings.duration = std::chrono::milliseconds(100 * frames);
    settings.cameraMotion = CameraMotion::orbit(120);
    settings.layerRange = {0, 1000};
    return settings;
}

struct CaptionCall {
    std::int64_t layer = 0;
    std::int64_t layerCount = 0;
    Seconds start{0.0};

    // Start times are compared exactly, without a tolerance, so a test has to compute its expected
    // times by the same steps as the export.
    bool operator==(const CaptionCall&) const = default;
};

// Everything an export reported, in order.
struct Reports {
    // Nothing here is locked. Tests poll progress and failures while the export runs, which relies
    // on the handlers being called on the test's own thread. Captions can be recorded on a drawing
    // thread, so they are read only after the export has ended.
    std::vector<ExportProgress> progress;
    std::vector<std::exception_ptr> failures;
    std::vector<CaptionCall> captions;

    // True after a failure as well as after success. Tests put it in their wait conditions so that
    // an export that fails early ends the wait at once instead of using up the timeout.
    bool ended() const
    {
        return !failures.empty() || (!progress.empty() && progress.back().stage == ExportProgress::Stage::finished);
    }
    // The number carried by the latest rendering report, or 0 before the first. Later stages do
    // not reset it, so it can still be read once the export has finished.
    std::int64_t framesDone() const
    {
        std::int64_t done = 0;
        for (const ExportProgress& value : progress)
            if (value.stage == ExportProgress::Stage::rendering)
                done = value.frame;
        return done;
    }
};

// The handlers keep a reference to the reports, so the reports must outlive the exporter; the
// tests declare them first for that reason.
TimelapseExporter::Handlers recordingInto(Reports& reports)
{
    return {[&reports](const ExportProgress& value) { reports.progress.push_back(value); },
            [&reports](std::exception_ptr error) { reports.failures.push_back(error); }};
}

TimelapseExporter::Caption captionRecordingInto(Reports& reports)
{
    // The layer index starts at zero and is recorded as it came; only the text adds one, so layer
    // 4 of 50 reads "Couche 5 sur 50".
    return [&reports](std::int64_t layer, std::int64_t count, Seconds start) {
        reports.captions.push_back({layer, count, start});
        return QStringLiteral("Couche %1 sur %2").arg(layer + 1).arg(count);
    };
}

// Requires exactly one failure, so an export that reports its cancellation twice does not pass.
// The exception's type can only be learned by throwing it again.
bool failedWithCancelled(const Reports& reports)
{
    if (reports.failures.size() != 1)
        return false;
    try {
        std::rethrow_exception(reports.failures.front());
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Gives no code when there was not exactly one failure, or when the failure is of another type, so
// a comparison with an expected code fails in those cases too.
std::optional<ExportError::Code> exportErrorCode(const Reports& reports)
{
    if (reports.failures.size() != 1)
        return std::nullopt;
    try {
        std::rethrow_exception(reports.failures.front());
    } catch (const ExportError& error) {
        return error.code();
    } catch (...) {
        return std::nullopt;
    }
}

// A print heavy enough to draw that a frame takes a noticeable time on a software renderer: layers of
// many short extrusions in rows.
std::shared_ptr<const PrintJob> heavyPrint()
{
    // 120 layers of 60 rows of 100 moves make 720,000 segments. They span 60 to 150 in x and about
    // 60 to 149 in y, well inside the 220 by 220 plate.
    constexpr int layerCount = 120;
    constexpr int rows = 60;
    constexpr int movesPerRow = 100;
    std::vector<Layer> layers;
    for (int index = 0; index < layerCount; ++index) {
        const auto z = 0.2f * float(index + 1);
        std::vector<Segment> segments;
        segments.reserve(std::size_t(rows * movesPerRow));
        for (int row = 0; row < rows; ++row) {
            const float y = 60.0f + 1.5f * float(row);
            for (int move = 0; move < movesPerRow; ++move) {
                const float x = 60.0f + 0.9f * float(move);
                segments.push_back(test::moveBetween({x, y, z}, {x + 0.9f, y + 0.3f * float(move % 2), z},
                                                     SegmentKind::infill, 1800.0f, 0.03f));
            }
        }
        layers.push_back(test::layerAt(index, z, std::move(segments), Seconds{10.0 * index}));
    }
    PrintJob job = test::jobOfLayers(std::move(layers));
    // Computed from the job's own layers, since the local vector was moved into the job and can no
    // longer be read.
    job.bounds = test::boundsOfMoves(job.layers);
    return std::make_shared<const PrintJob>(std::move(job));
}

// Hidden files are listed too, so a leftover partial file counts whatever its name. The order is
// unspecified, and subfolders are listed but not entered.
std::vector<std::filesystem::path> filesIn(const QTemporaryDir& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        files.push_back(entry.path());
    return files;
}

TEST_F(TimelapseExporterTest, WritesEveryFrameOfTheRangeAndReportsInOrder)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    ASSERT_GT(job->layers.size(), 12u);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.gif")).toStdString();

    constexpr std::int64_t frames = 5;
    ExportSettings settings = gifSettings({400, 300}, frames);
    settings.layerRange = {4, 12};
    settings.burnsInOverlay = true;
    Reports reports;
    TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, settings, destination,
                               captionRecordingInto(reports), recordingInto(reports));
    ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));

    ASSERT_TRUE(reports.failures.empty());
    // Five frames give eight reports: one for preparing, five for rendering, one for finishing and
    // one for finished. That is why finishing is found at index frames + 1 below.
    ASSERT_EQ(reports.progress.size(), std::size_t(frames + 3));
    EXPECT_EQ(reports.progress.front().stage, ExportProgress::Stage::preparing);
    for (std::int64_t i = 1; i <= frames; ++i) {
        SCOPED_TRACE(i);
        const ExportProgress& value = reports.progress[std::size_t(i)];
        EXPECT_EQ(value.stage, ExportProgress::Stage::rendering);
        EXPECT_EQ(value.frame, i);
        EXPECT_EQ(value.total, frames);
    }
    EXPECT_EQ(reports.progress[frames + 1].stage, ExportProgress::Stage::finishing);
    EXPECT_EQ(reports.progress.back().stage, ExportProgress::Stage::finished);
    EXPECT_EQ(reports.progress.back().file, destination);

    // The caption sees the job's own layer indices and count, and the time in the print where each frame stands:
    // its layer's start and the part of that layer drawn.
    std::vector<CaptionCall> expected;
    for (std::int64_t i = 0; i < frames; ++i) {
        // The expected times follow from the position of each frame. A fraction of 0 gives the
        // layer's start and a fraction of 1 the start of the next layer, taken as it is rather
        // than computed, because start + (end - start) could differ in the last digit and the
        // comparison is exact.
        const TimelapseFramePosition position = timelapseFramePosition(i, frames, {4, 12});
        const std::int64_t layer = position.layer;
        const Seconds start = job->layers[std::size_t(layer)].startTime;
        const Seconds end = job->layers[std::size_t(layer) + 1].startTime;
        expected.push_back({layer, std::int64_t(job->layers.size()),
                            position.fraction >= 1.0 ? end : start + (end - start) * position.fraction});
    }
    EXPECT_EQ(reports.captions, expected);
    EXPECT_EQ(expected.front().layer, 4);
    EXPECT_EQ(expected.front().start, job->layers[4].startTime) << "the first frame shows its layer not yet begun";
    EXPECT_EQ(expected.back().layer, 12);
    EXPECT_EQ(expected.back().start, job->layers[13].startTime) << "the last frame shows its layer done";

    QImageReader reader(QString::fromStdString(destination.string()));
    // The image count shows that no frame was lost or doubled on the way to the file; reading them
    // in turn then leaves the last one in hand.
    EXPECT_EQ(reader.imageCount(), frames);
    QImage last;
    for (int i = 0; i < frames; ++i)
        last = reader.read();
    ASSERT_FALSE(last.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(last.size(), QSize(400, 300));
    EXPECT_TRUE(test::hasDrawing(last));
    test::keepPicture(last, QStringLiteral("GcodeExport"), QStringLiteral("timelapse-last-frame"));
}

TEST_F(TimelapseExporterTest, ASampleWritesTheVideosFramesAtItsPlacesInItsOrder)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path destination = folder.filePath(QStringLiteral("sample.gif")).toStdString();
    ExportSettings settings = gifSettings({160, 120}, 200);
    settings.layerRange = {2, 10};
    settings.burnsInOverlay = true;
    // Places in the video from 0 to 1, deliberately out of order. They replace the 200 frames of
    // the settings: three frames are drawn, the first of them showing the end of the range.
    const std::vector<double> sample{1.0, 0.0, 0.5};
    Reports reports;
    TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, settings, destination,
                               captionRecordingInto(reports), recordingInto(reports), sample);
    ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));

    ASSERT_TRUE(reports.failures.empty());
    EXPECT_EQ(reports.framesDone(), 3);
    // The report at index 0 is the preparing one, so index 1 is the first frame, and its total
    // must count the sample and not the whole video.
    EXPECT_EQ(reports.progress[1].total, 3);
    std::vector<std::int64_t> layers;
    for (const CaptionCall& call : reports.captions)
        layers.push_back(call.layer);
    EXPECT_EQ(layers, (std::vector<std::int64_t>{timelapseFramePositionAt(1.0, {2, 10}).layer, 2,
                                                 timelapseFramePositionAt(0.5, {2, 10}).layer}));
    EXPECT_EQ(layers.front(), 10);
    QImageReader reader(QString::fromStdString(destination.string()));
    EXPECT_EQ(reader.imageCount(), 3);
}

// An unreadable file gives the same empty result as an empty one, so compare two contents only
// where something else shows that the files could be read.
QByteArray contentOf(const std::filesystem::path& file)
{
    QFile reading(QString::fromStdString(file.string()));
    return reading.open(QIODevice::ReadOnly) ? reading.readAll() : QByteArray();
}

// Every frame of a GIF, in order.
std::vector<QImage> framesOf(const std::filesystem::path& file)
{
    QImageReader reader(QString::fromStdString(file.string()));
    std::vector<QImage> frames;
    // Stops at the first null image, which means either the end of the file or a read error.
    // Callers therefore check the number of frames. All frames are brought to one pixel format so
    // that equality is about pixels alone.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    return frames;
}

TEST_F(TimelapseExporterTest, FramesDrawnSideBySideAreThoseOfOneDrawingThreadInTheSameOrder)
{
    if (!openGLOffTheGuiThread())
        GTEST_SKIP() << "the GUI thread draws here, one frame at a time";
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    constexpr std::int64_t frames = 12;
    ExportSettings settings = gifSettings({320, 240}, frames);
    settings.burnsInOverlay = true;
    struct Export {
        std::filesystem::path file;
        Reports reports;
    };
    // Runs one export to its end; the exporter is local, so the second export starts only after
    // the first is gone. The assertions return from this lambda only and not from the test, which
    // is why the frame count is asserted again after both calls. The drawer count in the name
    // keeps the two files apart.
    const auto exportWith = [&](std::size_t drawers, Export& result) {
        result.file = folder.filePath(QStringLiteral("cube-%1.gif").arg(drawers)).toStdString();
        TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, settings, result.file,
                                   captionRecordingInto(result.reports), recordingInto(result.reports), {}, drawers);
        // Twelve frames on one drawing thread: a busy machine's software renderer may take its time.
        ASSERT_TRUE(test::waitUntil([&] { return result.reports.ended(); }, 120s));
        ASSERT_TRUE(result.reports.failures.empty());
    };
    Export alone;
    Export sideBySide;
    exportWith(1, alone);
    exportWith(3, sideBySide);

    EXPECT_EQ(sideBySide.reports.framesDone(), frames);
    // Several drawers may finish frames in any order, but the captions must still be requested in
    // the order of the video.
    EXPECT_EQ(sideBySide.reports.captions, alone.reports.captions) << "captions asked for frame after frame";
    const std::vector<QImage> expected = framesOf(alone.file);
    const std::vector<QImage> drawn = framesOf(sideBySide.file);
    ASSERT_EQ(expected.size(), std::size_t(frames));
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(test::hasDrawing(expected[i]));
        EXPECT_EQ(drawn[i], expected[i]);
    }
    // If every frame looked the same, frames written in the wrong order would pass the comparison
    // above unnoticed.
    EXPECT_NE(expected.front(), expected.back()) << "the print grows and the camera turns";
    // Stronger than equal pixels: the files match byte for byte, frame timing and palettes
    // included.
    EXPECT_EQ(contentOf(sideBySide.file), contentOf(alone.file));
}

// The frame that shows the whole print is captioned with the print's duration, the figure the window shows, and
// not with the start of its last layer.
TEST_F(TimelapseExporterTest, TheLastFrameOfTheWholePrintSaysThePrintsDuration)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    // If the last layer began at the very end, its start and the print's duration would be the
    // same figure and the test could not tell them apart.
    ASSERT_LT(job->layers.back().startTime, job->estimatedDuration);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.gif")).toStdString();
    ExportSettings settings = gifSettings({64, 48}, 200);
    settings.burnsInOverlay = true;
    Reports reports;
    // Of the 200 frames only the first and the last are drawn, through the sample places 0 and 1.
    TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, settings, destination,
                               captionRecordingInto(reports), recordingInto(reports), {0.0, 1.0});
    ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));

    ASSERT_TRUE(reports.failures.empty());
    ASSERT_EQ(reports.captions.size(), 2u);
    EXPECT_EQ(reports.captions.front().start, job->layers.front().startTime);
    EXPECT_EQ(reports.captions.back().layer, std::int64_t(job->layers.size()) - 1);
    // The last layer has no following layer whose start could mark its end, so the print's
    // estimated duration takes that role.
    EXPECT_EQ(reports.captions.back().start, job->estimatedDuration);
}

TEST_F(TimelapseExporterTest, TheGUIThreadStaysFreeWhileFramesAreDrawn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path destination = folder.filePath(QStringLiteral("heavy.gif")).toStdString();
    constexpr std::int64_t frames = 5;
    ExportSettings settings = gifSettings({960, 720}, frames);
    settings.burnsInOverlay = true;
    Reports reports;

    // A 10 ms timer of the GUI thread: the longest gap between its ticks is the longest the window
    // could not have answered.
    QElapsedTimer sinceTick;
    qint64 longestGap_ms = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap_ms = std::max(longestGap_ms, sinceTick.restart()); });
    auto handlers = recordingInto(reports);
    QElapsedTimer clock;
    std::vector<qint64> reportedAt_ms;
    // Replaces the plain recording handler but still records each report, since the waits below
    // depend on it; it adds only the time at which each frame was reported.
    handlers.progress = [&](const ExportProgress& value) {
        reports.progress.push_back(value);
        if (value.stage == ExportProgress::Stage::rendering)
            reportedAt_ms.push_back(clock.elapsed());
    };
    // Started before the exporter exists, because the progress handler reads this clock.
    clock.start();
    // One drawing thread: the time between two frames written is then what a frame costs.
    TimelapseExporter exporter(heavyPrint(), StudioStyle::defaultStyle(), plateSize, settings, destination,
                               captionRecordingInto(reports), handlers, {}, 1);
    ASSERT_TRUE(test::waitUntil([&] { return reports.framesDone() >= 1 || reports.ended(); }, 120s));
    // From the first frame on: the export draws the rest while the timer ticks.
    sinceTick.start();
    ticker.start();
    ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }, 300s));
    ticker.stop();

    ASSERT_TRUE(reports.failures.empty());
    EXPECT_EQ(reports.framesDone(), frames);
    EXPECT_EQ(reports.progress.back().stage, ExportProgress::Stage::finished);
    EXPECT_EQ(reports.captions.size(), std::size_t(frames));
    QImageReader reader(QString::fromStdString(destination.string()));
    EXPECT_EQ(reader.imageCount(), frames);

    ASSERT_EQ(reportedAt_ms.size(), std::size_t(frames));
    // Five reports enclose four intervals. With reports at 1000 ms and 3000 ms a frame costs 500
    // ms, and the GUI thread may then not be held for 250 ms or longer.
    const double frameCost_ms = double(reportedAt_ms.back() - reportedAt_ms.front()) / double(frames - 1);
    // With very cheap frames, ordinary timer jitter could exceed half a frame, and the comparison
    // below would say nothing about the drawing.
    ASSERT_GT(frameCost_ms, 100.0) << "frames too cheap to show whether drawing holds the GUI thread";
    EXPECT_LT(double(longestGap_ms), frameCost_ms / 2.0)
        << "the GUI thread was held " << longestGap_ms << " ms; a frame costs " << frameCost_ms << " ms";
}

// Makes the platform refuse OpenGL off the GUI thread for as long as it lives.
class ThreadedOpenGLRefused {
public:
    // The setting is global to the process. The destructor always returns to "allowed" and does
    // not restore an earlier value, so two of these must not be nested. Create it before the
    // exporter, so that it outlasts it.
    explicit ThreadedOpenGLRefused(bool refused) { refuseOpenGLOffTheGuiThreadForTesting(refused); }
    ThreadedOpenGLRefused(const ThreadedOpenGLRefused&) = delete;
    ThreadedOpenGLRefused& operator=(const ThreadedOpenGLRefused&) = delete;
    ~ThreadedOpenGLRefused() { refuseOpenGLOffTheGuiThreadForTesting(false); }
};

TEST_F(TimelapseExporterTest, DrawsOnTheGuiThreadOnlyWhereThePlatformRefusesOpenGLElsewhere)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    struct Case {
        const char* name;
        bool refused;
        // Cancelled once this many frames are written; none runs to the end.
        std::optional<std::int64_t> cancelAfter;
    };
    const Case cases[] = {
        {"threads allowed", false, std::nullopt},
        {"threads refused", true, std::nullopt},
        {"threads refused, cancelled", true, 2},
    };
    constexpr std::int64_t frames = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThreadedOpenGLRefused platform(c.refused);
        ASSERT_EQ(openGLOffTheGuiThread(), !c.refused);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.gif")).toStdString();
        Reports reports;
        std::vector<QThread*> drawnOn;
        // The caption is requested on the thread that draws the frame, which makes it the place to
        // learn which thread that is.
        auto caption = [&](std::int64_t layer, std::int64_t count, Seconds) {
            drawnOn.push_back(QThread::currentThread());
            return QStringLiteral("Couche %1 sur %2").arg(layer + 1).arg(count);
        };
        // An export cancelled midway is long enough not to end first.
        ExportSettings settings = gifSettings({160, 120}, c.cancelAfter ? 200 : frames);
        settings.burnsInOverlay = true;
        TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, settings, destination, caption,
                                   recordingInto(reports));
        if (c.cancelAfter) {
            // Also ends when the export does, so an early failure is not waited out.
            ASSERT_TRUE(test::waitUntil([&] { return reports.framesDone() >= *c.cancelAfter || reports.ended(); }));
            exporter.cancel();
        }
        ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));

        // Without this check the loop below would pass without having looked at a single thread.
        ASSERT_FALSE(drawnOn.empty());
        // Both directions are checked: the GUI thread draws when threads are refused, and never
        // when they are allowed.
        for (QThread* thread : drawnOn)
            EXPECT_EQ(thread == QCoreApplication::instance()->thread(), c.refused);
        if (c.cancelAfter) {
            EXPECT_TRUE(failedWithCancelled(reports));
            EXPECT_TRUE(filesIn(folder).empty()) << "nothing of the export is left";
            // A cancelled export has no file, so the checks on its content do not apply.
            continue;
        }
        ASSERT_TRUE(reports.failures.empty());
        EXPECT_EQ(reports.framesDone(), frames);
        EXPECT_EQ(drawnOn.size(), std::size_t(frames));
        QImageReader reader(QString::fromStdString(destination.string()));
        EXPECT_EQ(reader.imageCount(), frames);
        QImage last;
        for (int i = 0; i < frames; ++i)
            last = reader.read();
        ASSERT_FALSE(last.isNull()) << reader.errorString().toStdString();
        EXPECT_TRUE(test::hasDrawing(last));
    }
}

TEST_F(TimelapseExporterTest, AJobWithoutLayersShowsTheEmptyPlate)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path destination = folder.filePath(QStringLiteral("empty.gif")).toStdString();
    ExportSettings settings = gifSettings({64, 48}, 2);
    settings.burnsInOverlay = true;
    Reports reports;
    TimelapseExporter exporter(std::make_shared<const PrintJob>(), StudioStyle::defaultStyle(), plateSize, settings,
                               destination, captionRecordingInto(reports), recordingInto(reports));
    ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));

    EXPECT_TRUE(reports.failures.empty());
    // Both frames ask for a caption with layer 0 of 0 at time 0. A caption function must therefore
    // cope with a count of zero; the one used here yields "Couche 1 sur 0".
    EXPECT_EQ(reports.captions, (std::vector<CaptionCall>(2, CaptionCall{0, 0, Seconds{0.0}})));
    EXPECT_TRUE(std::filesystem::exists(destination));
}

TEST_F(TimelapseExporterTest, WritesAVideoWithTheVideoWriter)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.mp4")).toStdString();
    ExportSettings settings = gifSettings({64, 48}, 3);
    settings.format = ExportFormat::h264;
    settings.cameraMotion = CameraMotion::fixed();
    settings.hidesTravels = true;
    Reports reports;
    // The empty caption stands for an export without one.
    TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, settings, destination, {},
                               recordingInto(reports));
    ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));

    ASSERT_TRUE(reports.failures.empty());
    EXPECT_EQ(reports.progress.back().file, destination);
    QFile file(QString::fromStdString(destination.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An MPEG-4 file opens with a four-byte box size followed by the box type, so the type is in
    // bytes 4 to 7.
    EXPECT_EQ(file.read(8).mid(4), QByteArray("ftyp")) << "an MPEG-4 file";
}

TEST_F(TimelapseExporterTest, CancellingLeavesNoFileAndReportsCancelledOnce)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);

    struct Case {
        const char* name;
        // Frames written before the cancel; none cancels while the scene is built.
        std::optional<std::int64_t> after;
        // Cancelled from within the progress handler rather than from outside.
        bool fromHandler;
    };
    const Case cases[] = {
        {"while the scene is built", std::nullopt, false},
        {"while rendering", 2, false},
        {"from the progress handler", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.gif")).toStdString();
        Reports reports;
        TimelapseExporter* running = nullptr;
        auto handlers = recordingInto(reports);
        if (c.fromHandler) {
            // The handler holds a reference to the pointer, which is still null here and is filled
            // in only after the exporter is constructed. This relies on the first rendering report
            // arriving later, while the test waits. The frame number is copied, so the handler
            // does not depend on the case.
            handlers.progress = [&reports, &running, after = *c.after](const ExportProgress& value) {
                reports.progress.push_back(value);
                if (value.stage == ExportProgress::Stage::rendering && value.frame == after)
                    running->cancel();
            };
        }
        TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, gifSettings({64, 48}, 200), destination,
                                   {}, handlers);
        running = &exporter;
        if (!c.after) {
            // Called straight after construction, before the event loop has run, so the export is
            // stopped during its preparation.
            exporter.cancel();
        } else if (!c.fromHandler) {
            ASSERT_TRUE(test::waitUntil([&] { return reports.framesDone() >= *c.after || reports.ended(); }));
            exporter.cancel();
        }
        ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));
        // Leaves time for a second failure or a late report to arrive; the single failure required
        // below means little without it.
        test::settle(100ms);

        EXPECT_TRUE(failedWithCancelled(reports));
        // All 200 frames written would mean that the cancel came too late to be tested.
        EXPECT_LT(reports.framesDone(), 200);
        for (const ExportProgress& value : reports.progress)
            EXPECT_NE(value.stage, ExportProgress::Stage::finishing);
        EXPECT_TRUE(filesIn(folder).empty()) << "nothing of the export is left";
    }
}

TEST_F(TimelapseExporterTest, DestroyingItMidWayLeavesNoFileAndReportsNothingMore)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);

    for (const bool fromHandler : {false, true}) {
        SCOPED_TRACE(fromHandler ? "from its progress handler" : "from outside");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.gif")).toStdString();
        Reports reports;
        std::unique_ptr<TimelapseExporter> exporter;
        auto handlers = recordingInto(reports);
        if (fromHandler) {
            // The exporter is destroyed while its own handler is running. The report is recorded
            // first, and nothing follows the reset, because the handler may be destroyed along
            // with the exporter.
            handlers.progress = [&reports, &exporter](const ExportProgress& value) {
                reports.progress.push_back(value);
                if (value.stage == ExportProgress::Stage::rendering && value.frame == 2)
                    exporter.reset();
            };
        }
        exporter =
            std::make_unique<TimelapseExporter>(job, StudioStyle::defaultStyle(), plateSize, gifSettings({64, 48}, 200),
                                                destination, TimelapseExporter::Caption{}, handlers);
        ASSERT_TRUE(test::waitUntil([&] { return reports.framesDone() >= 2 || reports.ended(); }));
        // Does nothing in the handler case, where the exporter is already gone. The number of
        // reports is taken only afterwards, so anything above it came from a destroyed exporter.
        exporter.reset();
        const std::size_t reported = reports.progress.size();
        test::settle(200ms);
        // Its threads end off the GUI thread; what they wrote goes once they are joined.
        TimelapseExporterReaper::ofApplication().joinAll();
        test::settle(50ms);

        // Destroying is not cancelling: no Cancelled failure is reported, since there is no
        // exporter left to report it.
        EXPECT_TRUE(reports.failures.empty());
        EXPECT_EQ(reports.progress.size(), reported) << "nothing after the exporter is gone";
        EXPECT_TRUE(filesIn(folder).empty()) << "nothing of the export is left";
    }
}

TEST_F(TimelapseExporterTest, StoppedDuringAFrameItReturnsAtOnceAndLeavesNoFileOnceJoined)
{
    if (!openGLOffTheGuiThread())
        GTEST_SKIP() << "the GUI thread draws here: a frame cannot be held apart from it";
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    struct Case {
        const char* name;
        bool cancelledFirst;
    };
    for (const Case& c : {Case{"destroyed", false}, Case{"cancelled, then destroyed", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        // The file of an earlier export at the same place: the stopped export leaves it as it was.
        const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.gif")).toStdString();
        {
            QFile earlier(QString::fromStdString(destination.string()));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        // Shared with the caption, so it stays alive as long as a drawing thread can reach it. Its
        // use count later shows whether the export has let go of it.
        auto gate = std::make_shared<test::FrameGate>();
        Reports reports;
        ExportSettings settings = gifSettings({64, 48}, 200);
        settings.burnsInOverlay = true;
        auto exporter =
            std::make_unique<TimelapseExporter>(job, StudioStyle::defaultStyle(), plateSize, settings, destination,
                                                test::gatedCaption(gate), recordingInto(reports));
        // Waits until a frame is being drawn and is held inside its caption. From here on that
        // frame cannot finish until the gate is released.
        ASSERT_TRUE(test::waitUntil([&] { return gate->entered() >= 1 || reports.ended(); }, 120s));
        ASSERT_FALSE(reports.ended());
        if (c.cancelledFirst)
            exporter->cancel();
        // Must return while the frame is still held. If the destructor joined the drawing thread
        // here, it would block until the gate's watchdog let the frame go, which the next checks
        // would show. The event loop does not run between the cancel and this line, so the
        // cancellation is never reported either.
        exporter.reset();
        TimelapseExporterReaper& reaper = TimelapseExporterReaper::ofApplication();

        EXPECT_FALSE(gate->releasedByWatchdog()) << "the GUI thread waited for the frame being drawn";
        EXPECT_EQ(gate->entered(), 1) << "the frame is still being drawn";
        // The export's threads are still running, so somebody has to hold them: the reaper took
        // them over from the destructor.
        EXPECT_GE(reaper.held(), 1u);
        const std::size_t reported = reports.progress.size();
        test::settle(50ms);

        // Has to come before the join, which would otherwise wait for a frame that nothing lets
        // go.
        gate->release();
        reaper.joinAll();
        test::settle(50ms);
        EXPECT_EQ(reaper.held(), 0u);
        // Only the test's own pointer is left, which proves that the caption's copies and the
        // threads using them were destroyed, not merely stopped.
        EXPECT_EQ(gate.use_count(), 1) << "the export and its threads are gone";
        EXPECT_EQ(reports.progress.size(), reported) << "nothing after the exporter is gone";
        EXPECT_TRUE(reports.failures.empty());
        EXPECT_EQ(filesIn(folder), std::vector<std::filesystem::path>{destination}) << "nothing of the export left";
        // The earlier file is replaced only by a completed export, so its content has to be
        // untouched and not just its name.
        EXPECT_EQ(contentOf(destination), QByteArray("earlier"));
    }
}

TEST_F(TimelapseExporterTest, WhereTheGuiThreadDrawsAStoppedExportStillLeavesNoFileOnceJoined)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    // Runs the same stop in both modes, since on the GUI thread the remaining frames depend on the
    // event loop while elsewhere they depend on a thread. Neither may leave a file or a report
    // behind.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "drawn on the GUI thread" : "drawn on a thread of its own");
        const ThreadedOpenGLRefused platform(refused);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::filesystem::path destination = folder.filePath(QStringLiteral("cube.gif")).toStdString();
        Reports reports;
        auto exporter = std::make_unique<TimelapseExporter>(job, StudioStyle::defaultStyle(), plateSize,
                                                            gifSettings({160, 120}, 200), destination,
                                                            TimelapseExporter::Caption{}, recordingInto(reports));
        ASSERT_TRUE(test::waitUntil([&] { return reports.framesDone() >= 2 || reports.ended(); }));
        exporter.reset();
        const std::size_t reported = reports.progress.size();
        TimelapseExporterReaper::ofApplication().joinAll();
        test::settle(100ms);

        EXPECT_EQ(TimelapseExporterReaper::ofApplication().held(), 0u);
        EXPECT_EQ(reports.progress.size(), reported);
        EXPECT_TRUE(reports.failures.empty());
        EXPECT_TRUE(filesIn(folder).empty()) << "nothing of the export is left";
    }
}

// What the application's end does: its reaper goes, and with it every thread of the exports it holds.
TEST_F(TimelapseExporterTest, TheEndOfTheReaperJoinsEveryStoppedExport)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Shared by every caption: once the last export is gone, only the test holds it.
    auto captions = std::make_shared<std::atomic<int>>(0);
    // The lambda holds a second reference to the counter, so a use count of 2 is the resting
    // state: one for the variable above and one for this caption. Each running export adds to it
    // through its copy of the caption.
    const TimelapseExporter::Caption caption = [captions](std::int64_t, std::int64_t, Seconds) {
        ++*captions;
        return QStringLiteral("Couche");
    };
    ExportSettings settings = gifSettings({480, 360}, 200);
    settings.burnsInOverlay = true;
    const auto job = heavyPrint();
    Reports reports;
    std::vector<std::unique_ptr<TimelapseExporter>> exporters;
    for (int index = 0; index < 3; ++index) {
        const std::filesystem::path destination =
            folder.filePath(QStringLiteral("heavy-%1.gif").arg(index)).toStdString();
        exporters.push_back(std::make_unique<TimelapseExporter>(job, StudioStyle::defaultStyle(), plateSize, settings,
                                                                destination, caption, recordingInto(reports)));
    }
    // The three exports share one set of reports, so this says only that at least one of them has
    // written a frame.
    ASSERT_TRUE(test::waitUntil([&] { return reports.framesDone() >= 1 || reports.ended(); }, 120s));
    ASSERT_FALSE(reports.ended());
    exporters.clear();
    // Shows that there is something left to join; if the threads had already ended, deleting the
    // reaper would prove nothing.
    EXPECT_GT(captions.use_count(), 2) << "the exports' threads still run";

    // Deletes the very object behind the reference, as the end of the application does. Any
    // reference taken earlier is dangling from here on, so the reaper is asked for again below,
    // which creates a new one.
    delete &TimelapseExporterReaper::ofApplication();

    EXPECT_EQ(captions.use_count(), 2) << "every export and its threads are gone (the test's caption stays)";
    EXPECT_TRUE(filesIn(folder).empty()) << "nothing of the exports is left";
    EXPECT_EQ(TimelapseExporterReaper::ofApplication().held(), 0u) << "a new reaper takes the next exports";
}

// The application's destruction itself, in a process of its own: it joins every stopped export first.
TEST_F(TimelapseExporterTest, TheApplicationsEndJoinsEveryExportThread)
{
    // In this style the child process starts the test program afresh instead of continuing from a
    // plain fork, which matters because a fork carries over only the calling thread and not the
    // others that this process may have started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the step that failed: 2 when no frame was written or the export ended
    // too early, 3 when something still holds the caption after the application is gone, 4 when
    // files are left. std::_Exit ends the process without running destructors or exit handlers,
    // which could otherwise rely on the deleted application.
    EXPECT_EXIT(
        {
            QTemporaryDir folder;
            auto captions = std::make_shared<std::atomic<int>>(0);
            const TimelapseExporter::Caption caption = [captions](std::int64_t, std::int64_t, Seconds) {
                ++*captions;
                return QStringLiteral("Couche");
            };
            ExportSettings settings = gifSettings({480, 360}, 200);
            settings.burnsInOverlay = true;
            Reports reports;
            const std::filesystem::path destination = folder.filePath(QStringLiteral("heavy.gif")).toStdString();
            auto exporter = std::make_unique<TimelapseExporter>(heavyPrint(), StudioStyle::defaultStyle(), plateSize,
                                                                settings, destination, caption, recordingInto(reports));
            if (!test::waitUntil([&] { return reports.framesDone() >= 1 || reports.ended(); }, 120s) || reports.ended())
                std::_Exit(2);
            exporter.reset();
            delete QCoreApplication::instance();
            if (captions.use_count() != 2) // the test's caption and counter
                std::_Exit(3);
            if (!filesIn(folder).empty())
                std::_Exit(4);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TimelapseExporterTest, AnUnwritableDestinationFailsAtSetupAndTouchesNothing)
{
    const auto job = test::loadFixtureJob(fixtureName);
    ASSERT_TRUE(job);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A regular file where the destination's folder should be: no one can write below it.
    const QString blocker = folder.filePath(QStringLiteral("not-a-folder"));
    {
        // The inner scope closes the file, so its content is on disk before the export starts.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    // The path runs through a regular file, so creating anything there fails whatever rights the
    // user has, unlike a write-protected folder, which an administrator could still write to.
    const std::filesystem::path destination = (blocker + QStringLiteral("/cube.gif")).toStdString();
    Reports reports;
    TimelapseExporter exporter(job, StudioStyle::defaultStyle(), plateSize, gifSettings({64, 48}, 3), destination, {},
                               recordingInto(reports));
    ASSERT_TRUE(test::waitUntil([&] { return reports.ended(); }));

    // The failure is reported through the handler and not thrown from the constructor, and its
    // code names the set-up of the writer rather than a frame.
    EXPECT_EQ(exportErrorCode(reports), ExportError::Code::writerSetupFailed);
    // Only the blocking file is in the folder, so no partial output was put beside it.
    EXPECT_EQ(filesIn(folder).size(), 1u);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
}

} // namespace
} // namespace stratavue
