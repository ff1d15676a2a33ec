/*
 * Covers live following from a printer's answer to the player and the banner. The first tests call
 * PrinterLiveSession::apply() or the text functions directly, with no network. The later ones run
 * a canned HTTP server on this machine: LiveFollowing starts a session through the real factory,
 * the session polls every 50 ms, and each answer becomes a phase that LiveBanner words and, for a
 * matching print, a target for the player. Those tests need the event loop, so they change the
 * server's reply and then wait for the phase, text or request count it leads to.
 */
#include "tests/StratavuePlayer/PlayerFixture.h"

#include "GcodeLive/LiveNetworkSession.h"
#include "GcodeText/LiveLayerMapper.h"
#include "Stratavue/Live/LiveBanner.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Live/LiveStrings.h"
#include "Stratavue/Live/PrinterLiveSession.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "tests/GcodeLive/CannedHttpServer.h"
#include "tests/support/TestArtifacts.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <type_traits>
#include <variant>

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

using State = LiveStatus::State;
using Kind = LivePhase::Kind;

// A client whose requests are never answered: the session's answers are given by hand.
class SilentClient final : public LivePrinterClient {
public:
    // Drops the completion callback, so a session with this client gets no status except through
    // apply().
    void status(std::stop_token, Done) const override {}
};

// A session with no printer behind it, which collects the targets it would send to the player. The
// callback captures `this`, so `targets` is declared first to outlive the session, and the object
// must stay where it was built.
struct DrivenSession {
    std::vector<LiveTarget> targets;
    PrinterLiveSession session;

    explicit DrivenSession(QString fileName, std::optional<LiveLayerMapper> mapper = std::nullopt)
        : session(PrinterConnection{QUuid::createUuid(), QStringLiteral("Atelier"), QStringLiteral("atelier"), {}},
                  std::make_unique<SilentClient>(), std::move(fileName), std::move(mapper),
                  [this](const LiveTarget& target) { targets.push_back(target); })
    {}
};

// Shortens the LiveStatus constructor for cases that need neither its fifth value nor a message; a
// test with a message calls the constructor itself.
LiveStatus status(State state, std::optional<QString> file, std::optional<double> progress = std::nullopt,
                  std::optional<std::int64_t> position = std::nullopt)
{
    return LiveStatus(state, std::move(file), progress, position, std::nullopt);
}

// A reply shaped as Moonraker sends it for "print_stats&virtual_sdcard&webhooks": the job's state
// and message, the file's progress, and Klipper's own state ("ready", or "shutdown" after an
// emergency stop, while print_stats still tells the job's last state).
QByteArray moonrakerReply(const char* state, const QString& file, double progress, std::int64_t position,
                          const char* message = "", const char* klipper = "ready",
                          const char* klipperMessage = "Printer is ready")
{
    // QString::arg fills the lowest-numbered markers left: the first call takes %1 and %2
    // together, the next two %3 and %4, the last %5 to %7. The messages go in last and in one
    // call, so a percent sign in them is not taken for a marker. The text is put into the JSON as
    // it is, so a caller must escape quotes and line breaks, writing "\\n" in C++ for a JSON \n.
    // The file size stays 100 whatever the position, so position and progress need not agree.
    return QStringLiteral(R"({"result": {"eventtime": 3722.51, "status": {
        "print_stats": {"filename": "%2", "total_duration": 84.1, "print_duration": 80.2, "filament_used": 91.5,
                        "state": "%1", "message": "%5", "info": {"total_layer": null, "current_layer": null}},
        "virtual_sdcard": {"file_path": "/home/pi/printer_data/gcodes/%2", "progress": %3, "is_active": true,
                           "file_position": %4, "file_size": 100},
        "webhooks": {"state": "%6", "state_message": "%7"}}}})")
        .arg(QLatin1String(state), file)
        .arg(progress)
        .arg(position)
        .arg(QLatin1String(message), QLatin1String(klipper), QLatin1String(klipperMessage))
        .toUtf8();
}

std::string fixtureText(const std::string& name)
{
    // Binary mode keeps the file's line endings: the layer offsets are byte positions, and
    // translated line breaks would shift them. A file that cannot be opened gives an empty string.
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(LiveSession, FileBaseNames)
{
    struct Case {
        const char* name;
        QString reported;
        QString expected;
    };
    // A trailing slash is removed before the last piece is taken, so "gcodes/cube.gcode/" gives
    // the file and not an empty piece. A name made of slashes alone has no piece to take and comes
    // back unchanged.
    const Case cases[] = {
        {"a path of three pieces", QStringLiteral("a/b/cube.gcode"), QStringLiteral("cube.gcode")},
        {"a trailing slash", QStringLiteral("gcodes/cube.gcode/"), QStringLiteral("cube.gcode")},
        {"only slashes stay whole", QStringLiteral("//"), QStringLiteral("//")},
        {"empty", QString(), QString()},
        {"a bare name", QStringLiteral("cube.gcode"), QStringLiteral("cube.gcode")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileBaseName(c.reported), c.expected);
    }
}

TEST(LiveSession, EachStatusSetsThePhaseAndDrivesThePlayer)
{
    ensureApplication();
    const QString name = QStringLiteral("Cube.gcode");
    // Layers start at bytes 0, 500 and 1200 and the last ends at 2000. Byte 250 is 250/500 = 0.5
    // of layer 0, and byte 1900 is (1900 - 1200)/800 = 0.875 of layer 2.
    const LiveLayerMapper mapper{{0, 500, 1200}, 2000};
    struct Case {
        const char* name;
        LiveStatus status;
        bool withMapper;
        LivePhase phase;
        std::vector<LiveTarget> targets;
    };
    // Differs from the document's name by a folder and by letter case, and still counts as the
    // same file.
    const LiveStatus printingHere = status(State::printing, QStringLiteral("gcodes/CUBE.GCODE"), 0.37, 250);
    // Has no byte position, so even with a mapper the session falls back to the progress of 0.5.
    const LiveStatus pausedHere = status(State::paused, QStringLiteral("cube.gcode"), 0.5);
    const LiveStatus idle = status(State::idle, QStringLiteral("other.gcode"), 0.2);
    const LiveStatus failed = status(State::error, std::nullopt);
    const LiveStatus unnamed = status(State::printing, std::nullopt, 0.25, 1900);
    const LiveStatus bare = status(State::printing, name);
    // Spells the accented letter as "e" plus a combining accent, while the session further down is
    // given the single character. The two names match only after normalisation, in addition to
    // ignoring letter case.
    const LiveStatus composed = status(State::printing, QStringLiteral("Cafe\u0301.gcode"), 0.1);
    // The outcome depends on the state as well as the name. Another file being printed is a
    // mismatch, but another file's finish, error or cancel is turned into an idle status that
    // keeps its name and progress, because that job is over. A starting firmware is reported
    // before any name is compared. Only a printing, paused or finished job of this document yields
    // a target; idle, error, cancel and mismatch must leave the list empty.
    const Case cases[] = {
        {"a byte position goes through the mapper",
         printingHere,
         true,
         LivePhase::following(printingHere),
         {LiveTarget{LiveTarget::Layer{0, 0.5}}}},
        {"without a mapper the progress is followed",
         printingHere,
         false,
         LivePhase::following(printingHere),
         {LiveTarget{LiveTarget::Fraction{0.37}}}},
        {"a paused print is followed like a printing one",
         pausedHere,
         true,
         LivePhase::following(pausedHere),
         {LiveTarget{LiveTarget::Fraction{0.5}}}},
        {"an idle printer does not move the player", idle, true, LivePhase::following(idle), {}},
        {"nor does one in error", failed, true, LivePhase::following(failed), {}},
        {"a status without a file name matches",
         unnamed,
         true,
         LivePhase::following(unnamed),
         {LiveTarget{LiveTarget::Layer{2, 0.875}}}},
        {"neither position nor progress: the player stays", bare, false, LivePhase::following(bare), {}},
        {"another file is a mismatch, its letter case kept",
         status(State::printing, QStringLiteral("jobs/Other.gcode"), 0.4, 10),
         true,
         LivePhase::mismatch(QStringLiteral("Other.gcode")),
         {}},
        {"a finished print ends at the whole print",
         status(State::complete, QStringLiteral("gcodes/cube.gcode")),
         true,
         LivePhase::of(Kind::ended),
         {LiveTarget{LiveTarget::Fraction{1.0}}}},
        {"a finish without a file name ends too",
         status(State::complete, std::nullopt),
         true,
         LivePhase::of(Kind::ended),
         {LiveTarget{LiveTarget::Fraction{1.0}}}},
        // The printer still reports the last job it ended: this document is not printed yet, and
        // the printer prints nothing.
        {"the finish of another file is no end",
         status(State::complete, QStringLiteral("gcodes/x.gcode"), 1.0),
         true,
         LivePhase::following(status(State::idle, QStringLiteral("gcodes/x.gcode"), 1.0)),
         {}},
        {"nor is another file's error",
         status(State::error, QStringLiteral("x.gcode"), 0.4),
         true,
         LivePhase::following(status(State::idle, QStringLiteral("x.gcode"), 0.4)),
         {}},
        {"nor another file's cancel",
         status(State::cancelled, QStringLiteral("x.gcode"), 0.4),
         true,
         LivePhase::following(status(State::idle, QStringLiteral("x.gcode"), 0.4)),
         {}},
        {"this file's cancel is told",
         status(State::cancelled, QStringLiteral("gcodes/cube.gcode"), 0.4),
         true,
         LivePhase::following(status(State::cancelled, QStringLiteral("gcodes/cube.gcode"), 0.4)),
         {}},
        {"Klipper starting is told whatever file it names",
         status(State::firmwareStarting, QStringLiteral("x.gcode")),
         true,
         LivePhase::following(status(State::firmwareStarting, QStringLiteral("x.gcode"))),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, since both the phase and the collected targets would
        // otherwise carry over to the next.
        DrivenSession driven(name, c.withMapper ? std::optional(mapper) : std::nullopt);
        driven.session.apply(c.status);
        EXPECT_EQ(driven.session.phase(), c.phase);
        // Comparing the whole list also catches a surplus target, not just a wrong one.
        EXPECT_EQ(driven.targets, c.targets);
    }

    // Canonically equivalent spellings of a name are the same file.
    DrivenSession accented(QStringLiteral("caf\u00e9.gcode"));
    accented.session.apply(composed);
    EXPECT_EQ(accented.session.phase(), LivePhase::following(composed));
}

TEST(LiveSession, BannerTexts)
{
    ensureApplication();
    // The ampersand must reach the sentence as it is, neither escaped for HTML nor taken as a
    // shortcut mark.
    const QString printer = QStringLiteral("Atelier & Cie");
    struct Case {
        const char* name;
        LivePhase phase;
        QString expected;
    };
    // The percentage is rounded from the progress: 0.125 is 12.5 %, which gives 13. That fraction
    // is exact in binary, so the half is a true one. Text that comes from the printer, a message
    // or a file name, is wrapped in U+2068 and U+2069, its line break becomes a space and a
    // direction override such as U+202E is dropped. Markup in a file name stays as typed.
    const Case cases[] = {
        {"printing shows the rounded percentage", LivePhase::following(status(State::printing, {}, 0.37)),
         AppStrings::liveFollowing(printer, 37)},
        {"halves round away from zero", LivePhase::following(status(State::printing, {}, 0.125)),
         AppStrings::liveFollowing(printer, 13)},
        {"no progress shows 0", LivePhase::following(status(State::printing, {})),
         AppStrings::liveFollowing(printer, 0)},
        {"paused", LivePhase::following(status(State::paused, {}, 0.5)), AppStrings::livePaused(printer)},
        {"idle", LivePhase::following(status(State::idle, {})), AppStrings::liveIdle(printer)},
        {"a print stopped on an error", LivePhase::following(status(State::error, {})),
         AppStrings::livePrintFailed(printer)},
        {"the error's message, on one line",
         LivePhase::following(LiveStatus(State::error, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         QStringLiteral("Error on 'G1 X-5':\nMove out of range"))),
         AppStrings::livePrintFailedBecause(printer,
                                            QStringLiteral("\u2068Error on 'G1 X-5': Move out of range\u2069"))},
        {"a cancelled print", LivePhase::following(status(State::cancelled, {})),
         AppStrings::livePrintCancelled(printer)},
        {"Klipper stopped", LivePhase::following(status(State::firmwareStopped, {})),
         AppStrings::liveFirmwareStopped(printer)},
        {"Klipper stopped, and why",
         LivePhase::following(LiveStatus(State::firmwareStopped, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         QStringLiteral("Emergency stop\u202E"))),
         AppStrings::liveFirmwareStoppedBecause(printer, QStringLiteral("\u2068Emergency stop\u2069"))},
        {"Klipper connecting to its micro-controller", LivePhase::following(status(State::firmwareStarting, {})),
         AppStrings::liveFirmwareStarting(printer)},
        {"Klipper not connected", LivePhase::failed(LiveFailure::firmwareDisconnected),
         AppStrings::liveFirmwareDisconnected(printer)},
        {"connecting", LivePhase::of(Kind::connecting), AppStrings::liveConnecting(printer)},
        {"unreachable", LivePhase::of(Kind::unreachable), AppStrings::liveUnreachable(printer)},
        {"no connection", LivePhase::failed(LiveFailure::unreachable), AppStrings::liveUnreachable(printer)},
        {"no answer in time", LivePhase::failed(LiveFailure::noAnswer), AppStrings::liveNoAnswer(printer)},
        {"key refused", LivePhase::failed(LiveFailure::keyRefused), AppStrings::liveKeyRefused(printer)},
        {"key not read", LivePhase::failed(LiveFailure::keyUnavailable), AppStrings::liveKeyUnavailable(printer)},
        {"unexpected reply", LivePhase::failed(LiveFailure::unexpectedReply), AppStrings::liveUnexpectedReply(printer)},
        {"mismatch names the other file", LivePhase::mismatch(QStringLiteral("<b>x</b>.gcode")),
         AppStrings::liveMismatch(QStringLiteral("\u2068<b>x</b>.gcode\u2069"))},
        {"ended", LivePhase::of(Kind::ended), AppStrings::liveEnded()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveBanner::text(c.phase, printer), c.expected);
    }
    // The cases above compare with AppStrings itself, so this literal is what pins the wording,
    // the separators and the place of both arguments.
    EXPECT_EQ(AppStrings::liveFollowing(printer, 37), QStringLiteral("En direct — Atelier & Cie · 37 %"));
    // Each failure has its own sentence.
    const QStringList failures{AppStrings::liveUnreachable(printer),     AppStrings::liveNoAnswer(printer),
                               AppStrings::liveKeyRefused(printer),      AppStrings::liveKeyUnavailable(printer),
                               AppStrings::liveUnexpectedReply(printer), AppStrings::liveFirmwareDisconnected(printer)};
    // A set drops duplicates, so equal sizes mean that no two of the six sentences are the same.
    EXPECT_EQ(QSet<QString>(failures.begin(), failures.end()).size(), failures.size());
}

TEST(LiveSession, FailuresAreToldApart)
{
    struct Case {
        const char* name;
        LiveResult result;
        LiveFailure expected;
    };
    // The failures are grouped by what the user can do about them: 401 and 403 both concern the
    // key, while other HTTP errors and unreadable bodies are unexpected replies. A refused
    // redirect is one too, although it arrives as a transport error, because the printer did
    // answer. OperationCanceledError counts as no answer, as Qt also reports its own transfer
    // timeout that way.
    const Case cases[] = {
        {"no address", LiveError::invalidHost(), LiveFailure::unreachable},
        {"401", LiveError::httpStatus(401), LiveFailure::keyRefused},
        {"403", LiveError::httpStatus(403), LiveFailure::keyRefused},
        {"404", LiveError::httpStatus(404), LiveFailure::unexpectedReply},
        {"500", LiveError::httpStatus(500), LiveFailure::unexpectedReply},
        {"redirect left unfollowed", LiveError::httpStatus(302), LiveFailure::unexpectedReply},
        {"not the expected JSON", LiveError::malformedResponse(), LiveFailure::unexpectedReply},
        {"redirect refused", LiveTransportError{QNetworkReply::InsecureRedirectError}, LiveFailure::unexpectedReply},
        {"deadline", LiveTransportError{QNetworkReply::TimeoutError}, LiveFailure::noAnswer},
        {"silence", LiveTransportError{QNetworkReply::OperationCanceledError}, LiveFailure::noAnswer},
        {"refused connection", LiveTransportError{QNetworkReply::ConnectionRefusedError}, LiveFailure::unreachable},
        {"unknown host", LiveTransportError{QNetworkReply::HostNotFoundError}, LiveFailure::unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // LiveResult holds either a status or one of the two error types, and liveFailureOf() is
        // called with the type actually held.
        const LiveFailure failure = std::visit(
            [](const auto& value) {
                // std::visit has to compile for the status too, which has no failure to convert.
                // None of the cases holds one, so this branch is there for the compiler and its
                // value is not reached.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, LiveStatus>)
                    return LiveFailure::unreachable;
                else
                    return liveFailureOf(value);
            },
            c.result);
        EXPECT_EQ(failure, c.expected);
    }
}

TEST(LiveSession, PrinterFileNamesAreFitForTheSentence)
{
    ensureApplication();
    // U+2068 opens a directional isolate and U+2069 closes it. A right-to-left name inside the
    // pair cannot reorder the words of the sentence around it.
    const QString isolate = QStringLiteral("\u2068%1\u2069");
    struct Case {
        const char* name;
        QString reported;
        QString shown;
    };
    // 206 characters long. The shown form keeps 39, an ellipsis and the last 40, of which 6 are
    // ".gcode": 80 characters in all, with the extension still readable.
    const QString longName = QString(200, QLatin1Char('a')) + QStringLiteral(".gcode");
    // Control characters are removed rather than replaced, so "cube\n\r\tpart" becomes "cubepart".
    // Isolate marks within the name go as well: a U+2069 left in would end the surrounding isolate
    // early. Ordinary right-to-left letters are kept, since only the invisible marks are filtered.
    const Case cases[] = {
        {"a plain name, isolated", QStringLiteral("cube.gcode"), isolate.arg(QStringLiteral("cube.gcode"))},
        {"line breaks and tabs dropped", QStringLiteral("cube\n\r\tpart.gcode"),
         isolate.arg(QStringLiteral("cubepart.gcode"))},
        {"a right-to-left override dropped", QStringLiteral("\u202Eedoc\u202C.gcode"),
         isolate.arg(QStringLiteral("edoc.gcode"))},
        {"an isolate's end cannot close ours", QStringLiteral("a\u2069\u2067b.gcode"),
         isolate.arg(QStringLiteral("ab.gcode"))},
        {"right-to-left letters stay", QStringLiteral("\u05D0\u05D1.gcode"),
         isolate.arg(QStringLiteral("\u05D0\u05D1.gcode"))},
        {"a long name keeps both ends", longName,
         isolate.arg(QString(39, QLatin1Char('a')) + QStringLiteral("\u2026") + QString(34, QLatin1Char('a')) +
                     QStringLiteral(".gcode"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveBanner::shownFileName(c.reported), c.shown);
    }
}

// A printer that names a huge file neither widens the window nor splits the banner.
TEST(LiveSession, BannerStaysWithinItsWindow)
{
    ensureApplication();
    // Declared before the window, so that the banner, which the window deletes as its child, is
    // gone before the session it refers to.
    DrivenSession driven(QStringLiteral("cube.gcode"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* banner = new LiveBanner(driven.session, {}, &window);
    layout->addWidget(banner);
    window.resize(800, 60);
    window.show();
    // The line break and the override sit near the end, so the name is hostile both in its length
    // and in its characters.
    const QString huge = QString(900000, QLatin1Char('x')) + QStringLiteral("\n\u202E.gcode");
    driven.session.apply(status(State::printing, huge));
    // Layout changes are posted as events; without this the sizes below would be read before the
    // window had reacted to the new text.
    QCoreApplication::processEvents();

    EXPECT_EQ(driven.session.phase().kind, Kind::mismatch);
    // The name is cut when it enters the status, so the phase does not carry the 900,000
    // characters along.
    EXPECT_LE(driven.session.phase().otherFile.size(), LiveStatus::maximumFileNameLength);
    // The minimum size is checked besides the width, because a label that asks for its full text
    // would force the window wider at the next layout.
    EXPECT_LT(window.minimumSizeHint().width(), 800);
    EXPECT_LE(window.width(), 800);
    EXPECT_LT(banner->statusText().size(), 200);
    EXPECT_FALSE(banner->statusText().contains(QLatin1Char('\n')));
    EXPECT_FALSE(banner->statusText().contains(QChar(0x202E)));
    const QFontMetrics metrics(banner->font());
    // Measured in the banner's own font, since a limit on characters alone does not say how wide
    // they are.
    EXPECT_LE(metrics.horizontalAdvance(banner->shownStatusText()), window.width());
}

// The whole road on a real file: a Moonraker printer on 127.0.0.1 reports its byte position,
// the session maps it to a layer and the player shows that layer; failures reach the banner.
TEST(LiveSession, FollowsAPrinterIntoThePlayer)
{
    const std::string fixture = "cube-prusaslicer-0.2mm.gcode";
    PlayerFixture player(fixture);
    // Stops the test here if the count is off, because the offsets at 50 and 51 are read below
    // without a further check.
    ASSERT_EQ(player.job->layers.size(), 100u) << "missing fixture " << fixture;
    const std::string text = fixtureText(fixture);
    // The offsets come from the file's raw bytes and from the start lines of the job the player
    // shows, so both number the layers alike.
    const LiveLayerMapper mapper =
        LiveLayerMapper::build(std::as_bytes(std::span(text.data(), text.size())), player.job->layerStartLines(), 100);

    CannedHttpServer server;
    LiveNetworkSession network;
    // The server, the network session and this object are destroyed in reverse order, so following
    // ends before what its sessions use. The 50 ms interval keeps the waits below short.
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    PlayerController& controller = *player.controller;
    // Set before there is a session, so the mapper has to be kept and given to the one that
    // follow() creates.
    following.setLiveMapper(mapper);

    const std::int64_t layer50 = mapper.offsets[50];
    // The middle of the layer leaves room on both sides: with offsets 1000 and 1400 the position
    // is 1200, and a small error in it would not change the layer.
    const std::int64_t middleOf50 = layer50 + (mapper.offsets[51] - layer50) / 2;
    // Byte position and progress serve different ends here: the position selects layer 50, while
    // the progress of 0.8 gives the banner its 80 %. The folder and the capitals in the name must
    // not make it another file.
    server.setReply(CannedReply::answer(
        200, moonrakerReply("printing", QStringLiteral("gcodes/CUBE-PrusaSlicer-0.2mm.gcode"), 0.8, middleOf50)));
    const PrinterConnection connection{QUuid::createUuid(), QStringLiteral("Atelier"), server.hostText(),
                                       PrinterConnection::Kind::moonraker};
    // Started so that the pause made by the first target can be seen.
    controller.playback().setPlaying(true);
    ASSERT_TRUE(following.follow(connection));
    // Polling, the request count and the held activity belong to PrinterLiveSession and are not
    // part of the LiveSession interface.
    auto* session = dynamic_cast<PrinterLiveSession*>(following.liveSession());
    ASSERT_NE(session, nullptr);
    // The event loop has not run since follow(), so no answer can have been handled yet and the
    // phase must still be the first one.
    EXPECT_EQ(session->phase(), LivePhase::of(Kind::connecting));
    EXPECT_TRUE(session->holdsActivity());

    LiveBanner banner(*session, [&following] { following.stopFollowing(); });
    EXPECT_EQ(banner.statusText(), AppStrings::liveConnecting(QStringLiteral("Atelier")));

    ASSERT_TRUE(waitUntil([&] { return session->phase().kind == Kind::following; }, 10s));
    EXPECT_FALSE(controller.playback().isPlaying());
    EXPECT_EQ(controller.playback().currentLayer(), 50);
    EXPECT_EQ(controller.appliedProgress()->layer, 50);
    EXPECT_EQ(banner.statusText(), AppStrings::liveFollowing(QStringLiteral("Atelier"), 80));
    EXPECT_EQ(server.requests().front().target,
              QByteArray("/printer/objects/query?print_stats&virtual_sdcard&webhooks"));

    // A failing printer is unreachable, polled on, and redrawn only once.
    QSignalSpy phases(session, &LiveSession::phaseChanged);
    server.setReply(CannedReply::answer(500));
    ASSERT_TRUE(waitUntil([&] { return session->phase().kind == Kind::unreachable; }, 10s));
    // Two more requests after this point show that polling goes on through errors, and the count
    // of 1 shows that an equal failure is not signalled again.
    const std::size_t failedSoFar = server.requests().size();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= failedSoFar + 2; }, 10s));
    EXPECT_EQ(phases.count(), 1);
    EXPECT_EQ(banner.statusText(), AppStrings::liveUnexpectedReply(QStringLiteral("Atelier")));

    // The finish of another file (the printer's last job) keeps following: the printer prints nothing.
    server.setReply(CannedReply::answer(200, moonrakerReply("complete", QStringLiteral("x.gcode"), 1.0, 0)));
    // Waits on the text, since the phase's kind alone would not tell this idle status from the
    // earlier printing one: both are "following".
    ASSERT_TRUE(waitUntil([&] { return banner.statusText() == AppStrings::liveIdle(QStringLiteral("Atelier")); }, 10s));
    const std::size_t afterOtherFinish = server.requests().size();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= afterOtherFinish + 2; }, 10s));
    EXPECT_TRUE(session->isPolling());
    // The idle status yields no target, so the player stays at the layer it last reached.
    EXPECT_EQ(controller.playback().currentLayer(), 50);

    // A finished print: the end of the replay, and no further request.
    server.setReply(CannedReply::answer(
        200, moonrakerReply("complete", QStringLiteral("gcodes/cube-prusaslicer-0.2mm.gcode"), 1.0, 0)));
    ASSERT_TRUE(waitUntil([&] { return session->phase().kind == Kind::ended; }, 10s));
    EXPECT_DOUBLE_EQ(controller.playback().storedPosition(), 1.0);
    EXPECT_FALSE(session->isPolling());
    EXPECT_FALSE(session->holdsActivity());
    // The 200 ms wait spans four polling intervals; a timer left running would add requests in
    // that time.
    const std::size_t requests = server.requests().size();
    QTest::qWait(200);
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(banner.statusText(), AppStrings::liveEnded());

    // The banner's stop ends the session.
    QSignalSpy sessions(&following, &LiveFollowing::liveSessionChanged);
    // The click runs the callback given to the banner, which ends the following. The `session`
    // pointer must not be used after this line.
    banner.stopButton()->click();
    EXPECT_EQ(following.liveSession(), nullptr);
    EXPECT_EQ(sessions.count(), 1);
}

TEST(LiveSession, StopEndsPollingAtOnce)
{
    PlayerFixture player(boxJob(0.0f, 10.0f));
    CannedHttpServer server;
    // The server takes the request and does not answer, so one is still open when stop() is
    // called.
    server.setReply(CannedReply::silence());
    LiveNetworkSession network;
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    ASSERT_TRUE(following.follow(PrinterConnection{QUuid::createUuid(), QStringLiteral("A"), server.hostText(), {}}));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }, 10s));

    auto* session = dynamic_cast<PrinterLiveSession*>(following.liveSession());
    ASSERT_NE(session, nullptr);
    // Stops the session directly and not through LiveFollowing, which would let go of it and leave
    // nothing to examine.
    session->stop();
    EXPECT_FALSE(session->isPolling());
    EXPECT_FALSE(session->holdsActivity());
    EXPECT_EQ(session->phase(), LivePhase::of(Kind::connecting)); // stopping keeps the phase
    QTest::qWait(200);
    // After four intervals both sides count one request: the open one was not repeated, and none
    // was started behind the server's back.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(session->requestCount(), 1);
}

// Against a printer on 127.0.0.1: each failure shows its own sentence, and polling goes on.
TEST(LiveSession, EachFailureReachesTheBanner)
{
    PlayerFixture player(boxJob(0.0f, 10.0f));
    CannedHttpServer server;
    LiveNetworkSession network;
    // Long enough for three of the dripped bytes to arrive, yet well within the 10 s that the
    // waits allow. The bytes keep the connection busy, so a limit on silence would not end that
    // request.
    network.setRequestDeadline(1500ms);
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    struct Case {
        const char* name;
        CannedReply reply;
        LiveFailure failure;
        QString text;
    };
    const QString name = QStringLiteral("Atelier");
    const Case cases[] = {
        {"key refused", CannedReply::answer(401, R"({"title": "Unauthorized"})"), LiveFailure::keyRefused,
         AppStrings::liveKeyRefused(name)},
        {"malformed reply", CannedReply::answer(200, "<html>PrusaLink</html>"), LiveFailure::unexpectedReply,
         AppStrings::liveUnexpectedReply(name)},
        // One byte every half second: only the request's deadline ends it.
        {"trickling reply", CannedReply::drip(500ms), LiveFailure::noAnswer, AppStrings::liveNoAnswer(name)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.reply);
        // A new id for every case, so nothing stored for one connection can affect the next.
        ASSERT_TRUE(following.follow(
            PrinterConnection{QUuid::createUuid(), name, server.hostText(), PrinterConnection::Kind::prusaLink}));
        auto* session = dynamic_cast<PrinterLiveSession*>(following.liveSession());
        ASSERT_NE(session, nullptr);
        LiveBanner banner(*session, {});
        // Waits for the kind alone and compares the exact failure afterwards, so a wrong failure
        // is reported with its value and not as a timeout.
        ASSERT_TRUE(waitUntil([&] { return session->phase().kind == Kind::unreachable; }, 10s));
        EXPECT_EQ(session->phase(), LivePhase::failed(c.failure));
        EXPECT_EQ(banner.statusText(), c.text);
        // The next poll runs.
        const int sent = session->requestCount();
        // Compares with a count taken after the failure, so the request that failed is not
        // mistaken for the next poll.
        EXPECT_TRUE(waitUntil([&] { return session->requestCount() > sent; }, 10s));
        following.stopFollowing();
    }
}

// What a real Klipper behind Moonraker answers, on 127.0.0.1: each state and failure has its
// sentence, and a Moonraker printer's key goes with its requests as PrusaLink's does.
TEST(LiveSession, KlipperAsMoonrakerReportsIt)
{
    const std::string fixture = "cube-prusaslicer-0.2mm.gcode";
    PlayerFixture player(fixture);
    ASSERT_EQ(player.job->layers.size(), 100u) << "missing fixture " << fixture;
    CannedHttpServer server;
    LiveNetworkSession network;
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    const QString name = QStringLiteral("Voron");
    // One connection for all cases: the key saved at the end is stored under its id, and the cases
    // before it run without a key.
    const PrinterConnection voron{QUuid::createUuid(), name, server.hostText(), PrinterConnection::Kind::moonraker};
    const QString file = QStringLiteral("cube-prusaslicer-0.2mm.gcode");
    // Klipper keeps the last job's state and file until the next job starts.
    const QString lastJob = QStringLiteral("benchy.gcode");
    struct Case {
        const char* name;
        CannedReply reply;
        QString text;
    };
    // Klipper's own state comes before the job's: "paused" with "shutdown" is a stopped firmware,
    // and so is "standby" with "error", whatever file is named. "startup" is a state of its own
    // and its message is not shown. When Klipper is ready, the job's state counts, but only for
    // this document; the same error, cancel or finish of the last job reads as idle. A 503 whose
    // body says that the Klippy host is not connected is told apart from other server errors,
    // which are unexpected replies.
    const Case cases[] = {
        {"an emergency stop: the job says paused, Klipper shutdown",
         CannedReply::answer(200,
                             moonrakerReply("paused", file, 0.4, 10, "", "shutdown", "Shutdown due to M112 command")),
         AppStrings::liveFirmwareStoppedBecause(name, QStringLiteral("\u2068Shutdown due to M112 command\u2069"))},
        {"Klipper in error: the job says standby, whatever file it last ran",
         CannedReply::answer(200,
                             moonrakerReply("standby", lastJob, 0.0, 0, "", "error", "mcu 'mcu': Unable to connect")),
         AppStrings::liveFirmwareStoppedBecause(name, QStringLiteral("\u2068mcu 'mcu': Unable to connect\u2069"))},
        {"Klipper connecting to its micro-controller is no stop",
         CannedReply::answer(200, moonrakerReply("standby", lastJob, 0.0, 0, "", "startup",
                                                 "Printer is not ready\\nThe klippy host software is attempting to "
                                                 "connect.  Please\\nretry in a few moments.\\n")),
         AppStrings::liveFirmwareStarting(name)},
        {"this print ended by a Klipper error",
         CannedReply::answer(200, moonrakerReply("error", file, 0.4, 10,
                                                 "Error on 'SET_VELOCITY_LIMIT VELOCITY=abc': unable to parse abc")),
         AppStrings::livePrintFailedBecause(
             name, QStringLiteral("\u2068Error on 'SET_VELOCITY_LIMIT VELOCITY=abc': unable to parse abc\u2069"))},
        {"this print cancelled", CannedReply::answer(200, moonrakerReply("cancelled", file, 0.4, 10)),
         AppStrings::livePrintCancelled(name)},
        {"the last job, another file, ended on an error: nothing is printed",
         CannedReply::answer(200, moonrakerReply("error", lastJob, 0.4, 10, "Move out of range: 0.000 0.000 -5.000")),
         AppStrings::liveIdle(name)},
        {"the last job, another file, cancelled",
         CannedReply::answer(200, moonrakerReply("cancelled", lastJob, 0.4, 10)), AppStrings::liveIdle(name)},
        {"the last job, another file, complete",
         CannedReply::answer(200, moonrakerReply("complete", lastJob, 1.0, 100)), AppStrings::liveIdle(name)},
        {"Klipper stopped behind a running Moonraker",
         CannedReply::answer(503,
                             R"({"error": {"code": 503, "message": "Klippy Host not connected", "traceback": ""}})"),
         AppStrings::liveFirmwareDisconnected(name)},
        {"no trusted client and no key",
         CannedReply::answer(401, R"({"error": {"code": 401, "message": "Unauthorized", "traceback": ""}})"),
         AppStrings::liveKeyRefused(name)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.reply);
        ASSERT_TRUE(following.follow(voron));
        LiveBanner banner(*following.liveSession(), {});
        QStringList shown;
        // Qt calls slots in the order they were connected, so whatever the banner connected in its
        // constructor has already run and the text read here is the new one. With the banner as
        // context, the connection ends when the banner does.
        QObject::connect(following.liveSession(), &LiveSession::phaseChanged, &banner,
                         [&] { shown.append(banner.statusText()); });
        ASSERT_TRUE(waitUntil([&] { return banner.statusText() == c.text; }, 10s)) << banner.statusText().toStdString();
        // Nothing else was said first: no end of another file's job.
        EXPECT_EQ(shown, QStringList{c.text});
        following.stopFollowing();
    }
    // No key has been stored for this printer, so the header must be left out altogether and not
    // sent empty.
    EXPECT_FALSE(server.requests().back().headers.contains("x-api-key"));

    // Saved under the connection's id before following starts, so the first request can carry it.
    player.keys.setAPIKey(QStringLiteral("moonraker-key"), voron.id);
    server.setReply(CannedReply::answer(200, moonrakerReply("printing", file, 0.5, 10)));
    ASSERT_TRUE(following.follow(voron));
    // The count so far includes the requests of the cases above; the last one may be read only
    // once a newer request has come in.
    const std::size_t before = server.requests().size();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() > before; }, 10s));
    EXPECT_EQ(server.requests().back().headers.value("x-api-key"), "moonraker-key");
    following.stopFollowing();
}

// A Moonraker restarting answers "not found" for about a second and a half: a poll or two of that
// keeps what the printer said last; more of it is told.
TEST(LiveSession, ARestartingMoonrakerKeepsTheLastStateForAFewPolls)
{
    const std::string fixture = "cube-prusaslicer-0.2mm.gcode";
    PlayerFixture player(fixture);
    ASSERT_EQ(player.job->layers.size(), 100u) << "missing fixture " << fixture;
    CannedHttpServer server;
    LiveNetworkSession network;
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    const QString name = QStringLiteral("Voron");
    const QString file = QStringLiteral("cube-prusaslicer-0.2mm.gcode");
    const CannedReply notFound =
        CannedReply::answer(404, R"({"error": {"code": 404, "message": "Not Found", "traceback": ""}})");
    struct Case {
        const char* name;
        int notFoundPolls;
        QStringList said; // after "En direct … 40 %"
    };
    // The grace covers two polls in a row: one or two 404 answers leave the 40 % in place and the
    // next text is 60 %. With a third, the unexpected reply is told once, and then the 60 %. The
    // limits are taken from notFoundGracePolls, so the first case is the one with a fixed count.
    const Case cases[] = {
        {"one poll of it", 1, {AppStrings::liveFollowing(name, 60)}},
        {"two", PrinterLiveSession::notFoundGracePolls, {AppStrings::liveFollowing(name, 60)}},
        {"three are told",
         PrinterLiveSession::notFoundGracePolls + 1,
         {AppStrings::liveUnexpectedReply(name), AppStrings::liveFollowing(name, 60)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(CannedReply::answer(200, moonrakerReply("printing", file, 0.4, 10)));
        // Every case follows anew, so the polls counted as not found in one case do not add to the
        // next.
        ASSERT_TRUE(following.follow(PrinterConnection{QUuid::createUuid(), name, server.hostText(), {}}));
        LiveBanner banner(*following.liveSession(), {});
        // There has to be a last state before the 404 answers begin, as it is what the grace
        // keeps.
        ASSERT_TRUE(waitUntil([&] { return banner.statusText() == AppStrings::liveFollowing(name, 40); }, 10s));
        QStringList said;
        QObject::connect(following.liveSession(), &LiveSession::phaseChanged, &banner,
                         [&] { said.append(banner.statusText()); });
        // The queued answers are used up first, one per request, and then the standing reply with
        // 60 % takes over, which ends the case.
        server.queueReplies(QList<CannedReply>(c.notFoundPolls, notFound));
        server.setReply(CannedReply::answer(200, moonrakerReply("printing", file, 0.6, 20)));
        ASSERT_TRUE(waitUntil([&] { return banner.statusText() == AppStrings::liveFollowing(name, 60); }, 10s));
        // The exact list also shows that the kept state is not announced a second time during the
        // grace.
        EXPECT_EQ(said, c.said);
        following.stopFollowing();
    }
}

// Klipper's own messages run to several lines, its advice last: the banner shows their start on
// its line, and its tip the whole, as plain text.
TEST(LiveSession, KlippersLongMessageIsReadWhole)
{
    const std::string fixture = "cube-prusaslicer-0.2mm.gcode";
    PlayerFixture player(fixture);
    ASSERT_EQ(player.job->layers.size(), 100u) << "missing fixture " << fixture;
    CannedHttpServer server;
    LiveNetworkSession network;
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    // The reply below is a raw string, so its \n and \" are JSON escapes that the parser turns
    // into line breaks and quotes. Its job still says "printing" while Klipper says "shutdown",
    // and the trailing <b> is there to show whether the tip treats the message as markup.
    const QString name = QStringLiteral("Voron");
    // As Klipper words a shutdown of its micro-controller, in webhooks' state_message.
    server.setReply(CannedReply::answer(200, R"({"result": {"eventtime": 4211.7, "status": {
        "print_stats": {"filename": "cube-prusaslicer-0.2mm.gcode", "state": "printing", "message": ""},
        "virtual_sdcard": {"progress": 0.42, "file_position": 120000, "file_size": 300000, "is_active": false},
        "webhooks": {"state": "shutdown", "state_message": "MCU 'mcu' shutdown: Timer too close\nThis often indicates a host computer overload. Check\nfor other processes consuming excessive CPU time, high swap\nusage, disk errors, overheating, unstable voltage, or\nsimilar system problems on the host computer.\n\nOnce the underlying issue is corrected, use the\n\"FIRMWARE_RESTART\" command to reset the firmware, reload the\nconfig, and restart the host software.\nPrinter is shutdown\n<b>"}}}})"));
    ASSERT_TRUE(following.follow(PrinterConnection{QUuid::createUuid(), name, server.hostText(), {}}));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* banner = new LiveBanner(*following.liveSession(), {}, &window);
    layout->addWidget(banner);
    // Too narrow for the whole message, which is what makes the banner shorten its text and offer
    // a tip.
    window.resize(720, 60);
    window.show();
    // The sentence with a reason goes on where the plain one ends, so the last character is taken
    // off before the beginnings are compared.
    ASSERT_TRUE(waitUntil(
        [&] { return banner->statusText().startsWith(AppStrings::liveFirmwareStopped(name).chopped(1)); }, 10s))
        << banner->statusText().toStdString();
    // The advice stands late in the message, so it falls in the part that is cut away; the
    // ellipsis marks the cut.
    EXPECT_FALSE(banner->statusText().contains(QStringLiteral("FIRMWARE_RESTART")));
    EXPECT_TRUE(banner->statusText().contains(QStringLiteral("\u2026")));

    // Found by its object name, which therefore has to stay the same in the banner.
    const auto* sentence = banner->findChild<QLabel*>(QStringLiteral("liveBannerText"));
    ASSERT_NE(sentence, nullptr);
    const QString tip = sentence->toolTip();
    // A Qt tool tip may interpret markup, so the tip holds the message escaped: quotes become
    // &quot; and the <b> becomes &lt;b&gt;. Line breaks become spaces, as in "too close This
    // often". The name of the printer is part of the sentence and goes through the same escaping.
    EXPECT_TRUE(tip.contains(AppStrings::liveFirmwareStopped(name).toHtmlEscaped())) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("MCU 'mcu' shutdown: Timer too close This often indicates")));
    EXPECT_TRUE(tip.contains(QStringLiteral("use the &quot;FIRMWARE_RESTART&quot; command to reset the firmware")));
    EXPECT_TRUE(tip.contains(QStringLiteral("Printer is shutdown &lt;b&gt;")));
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
    // The accessible description is read as plain text, so here the quotes must not be escaped.
    EXPECT_TRUE(banner->accessibleDescription().contains(QStringLiteral("\"FIRMWARE_RESTART\"")));

    // A sentence the banner shows whole has no tip.
    server.setReply(CannedReply::answer(200, moonrakerReply("printing", QString::fromStdString(fixture), 0.5, 10)));
    ASSERT_TRUE(waitUntil([&] { return banner->statusText() == AppStrings::liveFollowing(name, 50); }, 10s));
    // The tip of the earlier long message must be cleared and not left on a sentence that fits.
    EXPECT_TRUE(sentence->toolTip().isEmpty());
    following.stopFollowing();
}

// The key is read without holding the window: the PrusaLink client is made once it is in, and
// a key saved while following goes with the next poll.
TEST(LiveSession, PrusaLinkKeyIsReadWhenFollowingStartsAndWhenItChanges)
{
    PlayerFixture player(boxJob(0.0f, 10.0f));
    CannedHttpServer server;
    // An answer without a body is enough, since this test looks at the requests' headers and not
    // at what the phase becomes.
    server.setReply(CannedReply::answer(204));
    LiveNetworkSession network;
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    const PrinterConnection prusa{QUuid::createUuid(), QStringLiteral("MK4"), server.hostText(),
                                  PrinterConnection::Kind::prusaLink};
    player.keys.setAPIKey(QStringLiteral("first"), prusa.id);

    // A key store that does not answer: connecting, and nothing sent without the key.
    player.keys.setSilent(true);
    ASSERT_TRUE(following.follow(prusa));
    // Four polling intervals in which nothing may be sent: a request without the key would be
    // refused and would show a failure for a key that is merely still being read.
    QTest::qWait(200);
    EXPECT_EQ(following.liveSession()->phase(), LivePhase::of(Kind::connecting));
    EXPECT_TRUE(server.requests().empty());
    following.stopFollowing();

    player.keys.setSilent(false);
    ASSERT_TRUE(following.follow(prusa));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 2; }, 10s));
    // Starts at the first request ever received, so it also covers anything sent late by the
    // silent attempt above.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.headers.value("x-api-key"), "first");
    // Another printer's key changes nothing here.
    player.keys.setAPIKey(QStringLiteral("elsewhere"), QUuid::createUuid());
    player.keys.setAPIKey(QStringLiteral("second"), prusa.id);
    // A request already on its way may still carry the old key, so the test waits for the first
    // one with the new key before it checks the rest.
    ASSERT_TRUE(waitUntil([&] { return server.requests().back().headers.value("x-api-key") == "second"; }, 10s));
    const std::size_t changed = server.requests().size();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= changed + 2; }, 10s));
    // From here on no request may fall back to the first key.
    for (std::size_t i = changed; i < server.requests().size(); ++i)
        EXPECT_EQ(server.requests()[i].headers.value("x-api-key"), "second");
    following.stopFollowing();
}

// A Moonraker that asks for a key, the key given while following: the banner's « vérifiez la clé
// d'API » gives way to the print at the next poll, with no new following.
TEST(LiveSession, AKeySavedWhileFollowingIsUsedAtTheNextPoll)
{
    PlayerFixture player(boxJob(0.0f, 10.0f));
    CannedHttpServer server;
    // The answer given once the key is right. The file is not this document, yet a printer on
    // standby reads as idle and not as a mismatch.
    server.setReply(CannedReply::answer(200, moonrakerReply("standby", QStringLiteral("benchy.gcode"), 0.0, 0)));
    // Requests without this exact key get the 401 and the others get the standing reply, so the
    // text can change only because the key was sent.
    server.requireKey(
        "typed-while-following",
        CannedReply::answer(401, R"({"error": {"code": 401, "message": "Unauthorized", "traceback": ""}})"));
    LiveNetworkSession network;
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, player.keys, {50ms}));
    const QString name = QStringLiteral("Voron");
    const PrinterConnection voron{QUuid::createUuid(), name, server.hostText(), PrinterConnection::Kind::moonraker};
    ASSERT_TRUE(following.follow(voron));
    LiveBanner banner(*following.liveSession(), {});
    ASSERT_TRUE(waitUntil([&] { return banner.statusText() == AppStrings::liveKeyRefused(name); }, 10s));
    // Kept to compare with the session at the end: the key must reach the running session, not a
    // new one started in its place.
    auto* session = dynamic_cast<PrinterLiveSession*>(following.liveSession());
    ASSERT_NE(session, nullptr);

    // Stored under the followed connection's id while the session is polling and being refused, so
    // this also shows that a refused key does not end the polling.
    player.keys.setAPIKey(QStringLiteral("typed-while-following"), voron.id);
    ASSERT_TRUE(waitUntil([&] { return banner.statusText() == AppStrings::liveIdle(name); }, 10s))
        << banner.statusText().toStdString();
    EXPECT_EQ(following.liveSession(), session);
    EXPECT_EQ(server.requests().back().headers.value("x-api-key"), "typed-while-following");
    following.stopFollowing();
}
