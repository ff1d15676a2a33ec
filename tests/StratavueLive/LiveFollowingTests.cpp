/*
 * Checks how LiveFollowing links a printer's live session to the player, with no network. Follower
 * joins a real PlayerController and LiveFollowing to a recording scene and hands out
 * FakeLiveSession objects through the session factory. Each fake writes its starts, stops and
 * mapper changes to a log in Follower::sessions, which also keeps the drive callback. The test
 * calls that callback by hand where a printer's status would, then reads the player's position,
 * layer and scene calls.
 */
#include "Stratavue/Live/LiveFollowing.h"

#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace stratavue;
using namespace stratavue::test;

namespace {

using ShowLayer = RecordingScene::ShowLayer;

// A live session that records what live following asks of it.
class FakeLiveSession final : public LiveSession {
public:
    // Kept outside the session, so that its stops can still be read after another session has
    // taken its place.
    struct Log {
        int starts = 0;
        int stops = 0;
        int mapperWrites = 0;
        QString fileName;
        LiveSession::Drive drive;
    };

    FakeLiveSession(PrinterConnection connection, QString fileName, std::optional<LiveLayerMapper> mapper, Log& log)
        : connection_(std::move(connection)), fileName_(std::move(fileName)), mapper_(std::move(mapper)), log_(log)
    {}
    void start() override { ++log_.starts; }
    void stop() override { ++log_.stops; }
    void setMapper(std::optional<LiveLayerMapper> mapper) override
    {
        ++log_.mapperWrites;
        mapper_ = std::move(mapper);
    }
    const std::optional<LiveLayerMapper>& mapper() const override { return mapper_; }
    const PrinterConnection& connection() const override { return connection_; }
    const QString& documentFileName() const override { return fileName_; }
    LivePhase phase() const override { return {}; }

private:
    PrinterConnection connection_;
    QString fileName_;
    std::optional<LiveLayerMapper> mapper_;
    // A reference into Follower::sessions: the log must outlive the session and must not move in
    // memory.
    Log& log_;
};

// A player over a recording scene, its view state and live following with recorded sessions.
struct Follower {
    // The order of the members matters: the controller is built on the scene and settings, and
    // live following on the controller and view. Destruction runs backwards, so the following and
    // its session go before the logs they refer to.
    TestSettings settings;
    RecordingScene scene;
    std::vector<FakeLiveSession::Log> sessions;
    std::unique_ptr<PlayerController> controller;
    DocumentViewState view;
    std::unique_ptr<LiveFollowing> following;

    explicit Follower(std::shared_ptr<const PrintJob> job, bool withLive = false)
    {
        ensureApplication();
        controller = std::make_unique<PlayerController>(std::move(job), scene, settings.settings);
        // Left empty without `withLive`; follow() then returns false and there is no session.
        LiveSessionFactory factory;
        if (withLive) {
            // Every fake holds a reference to its element, and a growing vector would move the
            // elements and leave those references dangling. A Follower may therefore start at most
            // 16 sessions.
            sessions.reserve(16);
            factory = [this](const PrinterConnection& connection, const QString& fileName,
                             const std::optional<LiveLayerMapper>& mapper, LiveSession::Drive drive) {
                sessions.push_back({});
                sessions.back().fileName = fileName;
                sessions.back().drive = std::move(drive);
                return std::make_unique<FakeLiveSession>(connection, fileName, mapper, sessions.back());
            };
        }
        following = std::make_unique<LiveFollowing>(*controller, view, std::move(factory));
    }
    PlaybackViewModel& playback() { return controller->playback(); }
};

} // namespace

TEST(LiveFollowing, FollowingAPrinter)
{
    Follower none(evenJob(10, 1, 100.0));
    EXPECT_FALSE(none.following->follow(PrinterConnection{}));
    EXPECT_EQ(none.following->liveSession(), nullptr);

    Follower player(evenJob(10, 1, 100.0), true);
    LiveFollowing& f = *player.following;
    ASSERT_TRUE(f.follow(PrinterConnection{}));
    ASSERT_EQ(player.sessions.size(), 1u);
    EXPECT_EQ(player.sessions[0].fileName, QStringLiteral("made-up.gcode"));
    EXPECT_EQ(player.sessions[0].starts, 1);

    // Until now the view had no file name and the session got the job's own. Once set, the view's
    // name takes precedence, for the next session that is started.
    player.view.setDocumentFileName(QStringLiteral("window.gcode"));
    ASSERT_TRUE(f.follow(PrinterConnection{}));
    // Following again stops the running session first; its log stays at index 0 and the new
    // session writes to index 1.
    EXPECT_EQ(player.sessions[0].stops, 1);
    EXPECT_EQ(player.sessions[1].fileName, QStringLiteral("window.gcode"));

    // An equal mapper still reaches the running session.
    f.setLiveMapper(std::nullopt);
    EXPECT_EQ(player.sessions[1].mapperWrites, 1);

    struct Case {
        const char* name;
        LiveTarget target;
        double expectedPosition;
    };
    // The cases build on one another, so their order counts. Ten even layers over 100 s take 10 s
    // each: half of index 4 is 45 s, or 0.45. Index 10 is past the last index, 9, and leaves that
    // 0.45 in place.
    const Case cases[] = {
        {"half of layer 4 (40…50 s)", LiveTarget{LiveTarget::Layer{4, 0.5}}, 0.45},
        {"a layer beyond the last changes nothing", LiveTarget{LiveTarget::Layer{10, 0.5}}, 0.45},
        {"the whole print", LiveTarget{LiveTarget::Fraction{1.0}}, 1.0},
        {"a fraction is clamped", LiveTarget{LiveTarget::Fraction{-3.0}}, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Playback is restarted before each target, since a target from the printer must pause it,
        // even one that leaves the position unchanged.
        player.playback().setPlaying(true);
        player.sessions[1].drive(k.target);
        EXPECT_FALSE(player.playback().isPlaying());
        EXPECT_DOUBLE_EQ(player.playback().storedPosition(), k.expectedPosition);
    }

    // With all times 0, a layer cannot be turned into a share of the print's duration. The target
    // must then select the layer itself, which is why the layer and the scene's last call are
    // checked and not the position.
    Follower untimed(makeJob({{0.0, 0.2, {}}, {0.0, 0.4, {}}, {0.0, 0.6, {}}}, 0.0), true);
    ASSERT_TRUE(untimed.following->follow(PrinterConnection{}));
    untimed.sessions[0].drive(LiveTarget{LiveTarget::Layer{1, 0.5}});
    EXPECT_EQ(untimed.playback().currentLayer(), 1);
    EXPECT_EQ(untimed.scene.callsOf<ShowLayer>().back().index, 1);
}
