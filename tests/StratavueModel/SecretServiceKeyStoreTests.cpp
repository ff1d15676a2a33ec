#include "GcodeLive/PrinterConnection.h"
#include "Stratavue/Model/SecretServiceKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "tests/support/RequiredEnvironment.h"

#include "tests/support/PrivateHome.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// These tests run their real work in a child copy of this program, with an environment
// of its own: a private session bus with a keyring daemon, or no session bus at all.
// The user's own keyring is never touched.

namespace stratavue {
namespace {

using namespace std::chrono_literals;

constexpr const char* childVariable = "STRATAVUE_SECRET_SERVICE_CHILD";

QString q(const char* text) { return QString::fromUtf8(text); }

struct ChildResult {
    bool started = false;
    int exitCode = -1;
    QString output;
};

// Runs `test` of this program again, as `program arguments... self --gtest_filter=test`.
ChildResult runChild(const QString& program, QStringList arguments, const QString& test,
                     const QProcessEnvironment& environment)
{
    const QString self = QFile::symLinkTarget(q("/proc/self/exe"));
    arguments << self << q("--gtest_filter=") + test;
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    ChildResult result;
    result.started = child.waitForStarted(10000);
    if (!result.started) {
        result.output = child.errorString();
        return result;
    }
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        result.output = q("timed out\n");
    }
    result.output += QString::fromLocal8Bit(child.readAll());
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return result;
}

QString skipReason(const QString& output)
{
    QStringList reasons;
    for (const QString& line : output.split(u'\n')) {
        if (line.contains(q("Skipped")) || line.contains(q("skip:"))) {
            reasons << line.trimmed();
        }
    }
    return reasons.join(u' ');
}

// Starts an unlocked keyring daemon on the current session bus; empty when it runs.
QString startKeyring()
{
    const QString daemon = QStandardPaths::findExecutable(q("gnome-keyring-daemon"));
    if (daemon.isEmpty()) {
        return q("gnome-keyring-daemon is not installed");
    }
    QProcess process;
    process.start(daemon, {q("--unlock"), q("--components=secrets"), q("--daemonize")});
    if (!process.waitForStarted(10000)) {
        return q("gnome-keyring-daemon did not start: ") + process.errorString();
    }
    process.write("keyring-password-for-tests");
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        return q("gnome-keyring-daemon failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    }
    // The service answers once another client can store and find an item through it.
    const QString tool = QStandardPaths::findExecutable(q("secret-tool"));
    if (tool.isEmpty()) {
        return q("secret-tool is not installed to check the service");
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess probe;
        probe.start(tool, {q("store"), q("--label=probe"), q("probe"), q("stratavue")});
        probe.waitForStarted(5000);
        probe.write("probe");
        probe.closeWriteChannel();
        if (probe.waitForFinished(10000) && probe.exitCode() == 0) {
            return {};
        }
        QThread::msleep(250);
    }
    return q("the keyring daemon does not answer on the session bus");
}

// The store's answers, waited for: the store itself never waits.
QString readKey(PrinterKeyStore& store, const QUuid& id)
{
    auto answer = std::make_shared<std::optional<QString>>();
    store.readAPIKey(id, [answer](const QString& key, auto) { *answer = key; });
    test::waitUntil([&] { return answer->has_value(); }, std::chrono::seconds(60));
    return answer->value_or(q("<no answer>"));
}

std::optional<bool> waitForChange(const std::function<void(PrinterKeyStore::ChangeDone)>& change)
{
    auto answer = std::make_shared<std::optional<bool>>();
    change([answer](bool done) { *answer = done; });
    test::waitUntil([&] { return answer->has_value(); }, std::chrono::seconds(60));
    return *answer;
}

bool setKey(PrinterKeyStore& store, const QString& key, const QUuid& id)
{
    return waitForChange([&](auto done) { store.setAPIKey(key, id, std::move(done)); }).value_or(false);
}

bool removeKey(PrinterKeyStore& store, const QUuid& id)
{
    return waitForChange([&](auto done) { store.removeAPIKey(id, std::move(done)); }).value_or(false);
}

QString lookUp(const QString& service, const QString& account)
{
    QProcess tool;
    tool.start(QStandardPaths::findExecutable(q("secret-tool")),
               {q("lookup"), q("server"), service, q("user"), account});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

void keyringChild()
{
    test::ensureApplication();
    const QString problem = startKeyring();
    if (!problem.isEmpty()) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("skip: " << problem.toStdString());
    }
    const QString service = q("com.orvalent.stratavue.tests");
    SecretServiceKeyStore store(service, 15s);
    const QUuid printer = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();

    EXPECT_TRUE(readKey(store, printer).isEmpty());
    ASSERT_TRUE(setKey(store, q("first-key"), printer));
    EXPECT_EQ(readKey(store, printer), q("first-key"));
    EXPECT_EQ(lookUp(service, uuidText(printer)), q("first-key"));
    ASSERT_TRUE(setKey(store, q("second-key"), printer));
    EXPECT_EQ(readKey(store, printer), q("second-key"));
    EXPECT_TRUE(readKey(store, other).isEmpty());
    EXPECT_TRUE(removeKey(store, printer));
    EXPECT_TRUE(readKey(store, printer).isEmpty());
    EXPECT_TRUE(removeKey(store, printer)) << "removing what is not there is no failure";
    ASSERT_TRUE(setKey(store, q("third-key"), printer));
    EXPECT_TRUE(setKey(store, QString(), printer));
    EXPECT_TRUE(readKey(store, printer).isEmpty());

    // Changes asked one after the other are carried out in that order, without waiting between.
    store.setAPIKey(q("older-key"), printer);
    store.setAPIKey(q("newer-key"), printer);
    EXPECT_EQ(readKey(store, printer), q("newer-key"));
    EXPECT_TRUE(removeKey(store, printer));

    // A write the service carries out only after its answer was given up is undone: the caller
    // was told the key is not stored.
    {
        static std::atomic<int> undone{0};
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
                if (message.contains(q("after the operation was abandoned")))
                    ++undone;
            });
        SecretServiceKeyStore hasty(service, 0ms);
        EXPECT_EQ(waitForChange([&](auto done) { hasty.setAPIKey(q("late-key"), printer, std::move(done)); }),
                  std::optional<bool>(false));
        EXPECT_TRUE(test::waitUntil([] { return undone.load() > 0; }, std::chrono::seconds(30)));
        qInstallMessageHandler(previous);
        EXPECT_TRUE(readKey(store, printer).isEmpty());
        EXPECT_TRUE(lookUp(service, uuidText(printer)).isEmpty());
    }

    // An older settings file moves its key into the service and forgets it.
    test::SettingsFile file;
    QJsonObject record{{q("id"), uuidText(other)},
                       {q("name"), q("Atelier")},
                       {q("kind"), q("prusaLink")},
                       {q("apiKey"), q("legacy-key")}};
    file.write({{q("live.printers"), QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact)}});
    {
        auto settings = file.open();
        SecretServiceKeyStore appStore;
        const StudioSettings studio(*settings, appStore);
        EXPECT_TRUE(test::waitUntil(
            [&] { return !file.open()->value(q("live.printers")).toByteArray().contains("legacy-key"); },
            std::chrono::seconds(60)));
        EXPECT_EQ(readKey(appStore, other), q("legacy-key"));
        removeKey(appStore, other);
    }
    EXPECT_FALSE(file.open()->value(q("live.printers")).toByteArray().contains("legacy-key"));

    // Nothing was written in the clear anywhere under the private home folder.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile stored(files.next());
        if (stored.open(QIODevice::ReadOnly)) {
            const QByteArray content = stored.readAll();
            EXPECT_FALSE(content.contains("second-key") || content.contains("legacy-key"))
                << stored.fileName().toStdString();
        }
    }
}

void noServiceChild()
{
    test::ensureApplication();
    SecretServiceKeyStore store(q("com.orvalent.stratavue.tests"), 3s);
    const QUuid printer = QUuid::createUuid();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(readKey(store, printer).isEmpty());
    EXPECT_FALSE(setKey(store, q("key"), printer));
    EXPECT_FALSE(removeKey(store, printer));
    EXPECT_LT(clock.elapsed(), 3 * 3000 + 3000) << "each operation is answered within its bound";

    // No key is kept anywhere else: a new store finds nothing either.
    SecretServiceKeyStore another(q("com.orvalent.stratavue.tests"), 3s);
    EXPECT_TRUE(readKey(another, printer).isEmpty());
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile stored(files.next());
        if (stored.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(stored.readAll().contains("key")) << stored.fileName().toStdString();
        }
    }
}

QProcessEnvironment privateEnvironment(const test::PrivateHome& home, const char* mode)
{
    QProcessEnvironment environment = home.environment();
    // The keyring daemon and the session bus may also look under HOME and the cache folder.
    environment.insert(q("HOME"), home.path());
    environment.insert(q("XDG_CACHE_HOME"), home.filePath(q("cache")));
    environment.remove(q("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(q("GNOME_KEYRING_CONTROL"));
    environment.insert(q(childVariable), q(mode));
    return environment;
}

void expectChildPassed(const ChildResult& result)
{
    if (result.output.contains(q("[  SKIPPED ]"))) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT(skipReason(result.output).toStdString());
    }
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(q("[  PASSED  ] 1 test"))) << result.output.toStdString();
}

TEST(SecretServiceKeyStore, KeysLiveInARealSecretService)
{
    const QByteArray mode = qgetenv(childVariable);
    if (mode == "keyring") {
        keyringChild();
        return;
    }
    if (!mode.isEmpty()) {
        GTEST_SKIP() << "runs only as its own child";
    }
    test::ensureApplication();
    const QString busRunner = QStandardPaths::findExecutable(q("dbus-run-session"));
    if (busRunner.isEmpty()) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("dbus-run-session is not installed: no private session bus for a keyring");
    }
    test::PrivateHome home;
    const ChildResult result = runChild(busRunner, {q("--")}, q("SecretServiceKeyStore.KeysLiveInARealSecretService"),
                                        privateEnvironment(home, "keyring"));
    if (!result.started) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("dbus-run-session did not start: " << result.output.toStdString());
    }
    expectChildPassed(result);
}

TEST(SecretServiceKeyStore, WithoutAServiceNothingIsKeptAndNothingHangs)
{
    const QByteArray mode = qgetenv(childVariable);
    if (mode == "none") {
        noServiceChild();
        return;
    }
    if (!mode.isEmpty()) {
        GTEST_SKIP() << "runs only as its own child";
    }
    test::ensureApplication();
    test::PrivateHome home;
    QProcessEnvironment environment = privateEnvironment(home, "none");
    // A session bus address where nothing listens.
    environment.insert(q("DBUS_SESSION_BUS_ADDRESS"), q("unix:path=") + QDir(home.path()).filePath(q("no-bus")));
    const QString self = QFile::symLinkTarget(q("/proc/self/exe"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(self, {q("--gtest_filter=SecretServiceKeyStore.WithoutAServiceNothingIsKeptAndNothingHangs")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(60000)) << "the store hung without a service";
    ChildResult result;
    result.started = true;
    result.exitCode = child.exitCode();
    result.output = QString::fromLocal8Bit(child.readAll());
    expectChildPassed(result);
}

} // namespace
} // namespace stratavue
