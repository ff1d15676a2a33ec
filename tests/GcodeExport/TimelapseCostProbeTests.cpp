/*
 * Checks how the time of a timelapse export is estimated: the formula that turns a measured cost
 * into an export time, the settings that make a measured cost stale, and the probe that does the
 * measuring. The probe runs a short export in the temporary folder, times its frames and answers
 * once through a callback. Its pure part, which turns timestamps into a cost, is tested apart from
 * the real run, which needs OpenGL and a running event loop.
 */
#include "GcodeExport/TimelapseCost.h"
#include "GcodeExport/TimelapseCostProbe.h"
#include "GcodeExport/TimelapseExporterReaper.h"
#include "GcodeRender/GL/OpenGLThreads.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/support/JobFactory.h"
#include "tests/support/OpenGLTest.h"
#include "tests/support/TestApplication.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

using TimelapseCostProbeTest = test::OpenGLTest;

ExportSettings smallGif()
{
    // At 30 frames per second, 15 seconds make 450 frames, far more than a probe should draw; the
    // caption is on because it is part of what a frame costs.
    ExportSettings settings;
    settings.format = ExportFormat::gif;
    settings.resolution = {160, 120};
    settings.frameRate = 30;
    settings.duration = 15s;
    settings.cameraMotion = CameraMotion::orbit(180);
    settings.layerRange = {0, 1000};
    settings.burnsInOverlay = true;
    return settings;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Points the process's temporary folder at a folder of its own for as long as it lives.
class OwnTemporaryFolder {
public:
    // The order matters: folder_ is created while the old TMPDIR still holds, previous_ then saves
    // that value, and only the body switches the variable over.
    OwnTemporaryFolder() : previous_(qgetenv("TMPDIR")) { qputenv("TMPDIR", folder_.path().toLocal8Bit()); }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;
    ~OwnTemporaryFolder()
    {
        // A null value means the variable was not set at all, so it is removed again rather than
        // left behind as an empty string. The folder itself is deleted after this body, when the
        // members go.
        if (previous_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous_);
    }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

TEST(TimelapseCost, AnExportIsItsSetUpItsLaterFramesAndItsFinish)
{
    const TimelapseCost cost{Seconds{4.0}, Seconds{0.5}, Seconds{0.25}};
    struct Case {
        std::int64_t frames;
        double seconds;
    };
    // The set-up already contains the first frame, so only the later ones add to it: 450 frames
    // take 4.0 + 449 * 0.5 + 0.25 = 228.75 seconds. Zero frames count as one and do not subtract a
    // frame.
    for (const Case& c : {Case{1, 4.25}, Case{2, 4.75}, Case{450, 4.0 + 449 * 0.5 + 0.25}, Case{0, 4.25}}) {
        SCOPED_TRACE(c.frames);
        EXPECT_DOUBLE_EQ(cost.exportTime(c.frames).count(), c.seconds);
    }
}

TEST(TimelapseCost, OnlyWhatChangesAFramesCostMatters)
{
    const ExportSettings base = smallGif();
    struct Case {
        const char* name;
        void (*change)(ExportSettings&);
        bool same;
    };
    // Duration and frame rate change only how many frames there are, which the estimate multiplies
    // in later, so a measure stays valid across them. The other changes alter what is drawn or how
    // it is encoded and call for a new measure.
    const Case cases[] = {
        {"a longer video", [](ExportSettings& s) { s.duration = 30s; }, true},
        {"another frame rate", [](ExportSettings& s) { s.frameRate = 24; }, true},
        {"another preset name", [](ExportSettings& s) { s.preset = ExportPreset::custom; }, true},
        {"another format", [](ExportSettings& s) { s.format = ExportFormat::h264; }, false},
        {"another size",
         [](ExportSettings& s) {
             s.resolution = {320, 240};
         },
         false},
        {"other layers",
         [](ExportSettings& s) {
             s.layerRange = {3, 9};
         },
         false},
        {"travels shown", [](ExportSettings& s) { s.hidesTravels = !s.hidesTravels; }, false},
        {"another motion", [](ExportSettings& s) { s.cameraMotion = CameraMotion::fixed(); }, false},
        {"no caption", [](ExportSettings& s) { s.burnsInOverlay = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSettings changed = base;
        c.change(changed);
        EXPECT_EQ(costsTheSamePerFrame(base, changed), c.same);
    }
}

TEST(TimelapseCostProbe, SetUpFramesAndFinishAreTimedApart)
{
    struct Case {
        const char* name;
        std::vector<Seconds> written;
        Seconds finished;
        TimelapseCost cost;
    };
    // The times count from the start of the export. In the second case the first frame is written
    // at 3.0, the next three take 0.75 in all, hence 0.25 each, and the file is complete 4.5 -
    // 3.75 = 0.75 after the last one. With a single frame there is no gap to measure and the frame
    // cost is zero; with none, the whole time counts as set-up.
    const Case cases[] = {
        {"frames written as drawn",
         {Seconds{3.0}, Seconds{3.5}, Seconds{4.0}},
         Seconds{4.0},
         {Seconds{3.0}, Seconds{0.5}, Seconds{0.0}}},
        {"a file completed after its last frame",
         {Seconds{3.0}, Seconds{3.25}, Seconds{3.5}, Seconds{3.75}},
         Seconds{4.5},
         {Seconds{3.0}, Seconds{0.25}, Seconds{0.75}}},
        {"a single frame", {Seconds{3.0}}, Seconds{3.5}, {Seconds{3.0}, Seconds{0.0}, Seconds{0.5}}},
        {"nothing written", {}, Seconds{2.0}, {Seconds{2.0}, Seconds{0.0}, Seconds{0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimelapseCostProbe::costOf(c.written, c.finished), c.cost);
    }
}

TEST_F(TimelapseCostProbeTest, MeasuresAShortExportOffTheGuiThreadAndLeavesNoFile)
{
    const auto job = test::loadFixtureJob("cube-cura-0.2mm.gcode");
    ASSERT_TRUE(job);
    struct Case {
        const char* name;
        bool threadsRefused;
        bool measured;
    };
    for (const Case& c : {Case{"threads allowed", false, true}, Case{"threads refused", true, false}}) {
        SCOPED_TRACE(c.name);
        refuseOpenGLOffTheGuiThreadForTesting(c.threadsRefused);
        const OwnTemporaryFolder temporary;
        ASSERT_EQ(QDir::tempPath(), temporary.path());
        // The callbacks below refer to these locals, so they are declared before the probe and
        // outlive it even when an assertion leaves the test early.
        std::vector<std::optional<TimelapseCost>> answers;
        int captions = 0;
        std::optional<TimelapseCostProbe> probe;
        probe.emplace(
            job, StudioStyle::defaultStyle(), glm::vec2(220.0f, 220.0f), smallGif(),
            [&captions](std::int64_t, std::int64_t, Seconds) {
                ++captions;
                return QStringLiteral("Couche");
            },
            [&answers](std::optional<TimelapseCost> cost) { answers.push_back(cost); });
        EXPECT_TRUE(answers.empty()) << "never from within its own construction";
        const bool answered = test::waitUntil([&] { return !answers.empty(); }, 120s);
        // Lifted before the assertion below, so that a timeout does not leave the refusal in force
        // for later tests.
        refuseOpenGLOffTheGuiThreadForTesting(false);
        ASSERT_TRUE(answered);
        probe.reset();
        // The short export's folder goes once its threads are joined.
        TimelapseExporterReaper::ofApplication().joinAll();
        test::settle(50ms);

        // Exactly one answer is due in both cases: where threads are refused the probe answers
        // with no cost instead of staying silent.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.front().has_value(), c.measured);
        if (c.measured) {
            EXPECT_GT(answers.front()->setUp.count(), 0.0);
            EXPECT_GT(answers.front()->perFrame.count(), 0.0);
            EXPECT_GE(answers.front()->finish.count(), 0.0);
            EXPECT_EQ(captions, TimelapseCostProbe::probeFrames) << "the frames carry the caption, as exported";
        } else {
            EXPECT_EQ(captions, 0) << "nothing drawn on the GUI thread for a measure";
        }
        EXPECT_TRUE(filesIn(temporary.path()).isEmpty()) << "the short export leaves nothing";
    }
}

} // namespace
} // namespace stratavue
