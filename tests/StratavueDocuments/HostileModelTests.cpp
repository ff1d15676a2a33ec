// Models built to hurt: a tall model of sliver facets, whose analysis names nearly every segment
// it has, must reach the player and the drawn scene without holding the GUI thread.
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"
#include "Stratavue/Player/PlayerController.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/ThinWallDetector.h"
#include "GcodeCore/STLParser.h"
#include "GcodeCore/STLSlicer.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr bool optimisedBuild = true;
#else
constexpr bool optimisedBuild = false; // several times slower than what users run
#endif

// A binary STL of `facets` slivers in a row 0.7 mm apart: vertical triangles with a base 6 mm long
// on the bed and their apex `height` mm above its end. Every cut of one is a wall over 5 mm long
// and one line wide: a thin wall on every layer, whose risk names every segment.
std::vector<std::byte> tallSliverModel(int facets, float height)
{
    std::vector<std::byte> bytes(80);
    const auto append = [&bytes](const auto& value) {
        const auto* first = reinterpret_cast<const std::byte*>(&value);
        bytes.insert(bytes.end(), first, first + sizeof value);
    };
    append(std::uint32_t(facets));
    for (int i = 0; i < facets; ++i) {
        const float y = 0.7f * float(i);
        const float corners[12] = {0, 1, 0, 0, y, 0, 6, y, 0, 0, y, height};
        for (const float value : corners)
            append(value);
        append(std::uint16_t(0));
    }
    return bytes;
}

// The longest the GUI thread left a 5 ms timer waiting while it lived.
class GapProbe {
public:
    GapProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestMs_ = std::max(longestMs_, clock_.elapsed());
            clock_.restart();
        });
        clock_.start();
        timer_.start();
    }
    qint64 longestMs() const { return std::max(longestMs_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestMs_ = 0;
};

} // namespace

TEST(HostileModel, ATallSliverModelsRisksReachTheSceneWithoutHoldingTheWindow)
{
    ensureApplication();
    // Cut by the application's slicer at a lower segment limit, and examined by the detector that
    // names these segments alone, so that a debug build analyses it in seconds; its risks still
    // name 800,000 segments, which took the GUI thread seconds to index there.
    const auto bytes = tallSliverModel(400, 19'990.0f);
    auto parsed = STLParser::parse(bytes);
    const STLSlicer slicer({0.2, 3000.0f, 800'000});
    const auto job = std::make_shared<const PrintJob>(
        slicer.makePrintJob(parsed.triangles, "/nonexistent/tall-slivers.stl", std::move(parsed.warnings), {}));
    ASSERT_GT(job->segmentCount(), 800'000u);

    TestSettings settings;
    settings.settings.setAnalyzesOnOpen(false);
    DocumentSession::Options options;
    auto scene = std::make_unique<PrintJobSceneAdapter>();
    PrintJobSceneAdapter& drawn = *scene;
    options.scene = std::move(scene);
    options.analysisRepository = [] {
        return std::make_shared<EngineAnalysisRepository>(std::make_shared<AnalysisEngine>(
            AnalysisEngine::DetectorList{std::make_shared<ThinWallDetector>()}, AnalysisEngine::PrintDetectorList{}));
    };
    DocumentSession session(std::move(options));
    session.jobArrived(job, settings.settings, WindowState{}, std::nullopt);
    ASSERT_NE(session.analysis(), nullptr);
    ASSERT_NE(session.controller(), nullptr);

    std::size_t named = 0;
    {
        GapProbe probe;
        session.analysis()->run();
        ASSERT_TRUE(waitUntil([&] { return session.analysis()->report().has_value(); }, 600s));
        settle(200ms); // what the report's arrival posts
        for (const Risk& risk : session.analysis()->report()->risks)
            named += risk.segments.size();
        // Indexing that many segments on the GUI thread held it for seconds, in what users run. A sanitizer
        // build, run beside other tests (ctest -j), is several times slower at everything: there the longest
        // hold is only reported, and the release run of the suite asserts it.
        constexpr qint64 bound = 1'000;
        if (optimisedBuild) {
            EXPECT_LT(probe.longestMs(), bound);
        } else if (probe.longestMs() >= bound) {
            std::printf("[ REPORTED ] the GUI thread was held %lld ms, over the %lld ms bound, in a sanitizer build\n",
                        static_cast<long long>(probe.longestMs()), static_cast<long long>(bound));
        }
    }
    ASSERT_GT(named, 200'000u);
    const RiskOverlay& overlay = drawn.scene().riskOverlay();
    EXPECT_EQ(overlay, session.analysis()->riskOverlay());
    EXPECT_TRUE(session.controller()->hasRiskOverlay());
    EXPECT_GT(overlay.size(), 200'000u);
    for (const Risk& risk : session.analysis()->report()->risks) {
        for (const SegmentRef& ref : risk.segments)
            ASSERT_GE(overlay.level(ref.layer, ref.index), std::uint8_t(int(risk.severity) + 1));
    }
}
