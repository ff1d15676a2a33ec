/*
 * Runs a keyring daemon for tests, reads items back from it and freezes it at chosen moments.
 * Daemon and bus are reached through command-line tools, apart from the key store under test.
 * PausedKeyring finds the daemon's process once, at construction, so the service must already own
 * its bus name by then. PauseWhenKeySent watches the log through a process-wide message handler,
 * which shares file-level state with it and calls pause on the keyring it was given.
 */
#include "tests/support/PrivateKeyring.h"

#include "GcodeLive/PrinterKeyStore.h"
#include "tests/support/TestApplication.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>

namespace stratavue::test {

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// The process that owns the Secret Service's name on the session bus.
pid_t secretServiceProcess()
{
    QProcess ask;
    ask.start(QStandardPaths::findExecutable(q("dbus-send")),
              {q("--session"), q("--print-reply"), q("--dest=org.freedesktop.DBus"), q("/org/freedesktop/DBus"),
               q("org.freedesktop.DBus.GetConnectionUnixProcessID"), q("string:org.freedesktop.secrets")});
    if (!ask.waitForFinished(10000) || ask.exitCode() != 0)
        return 0;
    // The reply holds the process id as text: "uint32 4242" gives 4242.
    static const QRegularExpression number(QStringLiteral("uint32 (\\d+)"));
    const auto match = number.match(QString::fromUtf8(ask.readAllStandardOutput()));
    return match.hasMatch() ? static_cast<pid_t>(match.captured(1).toLongLong()) : 0;
}

} // namespace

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
    // The daemon reads the password from standard input up to its end, so the channel must be
    // closed before waiting for the exit.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        return q("gnome-keyring-daemon failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    }
    // The service answers once another client can store and find an item through it.
    const QString tool = QStandardPaths::findExecutable(q("secret-tool"));
    if (tool.isEmpty()) {
        return q("secret-tool is not installed to check the service");
    }
    // The daemon may not be ready at once, so a failed store is tried again after 250 ms, up to 20
    // times.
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

QString keyringItem(const QString& service, const QString& account)
{
    QProcess tool;
    tool.start(QStandardPaths::findExecutable(q("secret-tool")),
               {q("lookup"), q("server"), service, q("user"), account});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString settledKey(PrinterKeyStore& store, const QUuid& item)
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        // The outer optional is empty until the callback runs; the inner one is empty when the
        // store gave up. Shared ownership keeps the result alive for a callback that comes after
        // the wait has timed out and this round is over.
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        store.readAPIKey(item, [answer](const QString& key, PrinterKeyStore::ReadOutcome outcome) {
            *answer = outcome == PrinterKeyStore::ReadOutcome::answered ? std::optional<QString>(key) : std::nullopt;
        });
        waitUntil([&] { return answer->has_value(); }, std::chrono::seconds(60));
        if (answer->has_value() && answer->value().has_value())
            return *answer->value();
    }
    return q("<no answer>");
}

PausedKeyring::PausedKeyring() : process_(secretServiceProcess()) {}

PausedKeyring::~PausedKeyring() { resume(); }

void PausedKeyring::pause()
{
    // A process id of 0 must never reach kill, which would signal the test's own process group.
    // The flag makes a repeated pause or resume do nothing.
    if (process_ > 0 && !paused_) {
        ::kill(process_, SIGSTOP);
        paused_ = true;
    }
}

void PausedKeyring::resume()
{
    if (process_ > 0 && paused_) {
        ::kill(process_, SIGCONT);
        paused_ = false;
    }
}

namespace {

// A Qt message handler is a plain function without a context argument, so what it needs lives
// here. The two atomics can be touched from whichever thread logs.
PausedKeyring* pausedKeyring = nullptr;
std::atomic<bool> pauseArmed{false};
std::atomic<int> changesFailed{0};
QtMessageHandler earlierHandler = nullptr;

void pauseOnChange(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The text is tested first, so that only a matching line uses up the arming; exchange then
    // lets one arm() cause one pause, even if two threads log together. The pause happens inside
    // the logging call, before the store's code goes on.
    if ((text.contains(q("storing an API key")) || text.contains(q("removing an API key"))) &&
        pauseArmed.exchange(false))
        pausedKeyring->pause();
    if (text.contains(q("API key not changed in the keyring")))
        ++changesFailed;
    // Each message still goes to the handler that was there before, so the test's log stays
    // complete.
    earlierHandler(type, context, text);
}

} // namespace

PauseWhenKeySent::PauseWhenKeySent(PausedKeyring& keyring)
{
    // Set before the handler is installed, since the handler dereferences it.
    pausedKeyring = &keyring;
    // The lines the handler waits for are debug output of this category, which must be enabled for
    // them to arrive.
    QLoggingCategory::setFilterRules(q("com.orvalent.stratavue.keys.debug=true"));
    earlierHandler = qInstallMessageHandler(pauseOnChange);
}

PauseWhenKeySent::~PauseWhenKeySent()
{
    // The handler goes first, so that later messages no longer lead to the pointer cleared below.
    qInstallMessageHandler(earlierHandler);
    QLoggingCategory::setFilterRules(QString());
    pausedKeyring = nullptr;
}

void PauseWhenKeySent::arm() { pauseArmed = true; }

int PauseWhenKeySent::failedChanges() const { return changesFailed.load(); }

} // namespace stratavue::test
