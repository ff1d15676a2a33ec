#include "GcodeLive/PrinterConnection.h"
#include "Stratavue/Model/SecretServiceKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "tests/support/RequiredEnvironment.h"

#include "tests/support/PrivateHome.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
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

QString lookUp(const QString& service, const QString& account) { return test::keyringItem(service, account); }

// The items a store tells have reached the keyring after it answered that they were held.
class StoredCount {
public:
    explicit StoredCount(PrinterKeyStore& store)
    {
        QObject::connect(&store, &PrinterKeyStore::apiKeyStored, &context_,
                         [this](const QUuid& item) { items_.append(item); });
    }
    qsizetype count() const { return items_.size(); }
    QUuid last() const { return items_.value(items_.size() - 1); }

private:
    QObject context_;
    QList<QUuid> items_;
};

void keyringChild()
{
    test::ensureApplication();
    const QString problem = test::startKeyring();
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

    // A change answered before the service answered is held for the session, read back at once,
    // and made all the same: the keyring ends holding it, and the store tells so.
    {
        SecretServiceKeyStore hasty(service, 0ms);
        const StoredCount stored(hasty);
        EXPECT_EQ(waitForChange([&](auto done) { hasty.setAPIKey(q("late-key"), printer, std::move(done)); }),
                  std::optional<bool>(false));
        EXPECT_EQ(readKey(hasty, printer), q("late-key"));
        EXPECT_TRUE(test::waitUntil([&] { return stored.count() == 1; }, std::chrono::seconds(30)));
        EXPECT_EQ(stored.last(), printer);
        EXPECT_EQ(lookUp(service, uuidText(printer)), q("late-key"));
        EXPECT_EQ(readKey(store, printer), q("late-key"));
        EXPECT_TRUE(removeKey(store, printer));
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
    // What was typed is not lost: held for the session, and read back from there.
    EXPECT_FALSE(setKey(store, q("typed-key"), printer));
    EXPECT_EQ(readKey(store, printer), q("typed-key"));
    EXPECT_FALSE(removeKey(store, printer));
    EXPECT_TRUE(readKey(store, printer).isEmpty());
    EXPECT_FALSE(setKey(store, q("typed-again"), printer));
    EXPECT_EQ(readKey(store, printer), q("typed-again"));
    EXPECT_LT(clock.elapsed(), 5 * 3000 + 3000) << "each operation is answered within its bound";

    // Nothing is kept anywhere else: a new store finds nothing, and no file holds the key.
    SecretServiceKeyStore another(q("com.orvalent.stratavue.tests"), 3s);
    EXPECT_TRUE(readKey(another, printer).isEmpty());
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile stored(files.next());
        if (stored.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(stored.readAll().contains("typed-")) << stored.fileName().toStdString();
        }
    }
}

void lateChangeChild()
{
    test::ensureApplication();
    const QString problem = test::startKeyring();
    if (!problem.isEmpty()) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("skip: " << problem.toStdString());
    }
    const QString service = q("com.orvalent.stratavue.tests");
    test::PausedKeyring keyring;
    ASSERT_GT(keyring.process(), 0) << "the keyring daemon was not found on the bus";
    test::PauseWhenKeySent pauseOnChange(keyring);
    // The keyring is paused as the change reaches it, after the store has read the item, and is
    // resumed once the store has answered, before the bus gives up on the call.
    struct Case {
        const char* name;
        std::optional<QString> before; // the item's key before the change
        QString change;                // the key asked for; empty removes the item
    };
    const Case cases[]{
        {"a key replaced", q("key-in-force"), q("new-key")},
        {"a key stored where there was none", std::nullopt, q("new-key")},
        {"a key removed", q("key-in-force"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecretServiceKeyStore store(service, 3s);
        const StoredCount stored(store);
        const QUuid printer = QUuid::createUuid();
        if (c.before) {
            ASSERT_TRUE(setKey(store, *c.before, printer));
        }
        pauseOnChange.arm();
        EXPECT_EQ(waitForChange([&](auto done) { store.setAPIKey(c.change, printer, std::move(done)); }),
                  std::optional<bool>(false));
        EXPECT_TRUE(keyring.isPaused()) << "the change never reached the keyring";
        // Meanwhile the change is what the store reads, without asking the keyring.
        EXPECT_EQ(readKey(store, printer), c.change);
        QThread::sleep(3);
        keyring.resume();
        // The keyring carries the change out when it resumes, and the store tells so.
        EXPECT_TRUE(test::waitUntil([&] { return stored.count() == 1; }, std::chrono::seconds(60)));
        EXPECT_EQ(lookUp(service, uuidText(printer)), c.change);
        std::cout << c.name << ": the keyring holds \"" << lookUp(service, uuidText(printer)).toStdString()
                  << "\" after a change answered late\n";
        // Another store, which holds nothing for the session, reads it from the keyring.
        SecretServiceKeyStore patient(service, 30s);
        EXPECT_EQ(test::settledKey(patient, printer), c.change);
        EXPECT_TRUE(setKey(patient, q("later-key"), printer));
        EXPECT_EQ(lookUp(service, uuidText(printer)), q("later-key"));
    }
}

// Runs a program to its end; its standard output, or none when it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A brand-new keyring: its first item makes it ask, in a window of its own, for the password of
// the keyring it creates. The key typed meanwhile is held for the session; the keyring stores it
// once the password is given.
void promptingChild()
{
    test::ensureApplication();
    const QString daemon = QStandardPaths::findExecutable(q("gnome-keyring-daemon"));
    const QString xdotool = QStandardPaths::findExecutable(q("xdotool"));
    if (daemon.isEmpty() || xdotool.isEmpty())
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("skip: gnome-keyring-daemon and xdotool are needed (tools/install-deps)");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("skip: no X display for the keyring's prompt");
    ASSERT_TRUE(run(daemon, {q("--components=secrets"), q("--daemonize")}).has_value());
    const QString service = q("com.orvalent.stratavue.tests");
    SecretServiceKeyStore store(service, 3s);
    const StoredCount stored(store);
    const QUuid printer = QUuid::createUuid();

    EXPECT_EQ(waitForChange([&](auto done) { store.setAPIKey(q("typed-key"), printer, std::move(done)); }),
              std::optional<bool>(false));
    EXPECT_EQ(readKey(store, printer), q("typed-key"));

    // The keyring's « Choose password for new keyring », answered as its user would.
    QString prompt;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto found = run(xdotool, {q("search"), q("--onlyvisible"), q("--class"), q("gcr-prompter")});
            prompt = found ? found->trimmed().split(u'\n').last() : QString();
            return !prompt.isEmpty();
        },
        std::chrono::seconds(30)))
        << "the keyring showed no prompt";
    EXPECT_EQ(stored.count(), 0);
    EXPECT_TRUE(run(xdotool, {q("windowfocus"), q("--sync"), prompt}).has_value());
    for (const QStringList& keys :
         {QStringList{q("type"), q("--delay"), q("30"), q("keyring-password")}, QStringList{q("key"), q("Tab")},
          QStringList{q("type"), q("--delay"), q("30"), q("keyring-password")}, QStringList{q("key"), q("Return")}})
        EXPECT_TRUE(run(xdotool, keys).has_value());

    EXPECT_TRUE(test::waitUntil([&] { return stored.count() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(lookUp(service, uuidText(printer)), q("typed-key"));
    SecretServiceKeyStore another(service, 30s);
    EXPECT_EQ(readKey(another, printer), q("typed-key"));

    // The keyring's own file holds the key enciphered; nothing else holds it at all.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("typed-key")) << file.fileName().toStdString();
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

enum class ShowOutput { no, yes };

// Runs the test `testName` of this program again as a child, in `mode`, on a private session bus of
// its own, and expects it to pass.
void runOnAPrivateBus(const char* mode, const QString& testName, ShowOutput show = ShowOutput::no)
{
    test::ensureApplication();
    const QString busRunner = QStandardPaths::findExecutable(q("dbus-run-session"));
    if (busRunner.isEmpty()) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("dbus-run-session is not installed: no private session bus for a keyring");
    }
    test::PrivateHome home;
    const ChildResult result = runChild(busRunner, {q("--")}, testName, privateEnvironment(home, mode));
    if (!result.started) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("dbus-run-session did not start: " << result.output.toStdString());
    }
    if (show == ShowOutput::yes)
        std::cout << result.output.toStdString();
    expectChildPassed(result);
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
    runOnAPrivateBus("keyring", q("SecretServiceKeyStore.KeysLiveInARealSecretService"));
}

TEST(SecretServiceKeyStore, AChangeTheKeyringAnswersLateIsHeldMeanwhileAndStored)
{
    const QByteArray mode = qgetenv(childVariable);
    if (mode == "late") {
        lateChangeChild();
        return;
    }
    if (!mode.isEmpty()) {
        GTEST_SKIP() << "runs only as its own child";
    }
    runOnAPrivateBus("late", q("SecretServiceKeyStore.AChangeTheKeyringAnswersLateIsHeldMeanwhileAndStored"),
                     ShowOutput::yes);
}

TEST(SecretServiceKeyStore, APromptingKeyringStoresTheKeyHeldMeanwhile)
{
    const QByteArray mode = qgetenv(childVariable);
    if (mode == "prompting") {
        promptingChild();
        return;
    }
    if (!mode.isEmpty()) {
        GTEST_SKIP() << "runs only as its own child";
    }
    test::ensureApplication();
    // The prompt opens on an X server of the child's own, never on the one other tests use.
    const QString displayRunner = QStandardPaths::findExecutable(q("xvfb-run"));
    const QString busRunner = QStandardPaths::findExecutable(q("dbus-run-session"));
    if (displayRunner.isEmpty() || busRunner.isEmpty()) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("xvfb-run and dbus-run-session are needed for a prompting keyring");
    }
    test::PrivateHome home;
    const ChildResult result = runChild(
        displayRunner, {q("-a"), q("-s"), q("-screen 0 1280x800x24"), busRunner, q("--")},
        q("SecretServiceKeyStore.APromptingKeyringStoresTheKeyHeldMeanwhile"), privateEnvironment(home, "prompting"));
    if (!result.started) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("xvfb-run did not start: " << result.output.toStdString());
    }
    expectChildPassed(result);
}

TEST(SecretServiceKeyStore, WithoutAServiceTheKeyIsHeldForTheSessionOnly)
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
    child.start(self, {q("--gtest_filter=SecretServiceKeyStore.WithoutAServiceTheKeyIsHeldForTheSessionOnly")});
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
