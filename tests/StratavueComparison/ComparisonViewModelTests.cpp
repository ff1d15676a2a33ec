/*
 * Drives a ComparisonViewModel through its asynchronous life: two files load, the second job to
 * arrive starts the comparison and both analyses, and each analysis phase change refreshes the
 * shared results. The Comparison fixture supplies the signal wiring that this chain depends on,
 * and keeps pointers to the scenes so that tests can read back which layer each side was told to
 * show. Since jobs and reports arrive through the event loop, tests wait on a condition before
 * they dereference a job, an analysis or a metric.
 */
#include "Stratavue/Comparison/ComparisonViewModel.h"

#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Comparison/ComparisonRequest.h"
#include "tests/StratavueAnalysis/ScriptedAnalysisRepository.h"
#include "tests/StratavueModel/RecordingScene.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace stratavue;
using Side = ComparisonViewModel::Side;
using Key = PrintJobComparison::Metric::Key;

namespace {

// The check is an EXPECT because an ASSERT can't be used in a function that returns a value. A
// missing file is therefore reported, but its URL is still returned and the test goes on to load
// it.
QUrl fixture(const char* name)
{
    const QString path = QStringLiteral(STRATAVUE_FIXTURES_DIR "/") + QString::fromLatin1(name);
    EXPECT_TRUE(QFile::exists(path)) << "missing fixture " << name;
    return QUrl::fromLocalFile(path);
}

// A model whose scenes record what they are told, with the window's reactions wired as the
// window wires them.
struct Comparison {
    // Members are destroyed in reverse order, so the model goes before the settings and the scene
    // list that its callbacks use.
    test::TestSettings settings;
    // These pointers are borrowed: the unique_ptr returned by makeScene hands ownership to the
    // caller, so they are valid only while that owner keeps the scenes.
    std::vector<test::RecordingScene*> scenes; // left, then right
    std::unique_ptr<ComparisonViewModel> model;

    explicit Comparison(std::shared_ptr<const AnalysisRepository> repository = nullptr)
    {
        ComparisonViewModel::Options options;
        if (repository)
            options.analysisRepository = [repository] { return repository; };
        // This lambda and those below capture this, so a Comparison has to stay at the address
        // where it was built.
        options.makeScene = [this] {
            auto scene = std::make_unique<test::RecordingScene>();
            scenes.push_back(scene.get());
            return scene;
        };
        model = std::make_unique<ComparisonViewModel>(std::move(options));
        // Runs for either side's job. The first to arrive finds the other missing and does
        // nothing, so the comparison starts with the second, whichever side that is.
        const auto jobs = [this] {
            if (model->hasBothJobs())
                model->startComparison(settings.settings);
        };
        QObject::connect(&model->left(), &DocumentViewModel::jobChanged, jobs);
        QObject::connect(&model->right(), &DocumentViewModel::jobChanged, jobs);
        // The analyses don't exist until startComparison has made them, so their phase signals can
        // only be connected from here. Without this link a finished analysis would never reach
        // analysisMetrics().
        QObject::connect(model.get(), &ComparisonViewModel::analysesChanged, [this] {
            for (AnalysisViewModel* analysis : {model->leftAnalysis(), model->rightAnalysis()})
                QObject::connect(analysis, &AnalysisViewModel::phaseChanged,
                                 [this] { model->refreshAnalysisResults(); });
        });
    }

    // Relies on the left scene being made first. at() throws if the scene for that side has not
    // been made yet.
    test::RecordingScene& scene(Side side) const { return *scenes.at(side == Side::left ? 0 : 1); }
    // Dereferences the job, so call it only once that side has loaded.
    std::int64_t layers(Side side) const { return std::int64_t(model->document(side).job()->layers.size()); }
};

// Searches from the newest call backwards, because a scene is told other things besides layers and
// earlier layers no longer matter. Gives nullopt when no layer was ever shown, which compares
// unequal to every real place.
std::optional<ComparisonViewModel::LayerPlace> lastShown(const test::RecordingScene& scene)
{
    for (auto call = scene.calls.rbegin(); call != scene.calls.rend(); ++call) {
        if (call->name == "showLayer")
            return ComparisonViewModel::LayerPlace{call->layerIndex, call->fraction};
    }
    return std::nullopt;
}

} // namespace

TEST(ComparisonViewModel, LayerPlaceMapsThePositionByEachJobsLayerCount)
{
    struct Case {
        const char* name;
        double position;
        std::int64_t layers;
        std::int64_t index;
        double fraction;
    };
    // The expected places follow position × (layers − 1), split into whole part and remainder. For
    // 100 layers, 0.5 × 99 = 49.5 gives index 49 and fraction 0.5; for 9 layers, 0.25 × 8 = 2
    // exactly. A single layer multiplies by 0, and with no layers the product would be negative,
    // so both must come out as index 0, fraction 0.
    const Case cases[] = {
        {"end of 10 layers", 1.0, 10, 9, 0.0},
        {"start of 10 layers", 0.0, 10, 0, 0.0},
        {"middle of 3 layers", 0.5, 3, 1, 0.0},
        {"quarter of 9 layers", 0.25, 9, 2, 0.0},
        {"quarter of 5 layers", 0.25, 5, 1, 0.0},
        {"middle of 100 layers", 0.5, 100, 49, 0.5},
        {"middle of 50 layers", 0.5, 50, 24, 0.5},
        {"one layer", 0.7, 1, 0, 0.0},
        {"no layers", 0.5, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComparisonViewModel::LayerPlace place = ComparisonViewModel::layerPlace(c.position, c.layers);
        EXPECT_EQ(place.index, c.index);
        EXPECT_NEAR(place.fraction, c.fraction, 1e-9);
    }
}

TEST(ComparisonViewModel, LoadsComparesAndAnalysesTwoRealFiles)
{
    test::ensureApplication();
    Comparison c;
    ComparisonViewModel& model = *c.model;
    EXPECT_EQ(model.position(), 1.0);
    // Displayed layers count from 1, so 0 means that no layer is shown yet although the position
    // already stands at the end.
    EXPECT_EQ(model.displayedLayer(Side::left), 0);
    model.load({fixture("cube-prusaslicer-0.2mm.gcode"), fixture("bracket-prusaslicer-0.2mm.gcode")});
    ASSERT_TRUE(test::waitUntil([&] { return model.hasBothJobs(); }, std::chrono::seconds(60)));

    // Made once both jobs exist: the rates, both analyses, the comparison.
    ASSERT_NE(model.leftAnalysis(), nullptr);
    ASSERT_NE(model.rightAnalysis(), nullptr);
    EXPECT_EQ(model.costRates(), c.settings.settings.costRates());
    ASSERT_TRUE(model.comparison());
    // Computed directly from the same two jobs and rates, so the model is checked for passing them
    // on unchanged rather than against fixed figures.
    const PrintJobComparison expected =
        PrintJobComparison::compare(*model.left().job(), *model.right().job(), c.settings.settings.costRates());
    EXPECT_EQ(model.comparison()->metrics, expected.metrics);
    EXPECT_EQ(model.comparison()->metrics.front().key, Key::duration);

    // A second start only copies the rates again.
    AnalysisViewModel* left = model.leftAnalysis();
    PrintCost::Rates rates = c.settings.settings.costRates();
    rates.spoolPrice = 31.0;
    c.settings.settings.setCostRates(rates);
    model.startComparison(c.settings.settings);
    // The same pointer means that the second start kept the analysis already under way instead of
    // replacing it.
    EXPECT_EQ(model.leftAnalysis(), left);
    EXPECT_EQ(model.costRates(), rates);

    ASSERT_TRUE(test::waitUntil([&] { return model.analysisMetrics().has_value(); }, std::chrono::seconds(90)));
    EXPECT_FALSE(model.isAnalyzing());
    EXPECT_FALSE(model.analysisFailed());
    const std::vector<PrintJobComparison::Metric>& metrics = *model.analysisMetrics();
    // An ASSERT, since the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(metrics.size(), 3u);
    EXPECT_EQ(metrics[0].key, Key::score);
    EXPECT_FALSE(metrics[0].lowerIsBetter);
    EXPECT_EQ(metrics[0].left, double(model.leftAnalysis()->report()->score));
    EXPECT_EQ(metrics[1].key, Key::criticalRisks);
    EXPECT_EQ(metrics[1].right, double(model.rightAnalysis()->count(Severity::critical)));
    EXPECT_EQ(metrics[2].key, Key::warningRisks);
    EXPECT_EQ(metrics[2].left, double(model.leftAnalysis()->count(Severity::warning)));

    // One mark per warning or critical risk, at its first layer on the shared scale.
    for (Side side : {Side::left, Side::right}) {
        SCOPED_TRACE(side == Side::left ? "left" : "right");
        AnalysisViewModel* analysis = side == Side::left ? model.leftAnalysis() : model.rightAnalysis();
        std::vector<double> positions;
        for (const Risk& risk : analysis->risks()) {
            // Risks of severity info get no mark, so they are left out of the expected list. A
            // risk starting at layer index 49 of 100 sits at 49 / 99, the inverse of layerPlace;
            // the division needs a job of at least two layers.
            if (risk.severity != Severity::info)
                positions.push_back(double(risk.layerRange.lower) / double(c.layers(side) - 1));
        }
        std::vector<double> marked;
        for (const TimelineMarker& marker : model.markers(side))
            marked.push_back(marker.position);
        // Compares exact doubles in order, so the marks must follow the order of risks() and be
        // computed by the same division.
        EXPECT_EQ(marked, positions);
    }

    // One position drives both scenes, each by its own layer count.
    for (double position : {0.5, 0.0, 1.0, 0.37}) {
        SCOPED_TRACE(position);
        model.setPosition(position);
        for (Side side : {Side::left, Side::right}) {
            const ComparisonViewModel::LayerPlace place = ComparisonViewModel::layerPlace(position, c.layers(side));
            EXPECT_EQ(lastShown(c.scene(side)), place);
            EXPECT_EQ(model.displayedLayer(side), place.index + 1);
        }
    }
    // If both files had the same number of layers, a model that used one side's count for both
    // would pass the loop above.
    EXPECT_NE(c.layers(Side::left), c.layers(Side::right));
}

TEST(ComparisonViewModel, AnUnreadableFileFailsItsSideOnly)
{
    test::ensureApplication();
    test::TemporaryStore store;
    Comparison c;
    ComparisonViewModel& model = *c.model;
    // A path in the temporary store where no file is created. The space in its name also has to
    // survive the trip through the URL and into the error.
    const QUrl missing = QUrl::fromLocalFile(store.path(QStringLiteral("nulle part.gcode")));
    model.load({fixture("cube-cura-0.2mm.gcode"), missing});
    // The two loads can finish in either order, so the wait covers both outcomes.
    ASSERT_TRUE(test::waitUntil(
        [&] { return model.left().job() && model.right().phase().kind == DocumentViewModel::Phase::Kind::failed; }));
    EXPECT_EQ(model.right().phase().error, ParseError::unreadable("nulle part.gcode"));
    EXPECT_FALSE(model.hasBothJobs());
    // Gives pending events a chance to run, so that a comparison started wrongly would show up
    // before its absence is checked.
    test::settle();
    EXPECT_EQ(model.leftAnalysis(), nullptr);
    EXPECT_FALSE(model.comparison());
    EXPECT_EQ(model.displayedLayer(Side::right), 0);
    model.setPosition(0.5);
    // The failed side must not stop the loaded one from following the position.
    EXPECT_EQ(model.displayedLayer(Side::left), ComparisonViewModel::layerPlace(0.5, c.layers(Side::left)).index + 1);
}

TEST(ComparisonViewModel, StopCancelsTheLoadsAndTheAnalyses)
{
    test::ensureApplication();
    {
        Comparison c;
        c.model->load(
            {fixture("bracket-cura-0.2mm-supports.gcode"), fixture("bracket-prusaslicer-0.2mm-supports.gcode")});
        // Stops before the event loop has run since load(), then leaves 300 ms in which a load
        // that was not cancelled could still deliver its job.
        c.model->stop();
        test::settle(std::chrono::milliseconds(300));
        EXPECT_FALSE(c.model->left().job());
        EXPECT_FALSE(c.model->right().isLoading());
    }
    Comparison c;
    c.model->load({fixture("cube-prusaslicer-0.2mm.gcode"), fixture("cube-cura-0.2mm.gcode")});
    // The analyses are made only after both jobs exist, so this wait also means that loading is
    // over and stop() now meets the analyses.
    ASSERT_TRUE(test::waitUntil([&] { return c.model->leftAnalysis() != nullptr; }, std::chrono::seconds(60)));
    c.model->stop();
    // Checked without running the event loop first: stop() must have taken effect by the time it
    // returns.
    EXPECT_FALSE(c.model->isAnalyzing());
    EXPECT_FALSE(c.model->leftAnalysis()->isRunning());
    EXPECT_FALSE(c.model->rightAnalysis()->isRunning());
}

// A report that stopped before the last layer is shown as the document window shows it: no
// whole-print score to compare, the counts of the layers examined, and a notice that says so.
TEST(ComparisonViewModel, APartialAnalysisHasNoScoreAndIsMarkedSo)
{
    test::ensureApplication();
    auto repository = std::make_shared<test::ScriptedAnalysisRepository>();
    // One critical risk and no warning, so each side's critical count is 1.
    Risk risk;
    risk.kind = RiskKind::overhang;
    risk.severity = Severity::critical;
    AnalysisReport stopped(Uuid::random(), "left.gcode", MaterialProfile::builtIn().front(), {risk}, false,
                           std::chrono::seconds(1));
    stopped.budgetStop = AnalysisReport::BudgetStop{40, 120};
    repository->script = {AnalysisProgress{AnalysisProgress::Finished{stopped}}};
    // Both sides share this repository and its single scripted report, so both analyses are
    // partial and each should produce a notice.
    Comparison c(repository);
    ComparisonViewModel& model = *c.model;
    model.load({fixture("cube-prusaslicer-0.2mm.gcode"), fixture("bracket-prusaslicer-0.2mm.gcode")});
    ASSERT_TRUE(test::waitUntil([&] { return model.analysisMetrics().has_value(); }, std::chrono::seconds(90)));
    const std::vector<PrintJobComparison::Metric>& metrics = *model.analysisMetrics();
    // With the score row gone, the critical count moves up to index 0.
    ASSERT_EQ(metrics.size(), 2u) << "no score for an analysis that stopped early";
    EXPECT_EQ(metrics[0].key, Key::criticalRisks);
    EXPECT_EQ(metrics[0].left, 1.0);
    EXPECT_EQ(metrics[1].key, Key::warningRisks);
    ASSERT_EQ(model.analysisNotices().size(), 2u) << "one per side";
    // The notice starts with the name of the loaded file, not with the "left.gcode" that the
    // scripted report carries.
    EXPECT_TRUE(model.analysisNotices()[0].startsWith(QStringLiteral("cube-prusaslicer-0.2mm.gcode")));
    EXPECT_TRUE(model.analysisNotices()[0].contains(QStringLiteral("40")));
    EXPECT_TRUE(model.analysisNotices()[1].startsWith(QStringLiteral("bracket-prusaslicer-0.2mm.gcode")));
}

// A print without a slicer's time is compared on its re-timed duration: its duration row waits
// for the re-timing, and the reader's clock is never compared as a print's time.
TEST(ComparisonViewModel, APrintWithoutADeclaredTimeIsComparedOnItsRecalculatedDuration)
{
    test::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("cube.gcode"));
    // Removing the ;TIME lines leaves the job without a declared duration, which makes its
    // durationSource computed.
    ASSERT_TRUE(test::copyFixtureWithoutLines("cube-cura-0.2mm.gcode", ";TIME", QFile::encodeName(path).toStdString()));

    Comparison c;
    ComparisonViewModel& model = *c.model;
    std::vector<std::optional<double>> publishedLeft; // the left duration of every comparison shown
    // Connected before load() so that no published comparison is missed. A comparison without a
    // duration row is recorded as nullopt.
    QObject::connect(&model, &ComparisonViewModel::comparisonChanged, [&] {
        std::optional<double> left;
        for (const auto& metric : model.comparison()->metrics) {
            if (metric.key == Key::duration)
                left = metric.left;
        }
        publishedLeft.push_back(left);
    });
    model.load({QUrl::fromLocalFile(path), fixture("cube-prusaslicer-0.2mm.gcode")});
    ASSERT_TRUE(test::waitUntil([&] { return model.duration(Side::left) && model.duration(Side::left)->isKnown(); },
                                std::chrono::seconds(90)));
    const PrintJob& job = *model.left().job();
    ASSERT_EQ(job.durationSource, PrintJob::DurationSource::computed);
    const double retimed = model.duration(Side::left)->total->count();
    // The two durations must differ, or the loop below could not tell the re-timed value from the
    // reader's.
    EXPECT_NE(retimed, job.estimatedDuration.count());
    ASSERT_FALSE(publishedLeft.empty());
    for (const std::optional<double>& left : publishedLeft) {
        // Empty entries are comparisons published while the duration row was still waiting; any
        // value that does appear must be the re-timed one.
        if (left) {
            EXPECT_EQ(*left, retimed) << "never the reader's clock";
        }
    }
    ASSERT_TRUE(publishedLeft.back().has_value());
    EXPECT_EQ(model.comparison()->metrics.front().key, Key::duration);
    // The right file declares its own time, so its side keeps the job's estimate.
    EXPECT_EQ(model.comparison()->metrics.front().right, model.right().job()->estimatedDuration.count());
}
