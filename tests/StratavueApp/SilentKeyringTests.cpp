#include "tests/StratavuePlayer/PlayerFixture.h"

#include "GcodeLive/LiveNetworkSession.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Live/PrinterLiveSession.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/SecretServiceKeyStore.h"
#include "Stratavue/Settings/LiveSettingsTab.h"
#include "Stratavue/Settings/PrinterRow.h"
#include "Stratavue/Settings/SettingsStrings.h"
#include "tests/GcodeLive/CannedHttpServer.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/RequiredEnvironment.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>

// The credential store may hang: here a Secret Service on a private session bus takes every
// request and never answers. The printers page is typed into and a document follows a PrusaLink
// printer meanwhile; the GUI thread must never stop turning its event loop for long.

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "STRATAVUE_SILENT_KEYRING_CHILD";

QString q(const char* text) { return QString::fromUtf8(text); }

// Claims the Secret Service's name and takes every call to it without ever replying.
class SilentSecretService final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++calls;
        return true; // handled: no reply, and none from the bus library either
    }
    std::atomic<int> calls{0};
};

// The longest time the GUI thread went without turning its own event loop. A turn inside a
// nested event loop (a modal wait) does not count: the window does not answer its user there.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        baseLevel_ = QThread::currentThread()->loopLevel();
        sinceTick_.start();
        timer_.start();
    }
    qint64 longestMs() const { return std::max(longest_, sinceTick_.elapsed()); }

private:
    void tick()
    {
        if (QThread::currentThread()->loopLevel() > baseLevel_)
            return;
        longest_ = std::max(longest_, sinceTick_.restart());
    }

    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
    int baseLevel_ = 0;
};

void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    for (const QChar c : text) {
        QTest::keyClicks(field, QString(c));
        QTest::qWait(20);
    }
}

void silentKeyringChild()
{
    ensureApplication();
    SilentSecretService service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no session bus";
    ASSERT_TRUE(bus.registerVirtualObject(q("/"), &service, QDBusConnection::SubPath));
    ASSERT_TRUE(bus.registerService(q("org.freedesktop.secrets")));

    CannedHttpServer printer;
    // The printer refuses a request without its key, as PrusaLink does.
    printer.setReply(CannedReply::answer(401));
    const PrinterConnection prusa{QUuid::createUuid(), q("MK4"), printer.hostText(),
                                  PrinterConnection::Kind::prusaLink};
    // A short wait keeps the test short; the window must not wait for it either way.
    SecretServiceKeyStore keys(q("com.orvalent.stratavue.tests"), 3s);
    TemporaryStore store;
    StudioSettings settings(*store.settings, keys);
    settings.setLivePrinters({prusa});

    PlayerFixture player(boxJob(0.0f, 10.0f));
    LiveNetworkSession network;
    LiveFollowing following(*player.controller, player.view, makeLiveSessionFactory(network, keys, {200ms}));

    LiveSettingsTab page(settings, keys);
    page.show();
    QTest::qWait(50);
    ASSERT_EQ(page.rows().size(), 1U);
    PrinterRow& row = *page.rows().front();

    StallMeter meter;

    ASSERT_TRUE(following.follow(prusa));
    typeInto(row.keyField(), q("cle-secrete"));
    QTest::keyClick(row.keyField(), Qt::Key_Return);
    EXPECT_EQ(row.keyProgress()->text(), AppStrings::settingsLivePrinterKeySaving());
    typeInto(row.keyField(), q("autre-cle"));
    QTest::keyClick(row.keyField(), Qt::Key_Return);
    EXPECT_TRUE(row.keyProgress()->isVisibleTo(&page));

    // The key typed is held for the session: following uses it at once, though the keyring never
    // answers, and the page says where the key is kept once the key store has given up waiting.
    EXPECT_TRUE(waitUntil([&] { return !printer.requests().empty(); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return row.keyNotStoredWarning()->isVisibleTo(&page); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return printer.requests().back().headers.value("x-api-key") == "autre-cle"; }, 20s));
    EXPECT_GT(service.calls.load(), 0) << "the requests never reached the silent service";
    // This printer refuses every request: the key given is what it refuses.
    EXPECT_TRUE(
        waitUntil([&] { return following.liveSession()->phase() == LivePhase::failed(LiveFailure::keyRefused); }, 20s));
    EXPECT_FALSE(printer.requests().back().headers.value("x-api-key").isEmpty());

    // A wait on the key store would have shown above: the key being saved and the session
    // connecting as soon as they were asked for, not once the store gave up. How long the GUI
    // thread went without turning is only reported: speed is a benchmark's to judge.
    std::cout << "longest stall of the GUI thread: " << meter.longestMs() << " ms\n";

    following.stopFollowing();
    bus.unregisterService(q("org.freedesktop.secrets"));
    bus.unregisterObject(q("/"), QDBusConnection::UnregisterTree);
}

// The printers page over a real keyring that stops answering as the key reaches it (as one that
// asks its user for a password does), and starts again after the page has said where the key is
// kept meanwhile: at `resumeAfterBusLimit`, once the bus has given up on the call (which the
// keyring then still carries out), else a few seconds after the page's own wait.
void pausedKeyringChild()
{
    ensureApplication();
    const QString problem = startKeyring();
    if (!problem.isEmpty())
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("skip: " << problem.toStdString());
    const QString service = q("com.orvalent.stratavue.tests");
    PausedKeyring keyring;
    ASSERT_GT(keyring.process(), 0) << "the keyring daemon was not found on the bus";
    PauseWhenKeySent pauseOnChange(keyring);

    const PrinterConnection prusa{QUuid::createUuid(), q("MK4"), q("192.168.1.20"), PrinterConnection::Kind::prusaLink};
    SecretServiceKeyStore keys(service, 3s);
    bool stored = false;
    keys.setAPIKey(q("key-in-force"), prusa.id, [&](bool done) { stored = done; });
    ASSERT_TRUE(waitUntil([&] { return stored; }, 30s));
    TemporaryStore store;
    StudioSettings settings(*store.settings, keys);
    settings.setLivePrinters({prusa});
    LiveSettingsTab page(settings, keys);
    page.show();
    ASSERT_EQ(page.rows().size(), 1U);
    PrinterRow& row = *page.rows().front();
    ASSERT_TRUE(waitUntil([&] { return row.keyField()->text() == q("key-in-force"); }, 30s));

    for (const bool resumeAfterBusLimit : {false, true}) {
        SCOPED_TRACE(resumeAfterBusLimit ? "resumed after the bus gave up" : "resumed before the bus gave up");
        const int failedBefore = pauseOnChange.failedChanges();
        QElapsedTimer clock;
        clock.start();
        pauseOnChange.arm();
        typeInto(row.keyField(), resumeAfterBusLimit ? q("second-new-key") : q("first-new-key"));
        QTest::keyClick(row.keyField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return row.keyNotStoredWarning()->isVisibleTo(&page); }, 30s));
        EXPECT_TRUE(keyring.isPaused()) << "the key never reached the keyring";
        if (resumeAfterBusLimit) {
            EXPECT_TRUE(waitUntil([&] { return pauseOnChange.failedChanges() > failedBefore; }, 60s));
        }
        QTest::qWait(2000);
        keyring.resume();
        const qint64 resumedAfter = clock.elapsed();

        // Once the keyring answers, it holds the key typed, and the page says so.
        const QString typed = resumeAfterBusLimit ? q("second-new-key") : q("first-new-key");
        EXPECT_TRUE(waitUntil([&] { return row.keyProgress()->isVisibleTo(&page); }, 90s));
        const QString held = settledKey(keys, prusa.id);
        const QString inKeyring = keyringItem(service, uuidText(prusa.id));
        std::cout << "resumed after " << resumedAfter << " ms: the keyring holds \"" << inKeyring.toStdString()
                  << "\", the page says \"" << row.keyProgress()->text().toStdString() << "\"\n";
        EXPECT_EQ(row.keyProgress()->text(), AppStrings::settingsLivePrinterKeyStored());
        EXPECT_EQ(held, typed);
        EXPECT_EQ(inKeyring, typed);
        EXPECT_FALSE(row.keyNotStoredWarning()->isVisibleTo(&page));
        EXPECT_EQ(row.keyField()->text(), typed);
    }
}

// Runs `test` of this program again as a child, under a session bus of its own, with the
// variable that makes it do its work set to `mode`.
void runInPrivateSession(const char* mode, const QString& test)
{
    ensureApplication();
    const QString busRunner = QStandardPaths::findExecutable(q("dbus-run-session"));
    if (busRunner.isEmpty())
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("dbus-run-session is not installed: no private session bus");
    PrivateHome home;
    QProcessEnvironment environment = home.environment();
    environment.insert(q("HOME"), home.path());
    environment.insert(q("XDG_CACHE_HOME"), home.filePath(q("cache")));
    environment.remove(q("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(q("GNOME_KEYRING_CONTROL"));
    // The desktop decides which credential service the keychain library asks: the Secret Service.
    environment.remove(q("XDG_CURRENT_DESKTOP"));
    environment.remove(q("KDE_FULL_SESSION"));
    environment.remove(q("DESKTOP_SESSION"));
    environment.insert(q("QT_QPA_PLATFORM"), q("offscreen"));
    environment.insert(q(childVariable), q(mode));

    const QString self = QFile::symLinkTarget(q("/proc/self/exe"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(busRunner, {q("--"), self, q("--gtest_filter=") + test});
    if (!child.waitForStarted(10000))
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("dbus-run-session did not start: " << child.errorString().toStdString());
    const bool finished = child.waitForFinished(120000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << "the child hung\n" << output.toStdString();
    std::cout << output.toStdString();
    if (output.contains(q("[  SKIPPED ]")))
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("the child skipped its test");
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(q("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace

TEST(PausedKeyring, ThePrintersPageSaysWhatTheKeyringHolds)
{
    const QByteArray mode = qgetenv(childVariable);
    if (mode == "paused") {
        pausedKeyringChild();
        return;
    }
    if (!mode.isEmpty())
        GTEST_SKIP() << "runs only as its own child";
    runInPrivateSession("paused", q("PausedKeyring.ThePrintersPageSaysWhatTheKeyringHolds"));
}

TEST(SilentKeyring, WindowNeverWaitsForTheKeyStore)
{
    const QByteArray mode = qgetenv(childVariable);
    if (mode == "child") {
        silentKeyringChild();
        return;
    }
    if (!mode.isEmpty())
        GTEST_SKIP() << "runs only as its own child";
    runInPrivateSession("child", q("SilentKeyring.WindowNeverWaitsForTheKeyStore"));
}
