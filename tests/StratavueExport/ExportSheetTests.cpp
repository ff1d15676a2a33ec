/*
 * Drives the export sheet and its view model through estimate, start, progress, failure,
 * cancellation and finish. Most tests give the model a scripted repository that records what was
 * asked and keeps the callbacks, so the test itself plays the exporter and no frame is drawn. Text
 * functions such as captions and durations are checked from tables. The last tests use the real
 * exporters and stop them in mid-export, to see that the GUI thread does not wait and that no file
 * stays behind; they are skipped where frames cannot be drawn off that thread.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/TimelapseExporterReaper.h"
#include "GcodeRender/GL/OpenGLThreads.h"
#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Export/CardOptionsForm.h"
#include "Stratavue/Export/ExportOptionsForm.h"
#include "Stratavue/Export/ExportProgressPanel.h"
#include "Stratavue/Export/ExportSheet.h"
#include "Stratavue/Export/ExportViewModel.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Player/PlayerController.h"

#include "tests/GcodeExport/FrameGate.h"
#include "tests/StratavuePlayer/PlayerFixture.h"
#include "tests/support/JobFactory.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

// Exports that the test drives by hand: what was asked, and the handlers to answer with. The
// task it hands out tells when it is dropped.
struct ScriptedExports {
    // Counts the starts and does not go down when an export ends; liveTasks tells what is still
    // held.
    int videos = 0;
    int cards = 0;
    ExportSettings settings;
    PrintCard::Size cardSize = PrintCard::Size::square;
    ExportRepository::Caption caption;
    ExportRepository::VideoHandlers video;
    ExportRepository::CardHandlers card;
    // Raised and lowered by the tasks themselves, so it shows how many the model still owns. Zero
    // after a cancellation means that the model really dropped its task.
    int liveTasks = 0;
    // The measures of cost asked for: the settings of each, and how to answer the last.
    std::vector<ExportSettings> probes;
    // Each new measure overwrites this handler, so a test must answer one measure before it waits
    // for the next.
    ExportRepository::CostHandler measured;
};

// Stands in for the exporters: a start records its arguments and returns at once, and nothing
// calls the handlers until the test does. Handlers run on the test's own thread, so the model's
// state can be checked on the line after.
class ScriptedRepository final : public ExportRepository {
public:
    explicit ScriptedRepository(std::shared_ptr<ScriptedExports> script) : script_(std::move(script)) {}

    std::unique_ptr<ExportTask> startVideo(std::shared_ptr<const PrintJob>, const StudioStyle&, glm::vec2,
                                           const ExportSettings& settings, const std::filesystem::path&,
                                           Caption overlay, VideoHandlers handlers) override
    {
        ++script_->videos;
        script_->settings = settings;
        script_->caption = std::move(overlay);
        script_->video = std::move(handlers);
        return std::make_unique<Task>(script_);
    }

    std::unique_ptr<ExportTask> startCard(std::shared_ptr<const PrintJob>, const StudioStyle&, glm::vec2,
                                          const PrintCard&, PrintCard::Size size, const std::filesystem::path&,
                                          CardHandlers handlers) override
    {
        ++script_->cards;
        script_->cardSize = size;
        script_->card = std::move(handlers);
        return std::make_unique<Task>(script_);
    }

    std::unique_ptr<ExportTask> startCostProbe(std::shared_ptr<const PrintJob>, const StudioStyle&, glm::vec2,
                                               const ExportSettings& settings, Caption, CostHandler measured) override
    {
        script_->probes.push_back(settings);
        script_->measured = std::move(measured);
        return std::make_unique<Task>(script_);
    }

private:
    struct Task final : ExportTask {
        // Counts through the member, because the parameter has already been moved from when the
        // body runs.
        explicit Task(std::shared_ptr<ScriptedExports> shared) : script(std::move(shared)) { ++script->liveTasks; }
        // The shared pointer is released after this body, so the counter still exists even if this
        // task was the last to hold it.
        ~Task() override { --script->liveTasks; }
        std::shared_ptr<ScriptedExports> script;
    };

    // Shared with the test, which goes on reading the counts after the model and this repository
    // are destroyed.
    std::shared_ptr<ScriptedExports> script_;
};

// Takes the exception by its own type, which make_exception_ptr keeps. Passed as a base class it
// would be sliced, and the model could no longer tell a cancellation from a failure.
std::exception_ptr errorOf(auto exception) { return std::make_exception_ptr(exception); }

// Makes layers at heights 0.2, 0.4, 0.6 and so on, with nothing else set: the job has no source
// path, and a count of 0 gives a job without layers.
PrintJob jobOfLayers(int count)
{
    PrintJob job;
    for (int i = 0; i < count; ++i)
        job.layers.push_back(test::layerAt(i, 0.2f * float(i + 1)));
    return job;
}

TEST(ExportViewModel, DefaultsCoverEveryLayerOfTheJob)
{
    test::ensureApplication();
    struct Case {
        int layers;
        ExportLayerRange range;
    };
    // The range holds the first and last index, both included, so 250 layers give 0 to 249. A job
    // without layers also gives 0 to 0, not a last index of -1.
    for (const Case& c : {Case{250, {0, 249}}, Case{1, {0, 0}}, Case{0, {0, 0}}}) {
        SCOPED_TRACE(c.layers);
        ExportViewModel model(jobOfLayers(c.layers));
        const ExportSettings& settings = model.settings();
        EXPECT_EQ(settings.layerRange, c.range);
        EXPECT_EQ(settings.preset, ExportPreset::portrait);
        EXPECT_EQ(settings.format, ExportFormat::h264);
        EXPECT_EQ(settings.resolution, (PixelSize{1080, 1920}));
        EXPECT_EQ(settings.duration, 15s);
        EXPECT_EQ(settings.frameRate, 30);
        EXPECT_EQ(settings.cameraMotion, CameraMotion::orbit(180));
        EXPECT_TRUE(settings.hidesTravels);
        EXPECT_FALSE(settings.showsPrintHead);
        EXPECT_TRUE(settings.burnsInOverlay);
        EXPECT_EQ(model.mode(), ExportViewModel::Mode::video);
        EXPECT_EQ(model.cardSize(), PrintCard::Size::square);
        EXPECT_EQ(model.stage(), ExportViewModel::Stage{});
    }
}

TEST(ExportViewModel, RenderTimeEstimateCountsAFullHDFrameAsAFortiethOfASecond)
{
    test::ensureApplication();
    ExportViewModel model(jobOfLayers(3));
    // 15 s at 30 frames a second are 450 frames, and 1080 × 1920 has as many pixels as a full HD
    // frame: 450 / 40 = 11.25 s.
    EXPECT_DOUBLE_EQ(model.estimatedRenderTime().count(), 11.25);
    ExportSettings small = model.settings();
    // 64 × 48 is 3072 pixels, which by the same formula gives about 0.017 s for the 450 frames;
    // the result is raised to 1 s.
    small.resolution = {64, 48};
    model.setSettings(small);
    EXPECT_DOUBLE_EQ(model.estimatedRenderTime().count(), 1.0) << "never below a second";
}

TEST(ExportViewModel, TheEstimateFollowsWhatThisMachineMeasuredOnceTheSettingsSettle)
{
    test::ensureApplication();
    auto script = std::make_shared<ScriptedExports>();
    ExportViewModel model(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
    int estimateChanges = 0;
    QObject::connect(&model, &ExportViewModel::estimateChanged, [&] { ++estimateChanges; });
    // The model keeps the job, style and caption it is given here and measures again by itself
    // when the settings call for it; the test does not call this a second time.
    model.measureCosts(std::make_shared<const PrintJob>(jobOfLayers(3)), StudioStyle::defaultStyle(), {250, 210},
                       &ExportSheet::overlayText);
    EXPECT_TRUE(script->probes.empty()) << "measured once the settings rest";
    ASSERT_TRUE(test::waitUntil([&] { return script->probes.size() == 1; }));
    EXPECT_EQ(script->probes.front(), model.settings());
    EXPECT_FALSE(model.estimateIsMeasured());
    EXPECT_TRUE(model.isMeasuringEstimate()) << "the formula's figure is not shown as an estimate";
    EXPECT_DOUBLE_EQ(model.estimatedRenderTime().count(), 11.25) << "the formula until a measure exists";

    // Three figures: 5 s spent once at the start, 1 s for each further frame and 0.5 s once at the
    // end. With 450 frames the estimate is 5 + 449 × 1 + 0.5 = 454.5 s.
    script->measured(TimelapseCost{Seconds{5.0}, Seconds{1.0}, Seconds{0.5}});
    EXPECT_EQ(script->liveTasks, 0) << "the measure is dropped once it answered";
    EXPECT_EQ(estimateChanges, 2) << "once when a measure was asked, once when it came";
    EXPECT_TRUE(model.estimateIsMeasured());
    EXPECT_FALSE(model.isMeasuringEstimate());
    EXPECT_DOUBLE_EQ(model.estimatedRenderTime().count(), 5.0 + 449.0 + 0.5);

    struct Case {
        const char* name;
        void (*change)(ExportSettings&);
        bool measuredAgain;
        double estimate; // before any new measure
    };
    // The rows run on one model and build on each other: the second starts from the 30 s, or 900
    // frames, set by the first. The longer video keeps the measured cost, giving 904.5 s. The new
    // format makes that cost useless, so the formula answers again with 900 × 0.025 = 22.5 s.
    const Case cases[] = {
        {"a longer video costs more frames of the same cost", [](ExportSettings& s) { s.duration = 30s; }, false,
         5.0 + 899.0 + 0.5},
        {"another format is measured again", [](ExportSettings& s) { s.format = ExportFormat::hevc; }, true,
         1080.0 * 1920.0 / 2'073'600.0 * 0.025 * 900.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t probes = script->probes.size();
        ExportSettings changed = model.settings();
        c.change(changed);
        model.setSettings(changed);
        // Read before any waiting, so this is the estimate shown while a new measure is still to
        // come.
        EXPECT_DOUBLE_EQ(model.estimatedRenderTime().count(), c.estimate);
        EXPECT_EQ(model.isMeasuringEstimate(), c.measuredAgain);
        // Twice the settling delay: long enough for a new measure to start if one was due, so that
        // an unchanged count means something.
        test::settle(std::chrono::milliseconds(ExportViewModel::settleDelay * 2));
        EXPECT_EQ(script->probes.size(), probes + (c.measuredAgain ? 1 : 0));
        if (c.measuredAgain) {
            EXPECT_EQ(script->probes.back(), model.settings());
        }
    }
}

// A machine that cannot draw the measure is not said to measure for ever: the formula is shown.
TEST(ExportViewModel, AFailedMeasureEndsTheWait)
{
    test::ensureApplication();
    auto script = std::make_shared<ScriptedExports>();
    ExportViewModel model(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
    int estimateChanges = 0;
    QObject::connect(&model, &ExportViewModel::estimateChanged, [&] { ++estimateChanges; });
    EXPECT_FALSE(model.isMeasuringEstimate()) << "nothing to measure yet";
    model.measureCosts(std::make_shared<const PrintJob>(jobOfLayers(3)), StudioStyle::defaultStyle(), {250, 210},
                       &ExportSheet::overlayText);
    // True as soon as a measure is due, even though the repository is not asked until the settings
    // have rested.
    EXPECT_TRUE(model.isMeasuringEstimate());
    ASSERT_TRUE(test::waitUntil([&] { return script->probes.size() == 1; }));
    // No value means that the measure failed. The model must stop waiting and fall back to the
    // formula, without reporting that figure as measured.
    script->measured(std::nullopt);
    EXPECT_EQ(estimateChanges, 2) << "once when a measure was asked, once when it failed";
    EXPECT_FALSE(model.isMeasuringEstimate());
    EXPECT_FALSE(model.estimateIsMeasured());
    model.setMode(ExportViewModel::Mode::card);
    EXPECT_FALSE(model.isMeasuringEstimate()) << "a card is never measured";
}

TEST(ExportViewModel, AMeasureIsLeftToEndAndNoneRunsBesideAnExportOrForACard)
{
    test::ensureApplication();
    auto script = std::make_shared<ScriptedExports>();
    ExportViewModel model(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
    const auto job = std::make_shared<const PrintJob>(jobOfLayers(3));
    model.measureCosts(job, StudioStyle::defaultStyle(), {250, 210}, &ExportSheet::overlayText);
    ASSERT_TRUE(test::waitUntil([&] { return script->probes.size() == 1; }));

    // Changed while measuring: the measure goes on, and the new settings are measured after it.
    ExportSettings gif = model.settings();
    // The GIF limits are applied before the settings are handed over, so that they can be compared
    // unchanged with the second probe's.
    gif.format = ExportFormat::gif;
    gif.clampForGIF();
    model.setSettings(gif);
    test::settle(std::chrono::milliseconds(ExportViewModel::settleDelay * 2));
    // The settings have rested long enough by now, so it is the running measure that holds the
    // next one back: two at once would slow each other and spoil both figures.
    EXPECT_EQ(script->probes.size(), 1u);
    EXPECT_EQ(script->liveTasks, 1);
    script->measured(TimelapseCost{Seconds{1.0}, Seconds{0.1}, Seconds{0.0}});
    EXPECT_FALSE(model.estimateIsMeasured()) << "measured for the settings before";
    // The answer to the first measure is what lets the second start, now with the GIF settings.
    ASSERT_TRUE(test::waitUntil([&] { return script->probes.size() == 2; }));
    EXPECT_EQ(script->probes.back(), gif);

    // An export stops the measure; a card is never measured.
    model.startVideo(job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/a.gif", &ExportSheet::overlayText);
    // The second probe was still unanswered when the export started. Probes and exports use the
    // same kind of task here, so a count of 1 shows that the probe was dropped and the export took
    // its place.
    EXPECT_EQ(script->liveTasks, 1) << "only the export";
    model.cancel();
    // The mode changes before any settling delay can pass after the cancellation, and a change of
    // settings then follows. Neither may bring a third probe.
    model.setMode(ExportViewModel::Mode::card);
    ExportSettings other = model.settings();
    other.hidesTravels = false;
    model.setSettings(other);
    test::settle(std::chrono::milliseconds(ExportViewModel::settleDelay * 2));
    EXPECT_EQ(script->probes.size(), 2u);
}

TEST(ExportViewModel, TheTimeLeftComesFromTheFramesWritten)
{
    test::ensureApplication();
    using Clock = std::chrono::steady_clock;
    auto script = std::make_shared<ScriptedExports>();
    ExportViewModel model(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
    // Built before the export starts, so that it is already listening to the model when the first
    // report arrives.
    ExportProgressPanel panel(model);
    const auto job = std::make_shared<const PrintJob>(jobOfLayers(3));
    model.startVideo(job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/a.mp4", &ExportSheet::overlayText);
    EXPECT_EQ(model.estimatedTimeLeft(), std::nullopt) << "nothing measured, no frame written";

    // The model notes the time of each report inside the call, where the test cannot read it.
    // Clock readings just before and after each report bracket that moment, which gives a shortest
    // and a longest possible gap instead of a guessed tolerance.
    const auto beforeFirst = Clock::now();
    script->video.progress(ExportProgress::rendering(1, 450));
    const auto afterFirst = Clock::now();
    EXPECT_EQ(model.estimatedTimeLeft(), std::nullopt) << "one frame gives no pace";
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Image 1 / 450"));
    // Gives the two reports a measurable distance. With exactly 20 ms for two frames, the 447 that
    // remain would take 10 ms each, or 4.47 s.
    std::this_thread::sleep_for(20ms);
    const auto beforeThird = Clock::now();
    script->video.progress(ExportProgress::rendering(3, 450));
    const auto afterThird = Clock::now();
    const auto left = model.estimatedTimeLeft();
    ASSERT_TRUE(left);
    // Two frames took the time between the two reports: 447 more take 447 halves of it.
    EXPECT_GE(left->count(), Seconds(beforeThird - afterFirst).count() / 2.0 * 447.0);
    // The upper bound uses the widest gap, from before the first report to after the third
    // frame's.
    EXPECT_LE(left->count(), Seconds(afterThird - beforeFirst).count() / 2.0 * 447.0);
    EXPECT_TRUE(panel.statusLabel()->text().startsWith(QStringLiteral("Image 3 / 450 · reste environ ")))
        << panel.statusLabel()->text().toStdString();

    // All frames are written at this stage, so a pace per frame has nothing left to predict.
    script->video.progress(ExportProgress::finishing());
    EXPECT_EQ(model.estimatedTimeLeft(), std::nullopt);
}

TEST(ExportViewModel, AVideoExportRunsThroughItsStages)
{
    test::ensureApplication();
    auto script = std::make_shared<ScriptedExports>();
    ExportViewModel model(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
    const auto job = std::make_shared<const PrintJob>(jobOfLayers(3));
    model.startVideo(job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/a.mp4", &ExportSheet::overlayText);
    ASSERT_EQ(script->videos, 1);
    EXPECT_EQ(script->settings, model.settings());
    EXPECT_EQ(model.stage().kind, ExportViewModel::Stage::Kind::running);
    // Running without any report yet gives 0, which is a known fraction, unlike the missing value
    // below.
    EXPECT_EQ(model.fractionCompleted(), 0.0) << "preparing";
    EXPECT_TRUE(model.holdsActivity());

    // A total of 0 frames gives no fraction rather than a division by zero.
    script->video.progress(ExportProgress::rendering(0, 0));
    EXPECT_EQ(model.fractionCompleted(), std::nullopt);
    script->video.progress(ExportProgress::rendering(3, 4));
    EXPECT_EQ(model.fractionCompleted(), 0.75);
    // Finishing has no frame count of its own and stands at a fixed 0.98, short of the end, until
    // the file is done.
    script->video.progress(ExportProgress::finishing());
    EXPECT_EQ(model.fractionCompleted(), 0.98);
    script->video.progress(ExportProgress::finished("/tmp/a.mp4"));
    // The finished stage carries the path from the last report, which the sheet needs to name the
    // file.
    EXPECT_EQ(model.stage(), (ExportViewModel::Stage{ExportViewModel::Stage::Kind::finished, "/tmp/a.mp4", {}}));
    EXPECT_FALSE(model.isExporting());
    EXPECT_FALSE(model.holdsActivity());
    EXPECT_EQ(script->liveTasks, 1) << "the last export is kept until the next one or the model's end";
}

TEST(ExportViewModel, FailuresAreRecordedAndCancellationIsNone)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::optional<ExportError> failure;
    };
    // The three ways an error is read: an export error is kept as it is, another exception becomes
    // a writer failure that carries its text, and a cancellation leaves no failure at all.
    const Case cases[] = {
        {"an export error as it stands", errorOf(ExportError(ExportError::Code::writerSetupFailed, "input")),
         ExportError(ExportError::Code::writerSetupFailed, "input")},
        {"any other error as a writer failure with its text", errorOf(std::runtime_error("disk full")),
         ExportError(ExportError::Code::writerFailed, "disk full")},
        {"a cancellation is no failure", errorOf(Cancelled()), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<ScriptedExports>();
        ExportViewModel model(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
        const auto job = std::make_shared<const PrintJob>(jobOfLayers(3));
        model.startCard(PrintCard{}, job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/a.png");
        script->card.failed(c.error);
        EXPECT_EQ(model.failure(), c.failure);
        EXPECT_EQ(model.progress().has_value(), false);
        EXPECT_FALSE(model.holdsActivity());
        // A cancellation goes back to the form, as if nothing had been started; a real error has a
        // stage of its own.
        EXPECT_EQ(model.stage().kind,
                  c.failure ? ExportViewModel::Stage::Kind::failed : ExportViewModel::Stage::Kind::form);
        if (c.failure) {
            // Starting again clears the failure before the new export runs.
            model.startCard(PrintCard{}, job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/a.png");
            EXPECT_EQ(model.failure(), std::nullopt);
            EXPECT_EQ(model.stage().kind, ExportViewModel::Stage::Kind::running);
        }
    }
}

TEST(ExportViewModel, TheDocumentsOwnFileIsNeverADestination)
{
    test::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path base(folder.path().toStdString());
    const std::filesystem::path print = base / "part.gcode";
    // The stream is a temporary, so the text is written and the file closed at the end of this
    // line. The file must exist before the hard link below can be made.
    std::ofstream(print) << "G1 X10 E1\n";
    // Both links have names and extensions unlike the document's, so comparing paths as text would
    // not find them: the check has to ask which file a path leads to.
    std::filesystem::create_symlink(print, base / "link.mp4");
    std::filesystem::create_hard_link(print, base / "hard.png");
    PrintJob printed = jobOfLayers(3);
    // The source is read from the job given to startVideo or startCard. The job the model is built
    // with below has none.
    printed.source = print;
    const auto job = std::make_shared<const PrintJob>(std::move(printed));
    struct Case {
        const char* name;
        std::filesystem::path destination;
        bool refused;
    };
    const Case cases[] = {
        {"the document's own path", print, true},
        {"a symbolic link to it", base / "link.mp4", true},
        {"a hard link to it", base / "hard.png", true},
        {"another file", base / "part.mp4", false},
    };
    for (const bool card : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (card ? ", card" : ", video"));
            auto script = std::make_shared<ScriptedExports>();
            ExportViewModel model(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
            if (card)
                model.startCard(PrintCard{}, job, StudioStyle::defaultStyle(), {250, 210}, c.destination);
            else
                model.startVideo(job, StudioStyle::defaultStyle(), {250, 210}, c.destination, {});
            // A refused export does not reach the repository at all: the check comes before
            // anything could open, and so empty, the document.
            EXPECT_EQ(script->videos + script->cards, c.refused ? 0 : 1);
            if (c.refused) {
                EXPECT_EQ(model.stage().kind, ExportViewModel::Stage::Kind::failed);
                // The cause is nested in the setup failure with a system error of 0, since the
                // model refuses the path itself and no system call has failed.
                EXPECT_EQ(model.failure(), ExportError(ExportError::Code::writerSetupFailed,
                                                       FileWriteError(FileWriteError::Code::destinationIsSource, 0,
                                                                      c.destination.string())));
                EXPECT_FALSE(model.holdsActivity());
            } else {
                EXPECT_EQ(model.stage().kind, ExportViewModel::Stage::Kind::running);
            }
        }
    }
    // The document must hold the same bytes as at the start, and the link must still be a link and
    // not a file written in its place.
    std::ifstream kept(print);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "G1 X10 E1\n");
    EXPECT_TRUE(std::filesystem::is_symlink(base / "link.mp4"));
}

TEST(ExportViewModel, CancellingStopsTheExportAndReturnsToTheForm)
{
    test::ensureApplication();
    auto script = std::make_shared<ScriptedExports>();
    auto model = std::make_unique<ExportViewModel>(jobOfLayers(3), std::make_unique<ScriptedRepository>(script));
    const auto job = std::make_shared<const PrintJob>(jobOfLayers(3));
    model->startVideo(job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/a.mp4", {});
    script->video.progress(ExportProgress::rendering(2, 10));
    model->cancel();
    // No handler was called in between: dropping the task is what stops an export, and it happens
    // inside cancel.
    EXPECT_EQ(script->liveTasks, 0) << "the export was stopped";
    EXPECT_EQ(model->stage(), ExportViewModel::Stage{});
    EXPECT_EQ(model->progress().has_value(), false);
    EXPECT_FALSE(model->holdsActivity());

    // A new start stops the one before; the model's end stops the last.
    model->startVideo(job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/a.mp4", {});
    model->startVideo(job, StudioStyle::defaultStyle(), {250, 210}, "/tmp/b.mp4", {});
    // Two starts and one live task: the model let go of the first export when it took the second.
    EXPECT_EQ(script->liveTasks, 1);
    model.reset();
    EXPECT_EQ(script->liveTasks, 0);
}

TEST(ExportSheet, SuggestedNamesLoseOnlyTheLastExtension)
{
    struct Case {
        const char* source;
        const char* extension;
        const char* suggested;
    };
    // Only what follows the last dot is replaced, so a.b.gcode keeps its inner dot and becomes
    // a.b.mp4.
    const Case cases[] = {
        {"/prints/model.gcode", "mp4", "model.mp4"}, {"/prints/model.gcode", "gif", "model.gif"},
        {"/prints/model.gcode", "png", "model.png"}, {"/prints/part.3mf", "mp4", "part.mp4"},
        {"/prints/a.b.gcode", "mp4", "a.b.mp4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportSheet::suggestedFileName(c.source, QString::fromLatin1(c.extension)),
                  QString::fromLatin1(c.suggested));
    // The layer index counts from 0 and is shown from 1, so 11 reads as 12. 3900 s are 65 minutes,
    // or 1 h 05.
    EXPECT_EQ(ExportSheet::overlayText(11, 150, Seconds(3900)), QStringLiteral("Couche 12/150 · 1 h 05"));
}

// The caption of a timelapse's frames and the window speak of the same print time alike: the frame that shows the
// whole print says what the window's subtitle says, rounded to the nearest minute the same way at every edge.
TEST(ExportSheet, TheCaptionRoundsADurationAsTheWindowDoes)
{
    struct Case {
        double seconds;
        const char* duration;
    };
    // The rows sit on the edges of the rounding: 3389.5 s are 56.49 minutes and read 56, while
    // 3390 s are 56.5 and read 57. Rounding comes before the split into hours, so 3570 s, or 59.5
    // minutes, become 1 h 00 and not 60 min. Zero and negative values read 0 min, and a positive
    // time under 60 s has its own wording.
    const Case cases[] = {
        {-5.0, "0 min"},      {0.0, "0 min"},      {59.999, "moins d’une minute"},
        {60.0, "1 min"},      {3359.0, "56 min"},  {3360.0, "56 min"},
        {3389.5, "56 min"},   {3390.0, "57 min"},  {3419.999, "57 min"},
        {3569.999, "59 min"}, {3570.0, "1 h 00"},  {3600.0, "1 h 00"},
        {3659.999, "1 h 01"}, {35969.9, "9 h 59"}, {35999.9, "10 h 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const QString duration = QString::fromUtf8(c.duration);
        EXPECT_EQ(formattedDuration(Seconds(c.seconds)), duration);
        EXPECT_EQ(ExportSheet::overlayText(1, 2, Seconds(c.seconds)), QStringLiteral("Couche 2/2 · ") + duration);
        PrintJob job = jobOfLayers(2);
        job.estimatedDuration = Seconds(c.seconds);
        const PrintDuration shown{.source = job.durationSource, .total = job.estimatedDuration};
        // Compares the end only, because the subtitle has other text before the duration.
        EXPECT_TRUE(PlayerController::windowSubtitle(job, shown).endsWith(duration))
            << PlayerController::windowSubtitle(job, shown).toStdString();
    }
}

// A timelapse's caption tells the time in the shown duration: the layers' clock scaled to the
// re-timed one, and the layer alone while that is still computed.
TEST(ExportSheet, TheCaptionTellsTheShownDuration)
{
    // A default value stands for a duration still being computed: the caption leaves the time out,
    // even though 900 s are passed to it.
    const PrintDuration pending;
    EXPECT_EQ(ExportSheet::overlayCaption(pending)(1, 2, Seconds(900.0)), QStringLiteral("Couche 2/2"));
    // The scale turns the layer's clock into the shown one: 1800 s × 2 = 3600 s, which reads 1 h
    // 00.
    const PrintDuration retimed{.source = PrintDuration::Source::computed, .total = Seconds(3600.0), .scale = 2.0};
    EXPECT_EQ(ExportSheet::overlayCaption(retimed)(1, 2, Seconds(1800.0)), QStringLiteral("Couche 2/2 · 1 h 00"));
    // Without a scale the layer's clock passes through unchanged, so 1800 s read 30 min.
    const PrintDuration declared{.source = PrintDuration::Source::slicer, .total = Seconds(3600.0)};
    EXPECT_EQ(ExportSheet::overlayCaption(declared)(0, 2, Seconds(1800.0)), QStringLiteral("Couche 1/2 · 30 min"));
}

TEST(ExportSheet, RenderEstimatesUnderAMinuteReadInSeconds)
{
    test::ensureApplication();
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are rounded before the unit is chosen: 59.4 stays at 59 s, while 59.9 rounds to 60
    // and becomes 1 min. From there on minutes are rounded, so 754 s, or 12.57 minutes, read 13
    // min.
    const Case cases[] = {
        {1.0, "1 s"},    {11.25, "11 s"},   {59.4, "59 s"},     {59.9, "1 min"},
        {60.0, "1 min"}, {754.0, "13 min"}, {3900.0, "1 h 05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportSheet::renderTimeText(Seconds(c.seconds)), QString::fromUtf8(c.text)) << c.seconds;
}

// A sheet over a player with the given number of layers, whose exports the test answers by hand.
// The sheet is the last member and is destroyed first, as it refers to the player's controller.
struct SheetFixture {
    test::PlayerFixture player;
    std::shared_ptr<ScriptedExports> script = std::make_shared<ScriptedExports>();
    std::unique_ptr<ExportSheet> sheet;

    explicit SheetFixture(int layers) : player(test::boxJob(0, 40, layers))
    {
        sheet = std::make_unique<ExportSheet>(*player.controller, std::make_unique<ScriptedRepository>(script));
    }
};

TEST(ExportSheet, OptionsFollowTheirRules)
{
    test::ensureApplication();
    SheetFixture fixture(250);
    ExportSheet& sheet = *fixture.sheet;
    ExportOptionsForm& form = *sheet.optionsForm();
    // Reads the model anew at each call, so the checks see the settings after the latest change
    // and not a copy from the start.
    const auto& settings = [&]() -> const ExportSettings& { return sheet.model().settings(); };

    EXPECT_EQ(form.rangeLabel()->text(), QStringLiteral("1 → 250"));
    EXPECT_EQ(form.resolutionLabel()->text(), QStringLiteral("1080 × 1920"));
    // Until this machine is measured the sheet says so, never the formula's figure.
    EXPECT_TRUE(sheet.estimateLabel()->text().endsWith(QString::fromUtf8("rendu en cours de mesure…")))
        << sheet.estimateLabel()->text().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.script->probes.size() == 1; }));
    // The default 450 frames give 5 + 449 + 0.5 = 454.5 s, or 7.6 minutes, which the label rounds
    // to 8 min.
    fixture.script->measured(TimelapseCost{Seconds{5.0}, Seconds{1.0}, Seconds{0.5}});
    EXPECT_TRUE(sheet.estimateLabel()->text().endsWith(QStringLiteral("rendu 8 min")))
        << sheet.estimateLabel()->text().toStdString();

    form.formatPicker()->setCurrentIndex(2);
    // Qt emits activated for a choice made by the user, not when the index is set from code, so
    // the test sends the signal itself.
    emit form.formatPicker()->activated(2);
    EXPECT_EQ(settings().format, ExportFormat::gif);
    // The GIF width is held to 640 and the height follows the shape: 640 × 1920 / 1080 = 1137.8,
    // rounded to 1138.
    EXPECT_EQ(form.resolutionLabel()->text(), QStringLiteral("640 × 1138"));
    EXPECT_EQ(settings().preset, ExportPreset::portrait) << "a format leaves the preset";
    EXPECT_FALSE(sheet.gifNotice()->isHidden());

    emit form.presetPicker()->activated(2);
    EXPECT_EQ(form.resolutionLabel()->text(), QStringLiteral("640 × 360")) << "landscape as a GIF";
    // Choosing a preset also sets its own length, 30 s here in place of 15.
    EXPECT_EQ(settings().duration, 30s);

    emit form.motionPicker()->activated(0);
    EXPECT_EQ(settings().cameraMotion, CameraMotion::fixed());
    // The signal alone does not move the picker, so an index of 2 shows that the form sets it
    // again from the model's settings.
    EXPECT_EQ(form.presetPicker()->currentIndex(), 2) << "a motion leaves the preset";

    // One step is 5 s: 30 becomes 35.
    form.durationStepper()->stepUp();
    EXPECT_EQ(settings().duration, 35s);
    EXPECT_EQ(settings().preset, ExportPreset::landscape) << "a length leaves the frame's shape";
    EXPECT_EQ(form.presetPicker()->currentIndex(), 2);
    EXPECT_EQ(form.durationStepper()->text(), QStringLiteral("35 s"));

    emit form.presetPicker()->activated(1);
    EXPECT_EQ(settings().duration, 15s) << "a preset restores its length";
    // These switches are flipped from code without an extra signal: the form must listen to the
    // change itself.
    form.hideTravelsSwitch()->setChecked(false);
    form.burnOverlaySwitch()->setChecked(false);
    EXPECT_FALSE(settings().hidesTravels);
    EXPECT_FALSE(settings().burnsInOverlay);
}

TEST(ExportSheet, EachStageShowsItsContentAndButtons)
{
    test::ensureApplication();
    SheetFixture fixture(20);
    ExportSheet& sheet = *fixture.sheet;
    // Takes the place of the save dialog, which would otherwise block the test, and accepts the
    // name the sheet suggests.
    sheet.setChooseDestination([](QWidget*, const QString& name, const QString&) {
        return std::optional<std::filesystem::path>(std::filesystem::path("/tmp") / name.toStdString());
    });
    // The sheet itself is not shown here, so isVisible would be false for each widget. isHidden
    // tells what the sheet has hidden on purpose.
    const auto shown = [&](QWidget* widget) { return !widget->isHidden(); };

    // The form: options, estimate, cancel and export.
    EXPECT_TRUE(shown(sheet.modePicker()));
    EXPECT_FALSE(shown(sheet.progressPanel()));
    EXPECT_TRUE(shown(sheet.estimateLabel()));
    EXPECT_TRUE(shown(sheet.exportButton()));
    EXPECT_TRUE(shown(sheet.cancelButton()));
    EXPECT_FALSE(shown(sheet.doneButton()));

    // Running: the progress only, and cancel.
    sheet.exportPrint();
    ASSERT_EQ(fixture.script->videos, 1);
    fixture.script->video.progress(ExportProgress::rendering(3, 12));
    EXPECT_FALSE(shown(sheet.modePicker()));
    EXPECT_TRUE(shown(sheet.progressPanel()));
    EXPECT_EQ(sheet.progressPanel()->statusLabel()->text(), QStringLiteral("Image 3 / 12"));
    // 3 of 12 frames is 0.25, which the bar shows as 250.
    EXPECT_EQ(sheet.progressPanel()->progressBar()->value(), 250);
    EXPECT_FALSE(shown(sheet.exportButton()));
    EXPECT_TRUE(shown(sheet.cancelButton()));
    // Calls the caption the sheet handed to the export, as the exporter would for a frame: index 4
    // reads as layer 5, and 600 s read 10 min.
    EXPECT_EQ(fixture.script->caption(4, 20, Seconds(600)), QStringLiteral("Couche 5/20 · 10 min"));

    // Failed: the failure by its code only, above the options.
    fixture.script->video.failed(errorOf(ExportError(ExportError::Code::writerSetupFailed, "input")));
    EXPECT_TRUE(shown(sheet.progressPanel()));
    EXPECT_EQ(sheet.progressPanel()->resultLabel()->text(), QStringLiteral("L’export a échoué (writerSetupFailed)."));
    // The form comes back together with the message, so the user can change an option and export
    // again without closing the sheet.
    EXPECT_TRUE(shown(sheet.modePicker()));
    EXPECT_TRUE(shown(sheet.exportButton()));

    // A disk that takes no more: the cause, in the user's words.
    sheet.exportPrint();
    // The nested write error decides the message here; a writer failure without such a cause has
    // just been shown by its code.
    fixture.script->video.failed(errorOf(ExportError(
        ExportError::Code::writerFailed, FileWriteError(FileWriteError::Code::noSpace, ENOSPC, "/tmp/a.mp4"))));
    EXPECT_EQ(sheet.progressPanel()->resultLabel()->text(),
              QStringLiteral("L’export n’a pas pu être écrit\u00a0: plus d’espace disque."));

    // Card mode: no estimate; finished: the file and done only.
    emit sheet.modePicker()->chosen(1);
    EXPECT_EQ(sheet.model().mode(), ExportViewModel::Mode::card);
    // The whole row around the label must be hidden, which asking the label alone would not show.
    EXPECT_FALSE(shown(sheet.estimateLabel()->parentWidget()));
    sheet.exportPrint();
    ASSERT_EQ(fixture.script->cards, 1);
    fixture.script->card.written("/tmp/box.png");
    // The file's name is shown without its folder.
    EXPECT_EQ(sheet.progressPanel()->resultLabel()->text(), QStringLiteral("box.png est prêt."));
    EXPECT_TRUE(shown(sheet.progressPanel()->revealButton()));
    EXPECT_TRUE(shown(sheet.doneButton()));
    EXPECT_FALSE(shown(sheet.cancelButton()));
    EXPECT_FALSE(shown(sheet.exportButton()));
}

TEST(ExportSheet, TheDocumentsOwnFileAsDestinationIsToldWhole)
{
    test::ensureApplication();
    SheetFixture fixture(20);
    ExportSheet& sheet = *fixture.sheet;
    sheet.setChooseDestination([](QWidget*, const QString& name, const QString&) {
        return std::optional<std::filesystem::path>(std::filesystem::path("/tmp") / name.toStdString());
    });
    // Visibility and geometry are checked below, and both need the sheet to be shown.
    sheet.show();
    sheet.exportPrint();
    fixture.script->video.failed(
        errorOf(ExportError(ExportError::Code::writerSetupFailed,
                            FileWriteError(FileWriteError::Code::destinationIsSource, 0, "/tmp/box.gcode"))));
    // The message arrives after the sheet is laid out. This applies the new layout at once;
    // without it the sizes below could be the old ones.
    sheet.layout()->activate();
    QLabel* result = sheet.progressPanel()->resultLabel();
    EXPECT_EQ(
        result->text(),
        QStringLiteral("L’export n’a pas pu être écrit\u00a0: la destination est le fichier d’origine lui-même."));
    EXPECT_TRUE(result->isVisible());
    // Whole: the line wraps rather than running past the sheet's edge.
    EXPECT_LE(result->mapTo(&sheet, QPoint(result->width(), 0)).x(), sheet.width());
    // A wrapped label needs more height the narrower it is, so its height is compared with what
    // the text needs at its present width. A smaller height would cut off the last line.
    EXPECT_GE(result->height(), result->heightForWidth(result->width()));
    test::keepPicture(sheet.grab().toImage(), QStringLiteral("StratavueExport"), QStringLiteral("export-own-file"));
}

TEST(ExportSheet, ACancelledSaveDialogChangesNothingAndEscapeStopsARunningExport)
{
    test::ensureApplication();
    SheetFixture fixture(5);
    ExportSheet& sheet = *fixture.sheet;
    // No path means that the user closed the save dialog: nothing may start, and the form stays as
    // it was.
    sheet.setChooseDestination([](QWidget*, const QString&, const QString&) { return std::nullopt; });
    sheet.exportPrint();
    EXPECT_EQ(fixture.script->videos, 0);
    EXPECT_EQ(sheet.model().stage(), ExportViewModel::Stage{});

    sheet.setChooseDestination([](QWidget*, const QString&, const QString& mimeType) {
        EXPECT_EQ(mimeType, QStringLiteral("video/mp4"));
        return std::optional<std::filesystem::path>("/tmp/box.mp4");
    });
    sheet.show();
    sheet.exportPrint();
    ASSERT_EQ(fixture.script->liveTasks, 1);
    // Called directly rather than through a key press. The task must be gone when the call
    // returns, not at some later event.
    sheet.reject(); // Escape
    EXPECT_EQ(fixture.script->liveTasks, 0);
    EXPECT_FALSE(sheet.isVisible());
}

// The real exporters, drawing off the GUI thread: what the tests below need, or they are skipped.
bool drawsOffTheGuiThread()
{
    // Tells whether the thread tests can run. The general answer comes first; when it is yes, a
    // renderer of 2 × 2 pixels is built to see whether drawing can really be set up. An
    // ExportError from it means no, while another exception would pass through and fail the test.
    if (!openGLOffTheGuiThread())
        return false;
    try {
        FrameRenderer probe({2, 2});
        return true;
    } catch (const ExportError&) {
        return false;
    }
}

// Lists everything in the folder rather than looking for the destination, so a partly written file
// under another name is found as well.
std::vector<std::filesystem::path> filesIn(const QTemporaryDir& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        files.push_back(entry.path());
    return files;
}

// A GIF long enough that it is still being drawn when the test stops it.
ExportSettings longGif(ExportSettings settings)
{
    settings.format = ExportFormat::gif;
    settings.resolution = {160, 120};
    settings.frameRate = 10;
    // 30 s at 10 frames a second are 300 frames; the small picture keeps each one cheap.
    settings.duration = std::chrono::seconds(30);
    return settings;
}

// Gives 0 before the first report and in the stages other than rendering. A wait on it must
// therefore also end when the export is over, or it would run to its time limit.
std::int64_t framesWritten(const ExportViewModel& model)
{
    const auto& progress = model.progress();
    return progress && progress->stage == ExportProgress::Stage::rendering ? progress->frame : 0;
}

// Export, Cancel and the model's end while a frame is being drawn (the caption holds the drawing thread inside it):
// each returns at once, and the export's threads, joined later off the GUI thread, leave no file.
TEST(ExportThreads, NoButtonWaitsForTheFrameBeingDrawn)
{
    test::ensureApplication();
    if (!drawsOffTheGuiThread())
        GTEST_SKIP() << "no OpenGL off the GUI thread here";
    const auto job = std::make_shared<const PrintJob>(test::boxJob(0, 40, 60));
    enum class Stop { cancel, closing, exportOverTheMeasure };
    struct Case {
        const char* name;
        Stop stop;
    };
    const Case cases[] = {
        {"Cancel during a frame", Stop::cancel},
        {"the sheet closed during a frame", Stop::closing},
        {"Export while the measure of cost draws a frame", Stop::exportOverTheMeasure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::filesystem::path destination = folder.filePath(QStringLiteral("box.gif")).toStdString();
        // Shared with the caption, which is called for each frame on the drawing thread and stops
        // there until the gate is released. That holds a frame open for as long as the test needs.
        auto gate = std::make_shared<test::FrameGate>();
        auto model = std::make_unique<ExportViewModel>(*job);
        model->setSettings(longGif(model->settings()));
        if (c.stop == Stop::exportOverTheMeasure) {
            model->measureCosts(job, StudioStyle::defaultStyle(), {250, 210}, test::gatedCaption(gate));
            // Once the caption has been entered, the measure is known to be in the middle of a
            // frame.
            ASSERT_TRUE(test::waitUntil([&] { return gate->entered() >= 1; }, 120s)) << "the measure draws";
            // The export gets a plain caption, so the gate holds the measure alone.
            model->startVideo(job, StudioStyle::defaultStyle(), {250, 210}, destination, &ExportSheet::overlayText);
            EXPECT_EQ(model->stage().kind, ExportViewModel::Stage::Kind::running);
            gate->release();
            ASSERT_TRUE(test::waitUntil([&] { return framesWritten(*model) >= 1 || !model->isExporting(); }, 120s));
            EXPECT_TRUE(model->isExporting()) << "the export runs beside the measure's end";
            // Stopped like the other cases, so that the checks after the branches hold for all
            // three.
            model->cancel();
        } else {
            model->startVideo(job, StudioStyle::defaultStyle(), {250, 210}, destination, test::gatedCaption(gate));
            // Ends early if the export fails by itself; the assertion below then reports that,
            // instead of a wait of two minutes.
            ASSERT_TRUE(test::waitUntil([&] { return gate->entered() >= 1 || !model->isExporting(); }, 120s));
            ASSERT_TRUE(model->isExporting());
            if (c.stop == Stop::cancel) {
                model->cancel();
                EXPECT_EQ(model->stage(), ExportViewModel::Stage{});
                EXPECT_FALSE(model->holdsActivity());
            } else {
                // Destroys the model in mid-frame, as closing the sheet does. The pointer is empty
                // from here on, hence the test for it further down.
                model.reset();
            }
        }
        // The gate is still closed here. Had one of the calls above waited for the drawing thread,
        // the gate's own watchdog would have had to open it.
        EXPECT_FALSE(gate->releasedByWatchdog()) << "the GUI thread waited for the frame being drawn";
        // The stopped exporter was handed to the reaper, which keeps it until its threads can be
        // joined.
        EXPECT_GE(TimelapseExporterReaper::ofApplication().held(), 1u) << "stopped, not yet joined";

        // Before the join: the drawing thread cannot finish while the gate holds it, and joinAll
        // would wait for it.
        gate->release();
        TimelapseExporterReaper::ofApplication().joinAll();
        // Leaves time for a late report from the stopped export to arrive, before the stage is
        // checked for a false failure.
        test::settle(50ms);
        EXPECT_TRUE(filesIn(folder).empty()) << "nothing of the stopped export is left";
        if (model) {
            EXPECT_EQ(model->stage(), ExportViewModel::Stage{}) << "a stopped export is no failure";
            model.reset(); // it keeps the measure's caption for the next measure
        }
        // Each copy of the caption holds the gate, so a count of 1, the test's own, shows that no
        // thread or task still keeps one.
        EXPECT_EQ(gate.use_count(), 1) << "every thread of the export and the measure is gone";
    }
}

// The sheet itself, as the window closes it while its export runs.
TEST(ExportThreads, ClosingTheSheetMidExportLeavesNoFile)
{
    test::ensureApplication();
    if (!drawsOffTheGuiThread())
        GTEST_SKIP() << "no OpenGL off the GUI thread here";
    // Closed either after Escape has already stopped the export, or directly while it is still
    // running: the destructor must cope with both.
    for (const bool rejected : {true, false}) {
        SCOPED_TRACE(rejected ? "Escape, then closed" : "closed with the window");
        test::PlayerFixture player(test::boxJob(0, 40, 60));
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::filesystem::path destination = folder.filePath(QStringLiteral("box.gif")).toStdString();
        // Built without a repository, so this sheet uses the real exporters.
        auto sheet = std::make_unique<ExportSheet>(*player.controller);
        sheet->model().setSettings(longGif(sheet->model().settings()));
        sheet->setChooseDestination([&](QWidget*, const QString&, const QString&) {
            return std::optional<std::filesystem::path>(destination);
        });
        sheet->show();
        sheet->exportPrint();
        // Waits for a first written frame, so that the export is well under way and has had a
        // chance to create its file.
        ASSERT_TRUE(
            test::waitUntil([&] { return framesWritten(sheet->model()) >= 1 || !sheet->model().isExporting(); }, 120s));
        ASSERT_TRUE(sheet->model().isExporting());
        if (rejected)
            sheet->reject();
        sheet.reset();

        // The file can still exist until the export's threads have ended, so the folder is looked
        // at after the join.
        TimelapseExporterReaper::ofApplication().joinAll();
        test::settle(50ms);
        EXPECT_EQ(TimelapseExporterReaper::ofApplication().held(), 0u);
        EXPECT_TRUE(filesIn(folder).empty()) << "nothing of the stopped export is left";
    }
}

} // namespace
} // namespace stratavue
